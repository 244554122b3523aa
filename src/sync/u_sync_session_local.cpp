/*
 * Opens and closes the engine's local database connection and commits its transaction, turning
 * errors into false. Opening first closes whatever is connected, then fills in the settings,
 * connects and makes sure that a transaction is active.
 */
#include "core/u_objet_TContext.h"
#include "sync/u_sync_engine.h"

bool TSyncEngine::doConnectDatabaseLocale()
{
    // A connection that cannot be closed ends the attempt here, before its settings are
    // overwritten.
    if (!doDisconnectDatabaseLocale())
        return false;
    try {
        const QString &path = FContext.CliniNovaDatabasePathFileName;
        // "address:path" (or "address/port:path") is the client library's form for a database on a server
        IBDatabase.DatabaseName =
            FContext.CliniNovaDatabaseIsLocal ? path : FContext.CliniNovaDatabaseIP + QLatin1Char(':') + path;
        IBDatabase.UserName = FContext.CliniNovaDatabaseUser;
        IBDatabase.Password = FContext.CliniNovaDatabasePassword;
        IBDatabase.Connect();
        if (!IBTransaction.Active())
            IBTransaction.StartTransaction();
        AddToLog(QStringLiteral("doConnectDatabaseLocale: OK"));
        return true;
    } catch (...) {
        AddToLog(QStringLiteral("doConnectDatabaseLocale: error"));
        return false;
    }
}

bool TSyncEngine::doDisconnectDatabaseLocale()
{
    if (!IBDatabase.Connected())
        return true;
    try {
        IBDatabase.Disconnect();
        AddToLog(QStringLiteral("doDisconnectDatabaseLocale: OK"));
        return true;
    } catch (...) {
        AddToLog(QStringLiteral("doDisconnectDatabaseLocale: error"));
        return false;
    }
}

bool TSyncEngine::CommitTransaction(TLocalTransaction &transaction)
{
    try {
        // Retaining keeps the transaction going after the commit, so the caller can continue
        // without starting another.
        transaction.CommitRetaining();
        return true;
    } catch (...) {
        return false;
    }
}
