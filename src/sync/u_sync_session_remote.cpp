/*
 * Opens and closes MySQL sessions for the engine. OpenSession closes what the connection had,
 * applies the settings, connects and makes a query in the caller's slot; when a step fails, both
 * are closed again and the result is false. The engine's own session goes through
 * doConnectToDatabaseDistante, which writes the log lines and keeps the outcome in
 * FRemoteConnected. A TLS refusal reaches the log through FRemoteRefusal.
 */
#include "core/u_objet_TContext.h"
#include "sync/u_sync_engine.h"

void TSyncEngine::SetupConnection(TRemoteConnection &connection) const
{
    connection.ReadWriteTimeoutSeconds = FRemoteTimeoutSeconds;
    connection.HostName = FContext.Host;
    connection.Port = FContext.Port;
    connection.Database = FContext.DatabaseName;
    connection.User = FContext.Login;
    connection.Password = FContext.Password;
    // An unknown mode raises before OpenSession gets to Connect, and the text then becomes the
    // logged refusal.
    const std::optional<TSslMode> mode = SslModeFromName(FContext.SslMode);
    if (!mode)
        throw ERemoteTlsError(QStringLiteral("SslMode inconnu dans config.ini : « %1 » (valeurs : DISABLED, "
                                             "PREFERRED, REQUIRED, VERIFY_CA, VERIFY_IDENTITY)")
                                  .arg(FContext.SslMode));
    connection.SslMode = *mode;
    connection.SslCa = FContext.SslCa;
    connection.Compression = FContext.Compression;
}

bool TSyncEngine::CreateQuery(TRemoteConnection &connection, std::unique_ptr<TRemoteQuery> &slot)
{
    try {
        // The old query goes before the new one is made, so a failure leaves the slot empty
        // instead of holding a stale query.
        slot.reset();
        slot = std::make_unique<TRemoteQuery>(connection);
        return true;
    } catch (...) {
        slot.reset();
        return false;
    }
}

bool TSyncEngine::OpenSession(TRemoteConnection &connection, std::unique_ptr<TRemoteQuery> &querySlot)
{
    CloseSession(connection, querySlot);
    // Without this, a later failure of another kind would log the previous refusal again.
    FRemoteRefusal.clear();
    try {
        SetupConnection(connection);
        connection.Connect();
        if (connection.Connected() && CreateQuery(connection, querySlot))
            return true;
    } catch (const ERemoteTlsError &error) {
        FRemoteRefusal = error.Message();
    } catch (...) {
    }
    CloseSession(connection, querySlot);
    return false;
}

void TSyncEngine::CloseSession(TRemoteConnection &connection, std::unique_ptr<TRemoteQuery> &querySlot)
{
    // The connection closes its statements and its session without raising, also when the server went
    // away.
    querySlot.reset();
    // The connection goes last, since the query was made on it.
    connection.Disconnect();
}

bool TSyncEngine::doConnectToDatabaseDistante()
{
    if (!FRemoteConnected) {
        AddToLog(QStringLiteral("Try to connect to database MySQL..."));
        FRemoteConnected = OpenSession(FConnection, FRemoteQuery);
    }
    AddToLog(FRemoteConnected ? QStringLiteral("doConnectToDatabaseDistante: OK")
                              : QStringLiteral("doConnectToDatabaseDistante: error"));
    if (!FRemoteConnected && !FRemoteRefusal.isEmpty())
        AddToLog(FRemoteRefusal);
    if (FRemoteConnected && !FEncryptionReported) {
        // Set before the line is written, so that reconnecting does not repeat it.
        FEncryptionReported = true;
        AddToLog(EncryptionLine(FConnection));
    }
    return FRemoteConnected;
}

QString TSyncEngine::EncryptionLine(const TRemoteConnection &connection)
{
    const QString version = connection.TlsVersion();
    if (!version.isEmpty())
        return QStringLiteral("Connexion MySQL chiffrée (%1)").arg(version);
    // An empty TLS version means a plain session; the mode then tells whether the settings asked
    // for that.
    if (connection.SslMode == TSslMode::Disabled)
        return QStringLiteral("Connexion MySQL non chiffrée : SslMode=DISABLED");
    return QStringLiteral("Connexion MySQL non chiffrée : le serveur ne propose pas TLS");
}

bool TSyncEngine::EnsureDatabaseDistante()
{
    if (FRemoteConnected)
        return true;
    return doConnectToDatabaseDistante();
}
