#include "sync/u_sync_sessions.h"

#include "core/u_objet_TContext.h"
#include "core/u_objet_TTableDef.h"
#include "db/u_db_local_loader.h"
#include "db/u_db_remote_locality.h"
#include "support/u_exceptions.h"
#include "sync/u_sync_log.h"

#include <utility>

TSessions::TSessions(const TContext &settings, TSyncLog &log, const QString &appFolder)
    : IBTransaction(IBDatabase.DefaultTransaction()), Query(IBDatabase, IBTransaction),
      QueryAll(IBDatabase, IBTransaction), FContext(settings), FLog(log), FTlsHosts(appFolder)
{
}

TSessions::~TSessions()
{
    CloseSession(FConnection, FRemoteQuery);
}

void TSessions::RunInSessions(TUse use, const std::function<void()> &work,
                              const std::function<void(const std::exception &)> &onError)
{
    const bool withLocal = use == TUse::LocalAndRemote;
    FRemoteConnected = false;
    if (withLocal && !doConnectDatabaseLocale())
        return;
    try {
        work();
    } catch (const std::exception &error) {
        onError(error);
    }
    CloseRemoteSessionIfOpen();
    if (withLocal)
        doDisconnectDatabaseLocale();
}

bool TSessions::doConnectDatabaseLocale()
{
    if (!doDisconnectDatabaseLocale())
        return false;
    try {
        const QString &path = FContext.CliniNovaDatabasePathFileName;
        // "address:path" (or "address/port:path") is the client library's form for a database on a server
        IBDatabase.DatabaseName =
            FContext.CliniNovaDatabaseIsLocal ? path : FContext.CliniNovaDatabaseIP + QLatin1Char(':') + path;
        IBDatabase.ServerTimeoutSeconds = FContext.CliniNovaDatabaseIsLocal ? 0 : FLocalServerTimeoutSeconds;
        IBDatabase.UserName = FContext.CliniNovaDatabaseUser;
        IBDatabase.Password = FContext.CliniNovaDatabasePassword;
        IBDatabase.Connect();
        if (!IBTransaction.Active())
            IBTransaction.StartTransaction();
        FLog.Add(QStringLiteral("doConnectDatabaseLocale: OK"));
        return true;
    } catch (const EFbClientMissing &error) {
        // Nothing in the settings can mend this: the line says what to install.
        FLog.Add(QStringLiteral("doConnectDatabaseLocale: error"));
        FLog.Add(error.Message());
        return false;
    } catch (const std::exception &error) {
        // Firebird's own words tell a stopped server from a refused login or a missing file.
        FLog.Add(QStringLiteral("doConnectDatabaseLocale: error"));
        FLog.Add(QStringLiteral("exception: ") + ErrorMessage(error));
        return false;
    } catch (...) {
        FLog.Add(QStringLiteral("doConnectDatabaseLocale: error"));
        return false;
    }
}

bool TSessions::doDisconnectDatabaseLocale()
{
    if (!IBDatabase.Connected())
        return true;
    try {
        IBDatabase.Disconnect();
        FLog.Add(QStringLiteral("doDisconnectDatabaseLocale: OK"));
        return true;
    } catch (...) {
        FLog.Add(QStringLiteral("doDisconnectDatabaseLocale: error"));
        return false;
    }
}

bool TSessions::CommitTransaction(TLocalTransaction &transaction)
{
    try {
        transaction.CommitRetaining();
        return true;
    } catch (...) {
        return false;
    }
}

void TSessions::SetupConnection(TRemoteConnection &connection) const
{
    connection.ReadWriteTimeoutSeconds = FRemoteTimeoutSeconds;
    connection.HostName = FContext.Host;
    connection.Port = FContext.Port;
    connection.Database = FContext.DatabaseName;
    connection.User = FContext.Login;
    connection.Password = FContext.Password;
    const std::optional<TSslMode> mode = SslModeFromName(FContext.SslMode);
    if (!mode)
        throw ERemoteTlsError(QStringLiteral("SslMode inconnu dans config.ini : « %1 » (valeurs : DISABLED, "
                                             "PREFERRED, REQUIRED, VERIFY_CA, VERIFY_IDENTITY)")
                                  .arg(FContext.SslMode));
    connection.SslMode = *mode;
    connection.TlsRemembered = FTlsHosts.Fingerprint(FContext.Host, FContext.Port).has_value();
    connection.SslCa = FContext.SslCa;
    connection.Compression = FContext.Compression == TContext::TCompression::On ||
                             (FContext.Compression == TContext::TCompression::Auto && !IsOnLocalNetwork(FContext.Host));
}

bool TSessions::CreateQuery(TRemoteConnection &connection, std::unique_ptr<TRemoteQuery> &slot)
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

bool TSessions::OpenSession(TRemoteConnection &connection, std::unique_ptr<TRemoteQuery> &querySlot)
{
    CloseSession(connection, querySlot);
    FRemoteRefusal.clear();
    try {
        SetupConnection(connection);
        connection.Connect();
        if (connection.Connected() && CreateQuery(connection, querySlot))
            return true;
    } catch (const ERemoteTlsError &error) {
        FRemoteRefusal = error.NoTlsOffered() && connection.TlsRemembered && connection.SslMode == TSslMode::Preferred
                             ? DowngradeRefusal()
                             : error.Message();
    } catch (const ERemoteRefused &error) {
        FRemoteRefusal = error.Message();
    } catch (...) {
    }
    CloseSession(connection, querySlot);
    return false;
}

void TSessions::CloseSession(TRemoteConnection &connection, std::unique_ptr<TRemoteQuery> &querySlot)
{
    // The connection closes its statements and its session without raising, also when the server went
    // away.
    querySlot.reset();
    connection.Disconnect();
}

void TSessions::CloseRemoteSessionIfOpen()
{
    if (!FRemoteConnected)
        return;
    CloseSession(FConnection, FRemoteQuery);
    FLog.Add(QStringLiteral("doDiconnectToDatabaseDistante: OK"));
}

bool TSessions::doConnectToDatabaseDistante()
{
    const bool opening = !FRemoteConnected;
    if (opening) {
        FLog.Add(QStringLiteral("Try to connect to database MySQL..."));
        FRemoteConnected = OpenSession(FConnection, FRemoteQuery);
    }
    // Read before the lines that tell the session open: whoever acts on them finds the session as it opened.
    QStringList clusterLines;
    if (opening && FRemoteConnected)
        clusterLines = LearnCluster();
    FLog.Add(FRemoteConnected ? QStringLiteral("doConnectToDatabaseDistante: OK")
                              : QStringLiteral("doConnectToDatabaseDistante: error"));
    if (!FRemoteConnected && !FRemoteRefusal.isEmpty())
        FLog.Add(FRemoteRefusal);
    if (FRemoteConnected && !FEncryptionReported) {
        FEncryptionReported = true;
        FLog.Add(EncryptionLine(FConnection));
    }
    // A session opened just now, not one that was open already.
    if (opening && FRemoteConnected) {
        RememberTlsHost();
        for (const QString &line : std::as_const(clusterLines))
            FLog.Add(line);
        if (FOnRemoteOpened)
            FOnRemoteOpened();
    }
    return FRemoteConnected;
}

QStringList TSessions::LearnCluster()
{
    FClusterLimits = ReadClusterLimits(FConnection);
    QStringList tables;
    for (const TTableDef *table : FContext.Tables)
        tables.append(table->TableName);
    return NotReplicatedTableLines(FConnection, FClusterLimits, tables);
}

QString TSessions::DowngradeRefusal() const
{
    return QStringLiteral("Connexion MySQL refusée : %1 a déjà donné une session chiffrée et ne propose plus TLS "
                          "(quelqu'un sur le chemin a pu le retirer). Pour accepter une session non chiffrée : "
                          "SslMode=DISABLED dans config.ini, ou retirer la ligne de cet hôte de %2")
        .arg(TKnownTlsHosts::Key(FContext.Host, FContext.Port), FTlsHosts.FileName());
}

void TSessions::RememberTlsHost()
{
    if (FConnection.TlsVersion().isEmpty())
        return;
    const QString fingerprint = FConnection.TlsFingerprint();
    const std::optional<QString> known = FTlsHosts.Fingerprint(FContext.Host, FContext.Port);
    if (known && *known == fingerprint)
        return;
    // Hosts renew their certificates: a new one is accepted, and told once.
    if (known && !known->isEmpty() && !fingerprint.isEmpty())
        FLog.Add(QStringLiteral("Le certificat du serveur MySQL %1 a changé : empreinte SHA-256 %2 auparavant, %3 "
                                "maintenant")
                     .arg(TKnownTlsHosts::Key(FContext.Host, FContext.Port), *known, fingerprint));
    try {
        FTlsHosts.Remember(FContext.Host, FContext.Port, fingerprint);
    } catch (const EInOutError &error) {
        if (!std::exchange(FTlsHostsFailureReported, true))
            FLog.Add(error.Message());
    }
}

bool TSessions::EnsureDatabaseDistante()
{
    if (FRemoteConnected)
        return true;
    return doConnectToDatabaseDistante();
}

QString TSessions::EncryptionLine(const TRemoteConnection &connection)
{
    const QString version = connection.TlsVersion();
    if (!version.isEmpty())
        return QStringLiteral("Connexion MySQL chiffrée (%1)").arg(version);
    if (connection.SslMode == TSslMode::Disabled)
        return QStringLiteral("Connexion MySQL non chiffrée : SslMode=DISABLED");
    return QStringLiteral("Connexion MySQL non chiffrée : le serveur ne propose pas TLS");
}
