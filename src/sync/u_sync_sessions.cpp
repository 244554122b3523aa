/*
 * Opens, reports and closes the local Firebird session and the MySQL session around one operation.
 * RunInSessions connects the local side first when it is needed, runs the work, then closes both;
 * the MySQL session is opened on demand through EnsureDatabaseDistante. FRemoteConnected and
 * FRemoteGone hold the state of that session for the operation. FTlsReading holds what the known
 * hosts file says of the host: it feeds the connection's trust settings, the refusal messages and
 * the decision to remember a certificate or key.
 */
#include "sync/u_sync_sessions.h"

#include "core/u_objet_TContext.h"
#include "core/u_objet_TTableDef.h"
#include "db/u_db_local_loader.h"
#include "db/u_db_local_lock_folder.h"
#include "db/u_db_remote_locality.h"
#include "support/u_common.h"
#include "support/u_exceptions.h"
#include "sync/u_sync_failure_cause.h"
#include "sync/u_sync_log.h"

#include <utility>

TSessions::TSessions(const TContext &settings, TSyncLog &log, const QString &appFolder)
    : IBTransaction(IBDatabase.DefaultTransaction()), FContext(settings), FLog(log), FTlsHosts(appFolder),
      FSchemaCheck(settings, log)
{
}

// Covers a session still open at destruction; unlike CloseRemoteSessionIfOpen, it writes no log
// line.
TSessions::~TSessions()
{
    CloseSession(FConnection, FRemoteQuery);
}

// The work receives no session: it asks for the remote one itself when it needs it. A standard
// exception from the work goes to onError while the sessions are still open, and the closing below
// follows.
void TSessions::RunInSessions(TUse use, const std::function<void()> &work,
                              const std::function<void(const std::exception &)> &onError, bool checkMappings)
{
    const bool withLocal = use == TUse::LocalAndRemote;
    // Both flags are cleared so that a server given up in the previous operation is tried again in
    // this one.
    FRemoteConnected = false;
    FRemoteGone = false;
    FCheckMappings = checkMappings;
    FSchemaCheck.Reset();
    // Neither work nor onError runs when the local session fails; doConnectDatabaseLocale has
    // already logged why.
    if (withLocal && !doConnectDatabaseLocale())
        return;
    // ReadLocal collected these lines during the connection; told here, they follow the line that
    // says the local session is open.
    if (withLocal && FCheckMappings)
        FSchemaCheck.Tell();
    try {
        work();
    } catch (const std::exception &error) {
        onError(error);
    }
    CloseRemoteSessionIfOpen();
    if (withLocal)
        doDisconnectDatabaseLocale();
}

// True for every table when the operation runs without the mapping check, because Reset has
// emptied the set and nothing fills it.
bool TSessions::MappingsFit(const TTableDef &table) const
{
    return FSchemaCheck.Fits(table.TableName);
}

// Logs the failed step and then its cause as a second failure line; an empty cause leaves the
// first line alone.
void TSessions::TellFailure(const QString &line, const QString &cause, const TSyncCause &why)
{
    FLog.AddFailure(line, cause, why);
    if (!cause.isEmpty())
        FLog.AddFailure(cause);
}

QString TSessions::LocalCause(const std::exception &error)
{
    // Nothing in the settings can mend a missing client library: its line says what to install; an unsafe
    // lock folder's says which folder to remove.
    if (const auto *missing = dynamic_cast<const EFbClientMissing *>(&error))
        return missing->Message();
    if (const auto *unsafe = dynamic_cast<const ELockFolderUnsafe *>(&error))
        return unsafe->Message();
    // Firebird's own words tell a stopped server from a refused login or a missing file.
    return QStringLiteral("exception: ") + ErrorMessage(error);
}

// Only refusals get the detailed texts of Refusal; other errors keep their own message behind a
// general prefix.
QString TSessions::RemoteCause(const std::exception &error, const TRemoteConnection &connection) const
{
    if (const auto *refused = dynamic_cast<const ERemoteRefused *>(&error))
        return Refusal(*refused, connection);
    return QStringLiteral("Connexion MySQL impossible : ") + ErrorMessage(error);
}

bool TSessions::doConnectDatabaseLocale()
{
    // A session left open is closed first, as the properties below describe a new one. If that
    // closing fails, no connection is tried.
    if (!doDisconnectDatabaseLocale())
        return false;
    const QString failed = QStringLiteral("doConnectDatabaseLocale: error");
    try {
        const QString &path = FContext.CliniNovaDatabasePathFileName;
        // "address:path" (or "address/port:path") is the client library's form for a database on a server
        IBDatabase.DatabaseName =
            FContext.CliniNovaDatabaseIsLocal ? path : FContext.CliniNovaDatabaseIP + QLatin1Char(':') + path;
        IBDatabase.ServerTimeoutSeconds = FContext.CliniNovaDatabaseIsLocal ? 0 : FLocalServerTimeoutSeconds;
        IBDatabase.UserName = FContext.CliniNovaDatabaseUser;
        IBDatabase.Password = FContext.CliniNovaDatabasePassword;
        IBDatabase.Connect();
        // The schema read below is handed this transaction, so it has to be active by then; one
        // that already runs is kept.
        if (!IBTransaction.Active())
            IBTransaction.StartTransaction();
        // A schema that cannot be read does not fail the connection: ReadLocal catches the error
        // and keeps its text for Tell.
        if (FCheckMappings)
            FSchemaCheck.ReadLocal(IBDatabase, IBTransaction);
        FLog.Add(QStringLiteral("doConnectDatabaseLocale: OK"));
        return true;
    } catch (const std::exception &error) {
        TellFailure(failed, LocalCause(error), LocalFailureCause(error));
    } catch (...) {
        TellFailure(failed, QString());
    }
    return false;
}

// Having nothing to close counts as success and logs nothing, which lets doConnectDatabaseLocale
// call this unconditionally.
bool TSessions::doDisconnectDatabaseLocale()
{
    if (!IBDatabase.Connected())
        return true;
    const QString failed = QStringLiteral("doDisconnectDatabaseLocale: error");
    try {
        IBDatabase.Disconnect();
        FLog.Add(QStringLiteral("doDisconnectDatabaseLocale: OK"));
        return true;
    } catch (const std::exception &error) {
        TellFailure(failed, LocalCause(error));
    } catch (...) {
        TellFailure(failed, QString());
    }
    return false;
}

// CommitRetaining makes the changes permanent and keeps the transaction's context, so the caller
// can go on without starting another. A failure comes back as false, without its reason.
bool TSessions::CommitTransaction(TLocalTransaction &transaction)
{
    try {
        transaction.CommitRetaining();
        return true;
    } catch (...) {
        return false;
    }
}

// Must run before Connect, and inside a try: an unknown SslMode raises here, before any contact
// with the server.
void TSessions::SetupConnection(TRemoteConnection &connection, const TKnownTlsReading &known) const
{
    connection.ReadWriteTimeoutSeconds = FRemoteTimeoutSeconds;
    connection.ConnectTimeoutSeconds = FConnectTimeoutSeconds;
    // The window answers while a server is waited for; a click is handled as inside any loop of an operation.
    connection.WhileConnecting = [] { DoEvents(); };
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
    // A file that cannot be read may have named the host: a plain session is refused as if it had.
    connection.Trust.TlsRemembered = known.Host.Tls || !known.Unreadable.isEmpty();
    connection.Trust.Certificate = known.Host.Certificate;
    connection.Trust.Verified = known.Host.Verified;
    connection.Trust.RsaKey = known.Host.RsaKey;
    connection.SslCa = FContext.SslCa;
    // Auto compresses only for a host outside the local network; On compresses in both cases, and
    // any other setting leaves it off.
    connection.Compression = FContext.Compression == TContext::TCompression::On ||
                             (FContext.Compression == TContext::TCompression::Auto && !IsOnLocalNetwork(FContext.Host));
}

bool TSessions::CreateQuery(TRemoteConnection &connection, std::unique_ptr<TRemoteQuery> &slot)
{
    try {
        // The old query goes before a new one is built on the same connection; after a failure the
        // slot is empty, never half made.
        slot.reset();
        slot = std::make_unique<TRemoteQuery>(connection);
        return true;
    } catch (...) {
        slot.reset();
        return false;
    }
}

// Success needs both a connected session and a query on it. Otherwise both are closed again, and
// FRemoteCause and FRemoteWhy carry the reason to the caller that logs it.
bool TSessions::OpenSession(TRemoteConnection &connection, std::unique_ptr<TRemoteQuery> &querySlot)
{
    CloseSession(connection, querySlot);
    // Cleared on each try, so that a failure without a message, such as a query that could not be
    // created, does not show the cause of an earlier one.
    FRemoteCause.clear();
    FRemoteWhy = {TSyncCause::TKind::Other, {}, 0};
    // Read again for each opening, so that a line removed from the file by hand counts at the next
    // try without a restart.
    FTlsReading = FTlsHosts.Read(FContext.Host, FContext.Port);
    try {
        SetupConnection(connection, FTlsReading);
        connection.Connect();
        if (connection.Connected() && CreateQuery(connection, querySlot))
            return true;
    } catch (const std::exception &error) {
        // Worked out before the session is closed, because Refusal looks at the connection's
        // SslMode and Trust.
        FRemoteCause = RemoteCause(error, connection);
        FRemoteWhy = RemoteFailureCause(error);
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

// Logs a closing only for an operation that did open MySQL; one that never needed it leaves no
// line.
void TSessions::CloseRemoteSessionIfOpen()
{
    if (!FRemoteConnected)
        return;
    CloseSession(FConnection, FRemoteQuery);
    FLog.Add(QStringLiteral("doDiconnectToDatabaseDistante: OK"));
}

// On an opening, the order is: state of the hosts file, connection, cluster and schema reads,
// result line, encryption, known host, collected lines, callback. When the session is already
// open, only the result line is logged, with the encryption line if it has not been told yet.
bool TSessions::doConnectToDatabaseDistante()
{
    // Kept from before the attempt, since FRemoteConnected changes below and the later steps
    // belong to a new session only.
    const bool opening = !FRemoteConnected;
    if (opening) {
        // What is wrong with the file of the hosts comes first, so that the lines of the connection stay
        // together.
        FTlsReading = FTlsHosts.Read(FContext.Host, FContext.Port);
        TellKnownHostsFile();
        FLog.Add(QStringLiteral("Try to connect to database MySQL..."));
        FRemoteConnected = OpenSession(FConnection, FRemoteQuery);
        // Once is enough: every later try of the same operation would wait as long for the same answer.
        FRemoteGone = !FRemoteConnected;
    }
    // Read before the lines that tell the session open: whoever acts on them finds the session as it opened.
    QStringList clusterLines;
    if (opening && FRemoteConnected) {
        clusterLines = LearnCluster();
        if (FCheckMappings)
            FSchemaCheck.ReadRemote(FConnection);
    }
    if (FRemoteConnected)
        FLog.Add(QStringLiteral("doConnectToDatabaseDistante: OK"));
    else
        TellFailure(QStringLiteral("doConnectToDatabaseDistante: error"), FRemoteCause, FRemoteWhy);
    // Once for the life of this object: RunInSessions does not clear the flag, so later operations
    // do not repeat the line.
    if (FRemoteConnected && !FEncryptionReported) {
        FEncryptionReported = true;
        FLog.Add(EncryptionLine(FConnection));
    }
    // A session opened just now, not one that was open already.
    if (opening && FRemoteConnected) {
        RememberHost();
        for (const QString &line : std::as_const(clusterLines))
            FLog.Add(line);
        if (FCheckMappings)
            FSchemaCheck.Tell();
        // Called last, when the host is remembered and the mismatches are told, so the callback
        // can already rely on MappingsFit.
        if (FOnRemoteOpened)
            FOnRemoteOpened();
    }
    return FRemoteConnected;
}

// Stores the limits in FClusterLimits and returns the lines instead of logging them, as the caller
// has yet to log that the session is open.
QStringList TSessions::LearnCluster()
{
    FClusterLimits = ReadClusterLimits(FConnection);
    QStringList tables;
    for (const TTableDef *table : FContext.Tables)
        tables.append(table->TableName);
    return NotReplicatedTableLines(FConnection, FClusterLimits, tables);
}

QString TSessions::HostKey() const
{
    return TKnownTlsHosts::Key(FContext.Host, FContext.Port);
}

// Picks the message from the most specific error to the most general. A changed certificate or RSA
// key names both fingerprints and the section to edit; TLS errors depend on what was remembered of
// the host; the rest keep their own text.
QString TSessions::Refusal(const ERemoteRefused &error, const TRemoteConnection &connection) const
{
    const QString file = FTlsHosts.FileName();
    if (const auto *changed = dynamic_cast<const ERemoteCertificateChanged *>(&error))
        return QStringLiteral(
                   "Connexion MySQL refusée : le certificat du serveur MySQL %1 a changé (empreinte SHA-256 %2 "
                   "auparavant, %3 maintenant) et n'est vérifié pour le nom de l'hôte par aucune autorité "
                   "de certification : le mot de passe, que la méthode de connexion "
                   "caching_sha2_password enverrait en clair par cette session, n'est pas envoyé. Si "
                   "l'hôte a vraiment changé de certificat, retirer la ligne de cet hôte de la section "
                   "[%4] de %5")
            .arg(HostKey(), changed->Pinned(), changed->Shown(), TKnownTlsHosts::SectionHosts, file);
    if (const auto *key = dynamic_cast<const ERemoteRsaKeyChanged *>(&error))
        return QStringLiteral("Connexion MySQL refusée : le serveur MySQL %1 donne une autre clé RSA qu'à la première "
                              "connexion (empreinte SHA-256 %2 auparavant, %3 maintenant) : le mot de passe n'est "
                              "ni chiffré pour elle, ni envoyé. Si le serveur a vraiment changé de clé, retirer la "
                              "ligne de cet hôte de la section [%4] de %5")
            .arg(HostKey(), key->Pinned(), key->Shown(), TKnownTlsHosts::SectionRsaKeys, file);
    const auto *tls = dynamic_cast<const ERemoteTlsError *>(&error);
    // Relies on the order of the TSslMode values: modes above Required check the certificate by
    // themselves, so the remembered state adds nothing to their message.
    if (!tls || connection.SslMode > TSslMode::Required)
        return error.Message();
    // Under PREFERRED a host without TLS would normally get a plain session; it is the remembered
    // TLS that turns this into a refusal.
    if (tls->NoTlsOffered() && connection.Trust.TlsRemembered && connection.SslMode == TSslMode::Preferred)
        return DowngradeRefusal();
    if (!tls->NoTlsOffered() && connection.Trust.TlsRemembered && connection.Trust.Verified)
        return error.Message() +
               QStringLiteral(" ; le certificat de cet hôte était vérifié pour son nom, il doit l'être encore "
                              "(SslMode=%1 agit alors comme VERIFY_IDENTITY). S'il a vraiment changé pour un "
                              "certificat qui ne l'est pas, retirer la ligne de cet hôte de la section [%2] de %3")
                   .arg(SslModeName(connection.SslMode), TKnownTlsHosts::SectionHosts, file);
    return error.Message();
}

// SetupConnection sets TlsRemembered for two reasons, a known host or an unreadable file. The file
// is tested first, as in that case nothing shows that the host ever gave an encrypted session.
QString TSessions::DowngradeRefusal() const
{
    if (!FTlsReading.Unreadable.isEmpty())
        return QStringLiteral("Connexion MySQL refusée : %1 ne propose pas TLS, et %2 ne peut pas être lu : rien ne "
                              "dit que cet hôte n'a jamais donné de session chiffrée. Pour accepter une session non "
                              "chiffrée : SslMode=DISABLED dans config.ini, ou rendre %2 lisible")
            .arg(HostKey(), FTlsHosts.FileName());
    return QStringLiteral("Connexion MySQL refusée : %1 a déjà donné une session chiffrée et ne propose plus TLS "
                          "(quelqu'un sur le chemin a pu le retirer). Pour accepter une session non chiffrée : "
                          "SslMode=DISABLED dans config.ini, ou retirer la ligne de cet hôte de %2")
        .arg(HostKey(), FTlsHosts.FileName());
}

// Compares the whole text, so the same certificate change is told once, while a change to another
// fingerprint makes a new line and is logged.
void TSessions::TellOnce(const QString &line)
{
    if (!FToldLines.contains(line)) {
        FToldLines.insert(line);
        FLog.Add(line);
    }
}

void TSessions::TellKnownHostsFile()
{
    const QString file = FTlsHosts.FileName();
    const bool unreadable = !FTlsReading.Unreadable.isEmpty();
    // The exchange returns the old flag and sets it: the first unreadable result is logged, the
    // following ones are silent. A readable result clears it, so a later relapse is told again.
    if (unreadable && !std::exchange(FToldUnreadable, true))
        FLog.Add(QStringLiteral("%1 : tant que ce fichier ne peut pas être lu, une session non chiffrée est refusée à "
                                "tout hôte sous SslMode=PREFERRED, comme sous REQUIRED")
                     .arg(FTlsReading.Unreadable));
    if (!unreadable)
        FToldUnreadable = false;
    // Told again only when the set of damaged lines changes. A repaired file is recorded as an
    // empty list and logs nothing, so the same damage coming back later is reported.
    if (FTlsReading.DamagedLines == FToldDamage)
        return;
    FToldDamage = FTlsReading.DamagedLines;
    if (FToldDamage.isEmpty())
        return;
    // The numbers of the lines, never their text: a damaged line may hold anything.
    constexpr qsizetype ShownLines = 10;
    QStringList numbers;
    for (qsizetype i = 0; i < FToldDamage.size() && i < ShownLines; ++i)
        numbers.append(QString::number(FToldDamage.at(i)));
    // With 12 damaged lines, ten numbers are shown and then the ellipsis.
    if (FToldDamage.size() > ShownLines)
        numbers.append(QStringLiteral("…"));
    FLog.Add(QStringLiteral("%1 est endommagé%2 : ligne(s) %3 non comprise(s) ; les hôtes de ses autres lignes restent "
                            "connus. Corriger ou retirer ces lignes")
                 .arg(file, FTlsReading.NotText ? QStringLiteral(" (des octets n'y sont pas du texte)") : QString(),
                      numbers.join(QStringLiteral(", "))));
}

// Failing to save does not end the session: an EInOutError is logged the first time and ignored
// afterwards. Other exceptions pass through to the caller.
void TSessions::SaveKnownHost(const std::function<void()> &save)
{
    // A file that could not be read is not replaced by one that knows this host alone.
    if (!FTlsReading.Unreadable.isEmpty())
        return;
    try {
        save();
    } catch (const EInOutError &error) {
        if (!std::exchange(FTlsHostsFailureReported, true))
            FLog.Add(error.Message());
    }
}

// Compares the open session with FTlsReading, as read before connecting. A plain session can only
// add an RSA key, and only when none is known; an encrypted one saves its certificate when the
// host is new or the certificate has changed and is accepted.
void TSessions::RememberHost()
{
    const TKnownTlsHost &known = FTlsReading.Host;
    if (FConnection.TlsVersion().isEmpty()) {
        const QString key = FConnection.RsaKeyFingerprint();
        if (!key.isEmpty() && known.RsaKey.isEmpty())
            SaveKnownHost([&] { FTlsHosts.RememberRsaKey(FContext.Host, FContext.Port, key); });
        return;
    }
    const QString fingerprint = FConnection.TlsFingerprint();
    const bool verified = FConnection.CertificateVerified();
    // Nothing new to write: the file already holds this certificate for this host.
    if (known.Tls && known.Certificate == fingerprint)
        return;
    if (known.Tls && !known.Certificate.isEmpty() && !fingerprint.isEmpty()) {
        // A certificate that does not verify for the host's name got no password: it stays a stranger.
        if (!verified && FConnection.SslMode <= TSslMode::Required) {
            TellOnce(QStringLiteral("Le certificat du serveur MySQL %1 a changé : empreinte SHA-256 %2 auparavant, %3 "
                                    "maintenant, et il n'est vérifié pour le nom de l'hôte par aucune autorité de "
                                    "certification. La session continue sans que le mot de passe passe par lui ; si "
                                    "l'hôte a vraiment changé de certificat, retirer la ligne de cet hôte de la "
                                    "section [%4] de %5")
                         .arg(HostKey(), known.Certificate, fingerprint, TKnownTlsHosts::SectionHosts,
                              FTlsHosts.FileName()));
            return;
        }
        // Hosts renew their certificates: a new one that verifies is accepted, and told once.
        TellOnce(QStringLiteral("Le certificat du serveur MySQL %1 a changé : empreinte SHA-256 %2 auparavant, %3 "
                                "maintenant")
                     .arg(HostKey(), known.Certificate, fingerprint));
    }
    // Reached by a host not yet known with TLS, by one known without a fingerprint, and by an
    // accepted change; verified is stored for the checks of later connections.
    SaveKnownHost([&] { FTlsHosts.RememberCertificate(FContext.Host, FContext.Port, fingerprint, verified); });
}

bool TSessions::EnsureDatabaseDistante()
{
    // Tested before FRemoteConnected, because RemoteLost sets this flag and leaves the other one
    // true.
    if (FRemoteGone)
        return false;
    if (FRemoteConnected)
        return true;
    return doConnectToDatabaseDistante();
}

// From here on EnsureDatabaseDistante answers false until the next operation. FRemoteConnected is
// left alone, so CloseRemoteSessionIfOpen still releases the query and the connection.
void TSessions::RemoteLost()
{
    FRemoteGone = true;
}

QString TSessions::EncryptionLine(const TRemoteConnection &connection)
{
    const QString version = connection.TlsVersion();
    if (!version.isEmpty())
        return QStringLiteral("Connexion MySQL chiffrée (%1)").arg(version);
    // Tells a plain session chosen in the settings from one that is plain because the server
    // offers no TLS.
    if (connection.SslMode == TSslMode::Disabled)
        return QStringLiteral("Connexion MySQL non chiffrée : SslMode=DISABLED");
    return QStringLiteral("Connexion MySQL non chiffrée : le serveur ne propose pas TLS");
}
