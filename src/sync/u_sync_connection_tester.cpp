/*
 * Tests each side of the synchronisation by opening sessions made just for the test, then
 * comparing the tables and columns found there with the table definitions in the settings. The
 * connection details are copied into the result first, so they are there even when nothing opens.
 * The session calls only say whether they succeeded; the reason for a refusal is read from the
 * test's own log and turned into a reach value and a detail text. The remote test works inside
 * callbacks that the sessions run, while the local one connects and disconnects by itself.
 */
#include "sync/u_sync_connection_tester.h"

#include "core/u_objet_TContext.h"
#include "core/u_objet_TKnownTlsHosts.h"
#include "core/u_objet_TTableDef.h"
#include "db/u_db_local_schema.h"
#include "db/u_db_remote_schema.h"
#include "support/u_exceptions.h"
#include "sync/u_sync_log.h"
#include "sync/u_sync_sessions.h"
#include "sync/u_sync_statements.h"

namespace {

// The lines of the sessions go nowhere: the test tells its outcome in its own sentences.
class TSilentView : public ISyncView
{
public:
    void AddToLog(const QString &) override {}
    void ShowState(TSyncState, qint32) override {}
    // A question raised during a test is answered no without being shown.
    bool AskConfirmation(TSyncQuestion) override { return false; }
    void ShowUnexpectedError(const QString &) override {}
};

QStringList Names(const QList<const TTableDef *> &tables)
{
    QStringList names;
    for (const TTableDef *table : tables)
        names.append(table->TableName);
    return names;
}

// Which tables and mapped columns a side holds; find gives the side's table of a name, or none.
template <typename TFind> TTablesFound Found(const QList<const TTableDef *> &tables, bool remote, const TFind &find)
{
    TTablesFound found;
    for (const TTableDef *table : tables) {
        const auto *held = find(table->TableName);
        // A missing table is reported once, by its name; skipping the rest keeps its columns out
        // of MissingColumns and avoids using a null pointer.
        if (!held) {
            found.Missing.append(table->TableName);
            continue;
        }
        found.Found.append(table->TableName);
        for (qsizetype i = 0; i < table->Fields.Count(); ++i) {
            const TSynchroField &field = table->Fields.Items(i);
            const QString &column = remote ? field.MySQLFieldName : field.LocalFieldName;
            if (!held->Column(column))
                found.MissingColumns.append(table->TableName + QLatin1Char('.') + column);
        }
        // The time stamp is looked for in addition to the mapped fields, since the change scan
        // depends on it; its name is written differently on each side.
        const QString stamp = remote ? QStringLiteral("dt_edit") : QStringLiteral("DT_EDIT");
        if (!held->Column(stamp))
            found.MissingColumns.append(table->TableName + QLatin1Char('.') + stamp);
    }
    return found;
}

} // namespace

TRemoteTestResult TestRemoteConnection(const TContext &settings, const QString &appFolder, int connectTimeoutSeconds)
{
    using R = TRemoteTestResult::TReach;
    TRemoteTestResult result;
    result.Address = settings.Host + QLatin1Char(':') + QString::number(settings.Port);
    result.Login = settings.Login;
    result.Database = settings.DatabaseName;
    // Destruction runs in reverse order, so the sessions go before the log they were given, and
    // the log before its view.
    TSilentView view;
    TSyncLog log(view);
    TSessions sessions(settings, log, appFolder);
    sessions.SetConnectTimeoutSeconds(connectTimeoutSeconds);
    sessions.SetRemoteTimeoutSeconds(connectTimeoutSeconds);
    sessions.RunInSessions(
        TSessions::TUse::RemoteOnly,
        [&] {
            if (!sessions.EnsureDatabaseDistante()) {
                // The log is new, so its first failure belongs to this attempt; later ones may
                // only be consequences of it.
                const TSyncFailure &failure = log.FirstFailure();
                result.Detail = failure.Cause.isEmpty() ? failure.Line : failure.Cause;
                // The prefix is 11 characters long, its space included: "exception: timed out"
                // becomes "timed out".
                if (result.Detail.startsWith(QStringLiteral("exception: ")))
                    result.Detail = result.Detail.mid(11);
                switch (failure.Why.Kind) {
                case TSyncCause::TKind::MySQLUnreachable:
                    result.Reach = R::NoAnswer;
                    break;
                case TSyncCause::TKind::MySQLLoginRefused:
                    result.Reach = R::LoginRefused;
                    break;
                case TSyncCause::TKind::MySQLNoDatabase:
                    result.Reach = R::NoDatabase;
                    break;
                // Both kinds mean that this side turned the server down, so they share one reach
                // value; the detail text tells them apart.
                case TSyncCause::TKind::MySQLCertificate:
                case TSyncCause::TKind::MySQLEncryption:
                    result.Reach = R::RefusedByProgram;
                    break;
                default:
                    result.Reach = R::Failed;
                    break;
                }
                return;
            }
            TRemoteConnection &connection = sessions.Connection();
            // Set before the schema is read, so that the error callback can tell a failed
            // connection from a failure that came after it.
            result.Reach = R::Open;
            result.TlsVersion = connection.TlsVersion();
            result.Disabled = connection.SslMode == TSslMode::Disabled;
            result.Verified = !result.TlsVersion.isEmpty() && connection.CertificateVerified();
            // The remembered certificate matters only when the session is encrypted and the normal
            // verification did not succeed. Pinned then needs an entry marked as TLS whose
            // certificate equals the fingerprint of this session.
            if (!result.TlsVersion.isEmpty() && !result.Verified) {
                const TKnownTlsReading known = TKnownTlsHosts(appFolder).Read(settings.Host, settings.Port);
                result.Pinned = known.Host.Tls && known.Host.Certificate == connection.TlsFingerprint();
            }
            result.CertificateName = connection.CertificateName();
            const QList<const TTableDef *> tables = UsableTables(settings);
            const TRemoteSchema schema = ReadRemoteSchema(connection, Names(tables));
            result.Tables = Found(tables, true, [&schema](const QString &name) { return schema.Table(name); });
        },
        [&](const std::exception &error) {
            // An error after the session opened leaves Open in place and only fills Detail; if the
            // schema read threw, Tables stays empty.
            if (result.Reach != R::Open)
                result.Reach = R::Failed;
            result.Detail = ErrorMessage(error);
        });
    return result;
}

TLocalTestResult TestLocalConnection(const TContext &settings, const QString &appFolder, int serverTimeoutSeconds)
{
    using R = TLocalTestResult::TReach;
    TLocalTestResult result;
    result.OnServer = !settings.CliniNovaDatabaseIsLocal;
    result.Address = settings.CliniNovaDatabaseIP;
    result.Path = settings.CliniNovaDatabasePathFileName;
    result.User = settings.CliniNovaDatabaseUser;
    TSilentView view;
    TSyncLog log(view);
    TSessions sessions(settings, log, appFolder);
    sessions.SetLocalServerTimeoutSeconds(serverTimeoutSeconds);
    // Nothing was opened when this fails, so the early return below skips the disconnection.
    if (!sessions.doConnectDatabaseLocale()) {
        const TSyncFailure &failure = log.FirstFailure();
        result.Detail = failure.Cause.isEmpty() ? failure.Line : failure.Cause;
        if (result.Detail.startsWith(QStringLiteral("exception: ")))
            result.Detail = result.Detail.mid(11);
        switch (failure.Why.Kind) {
        case TSyncCause::TKind::LocalUnreachable:
            result.Reach = R::NoAnswer;
            break;
        case TSyncCause::TKind::LocalLoginRefused:
            result.Reach = R::LoginRefused;
            break;
        case TSyncCause::TKind::LocalMissing:
            result.Reach = R::FileMissing;
            break;
        default:
            result.Reach = R::Failed;
            break;
        }
        return result;
    }
    result.Reach = R::Open;
    // Catching the error here lets a failed schema read still reach the disconnection below.
    try {
        const QList<const TTableDef *> tables = UsableTables(settings);
        const TLocalSchema schema = ReadLocalSchema(sessions.IBDatabase, sessions.IBTransaction, Names(tables));
        result.Tables = Found(tables, false, [&schema](const QString &name) { return schema.Table(name); });
    } catch (const std::exception &error) {
        // Unlike the remote test, a schema that cannot be read turns Open back into Failed.
        result.Reach = R::Failed;
        result.Detail = ErrorMessage(error);
    }
    sessions.doDisconnectDatabaseLocale();
    return result;
}
