#include "u_objet_TContext.h"
#include "u_sync_engine.h"

void TSyncEngine::SetupConnection(TRemoteConnection &connection) const
{
    connection.ConnectTimeoutSeconds = 7;
    connection.ReadWriteTimeoutSeconds = FRemoteTimeoutSeconds;
    connection.HostName = FContext.Host;
    connection.Port = FContext.Port;
    connection.Database = FContext.DatabaseName;
    connection.User = FContext.Login;
    connection.Password = FContext.Password;
}

bool TSyncEngine::CreateQuery(TRemoteConnection &connection, std::unique_ptr<TRemoteQuery> &slot)
{
    try {
        slot.reset();
        slot = std::make_unique<TRemoteQuery>(connection);
        return true;
    } catch (...) {
        slot.reset();
        return false;
    }
}

bool TSyncEngine::OpenSession(std::unique_ptr<TRemoteConnection> &connectionSlot,
                              std::unique_ptr<TRemoteQuery> &querySlot)
{
    querySlot.reset();
    connectionSlot.reset();
    try {
        connectionSlot = std::make_unique<TRemoteConnection>();
        SetupConnection(*connectionSlot);
        connectionSlot->Connect();
        if (connectionSlot->Connected() && CreateQuery(*connectionSlot, querySlot))
            return true;
    } catch (...) {
    }
    querySlot.reset();
    connectionSlot.reset();
    return false;
}

void TSyncEngine::CloseSession(std::unique_ptr<TRemoteConnection> &connectionSlot,
                               std::unique_ptr<TRemoteQuery> &querySlot)
{
    // Both objects release their server handles without raising, also when the server went away.
    querySlot.reset();
    if (!connectionSlot)
        return;
    try {
        connectionSlot->Disconnect();
    } catch (...) {
    }
    connectionSlot.reset();
}

bool TSyncEngine::doConnectToDatabaseDistante()
{
    if (!FRemoteConnected) {
        AddToLog(QStringLiteral("Try to connect to database MySQL..."));
        FRemoteConnected = OpenSession(FConnection, FRemoteQuery);
    }
    AddToLog(FRemoteConnected ? QStringLiteral("doConnectToDatabaseDistante: OK")
                              : QStringLiteral("doConnectToDatabaseDistante: error"));
    return FRemoteConnected;
}

bool TSyncEngine::EnsureDatabaseDistante()
{
    if (FRemoteConnected)
        return true;
    return doConnectToDatabaseDistante();
}
