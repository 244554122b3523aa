#include "sync/u_sync_clearing.h"

#include "core/u_objet_TContext.h"
#include "core/u_objet_TTableDef.h"
#include "db/u_db_remote.h"
#include "support/u_exceptions.h"
#include "support/u_text_file.h"
#include "sync/u_sync_conflict.h"
#include "sync/u_sync_log.h"
#include "sync/u_sync_sessions.h"

#include <algorithm>

namespace {

// Rows one delete removes from a table on a cluster, at most: a write set of a few megabytes, which a node
// replicates in well under a second.
constexpr qint64 RowsPerClusterDelete = 10000;

// "5 min" for a whole number of minutes, "90 s" otherwise.
QString Duration(int seconds)
{
    if (seconds >= 60 && seconds % 60 == 0)
        return QStringLiteral("%1 min").arg(seconds / 60);
    return QStringLiteral("%1 s").arg(seconds);
}

} // namespace

TClearing::TClearing(TSessions &sessions, const TOperationContext &context) : FSessions(sessions), FContext(context) {}

TClearing::~TClearing() = default;

TOperationResult TClearing::Run()
{
    FClearingTable.clear();
    TOperationSteps steps;
    steps.Begin = [this] { FContext.Log.OrderHeader(QStringLiteral("vider la base MySQL")); };
    steps.Local = false;
    steps.Work = [this] {
        if (FSessions.EnsureDatabaseDistante() && TSessions::CreateQuery(FSessions.Connection(), FRemoteQuery)) {
            LimitLockWaits();
            for (TTableDef *table : FContext.Settings.Tables)
                doClearTableBaseMySQL(*table);
        }
    };
    steps.OnError = [this](const std::exception &error) { TellFailure(error); };
    steps.End = QStringLiteral("FIN : vider la base MySQL");
    const TOperationResult result = RunOperation(FSessions, FContext, steps);
    FRemoteQuery.reset();
    return result;
}

void TClearing::TellFailure(const std::exception &error)
{
    const QString cause = QStringLiteral("exception: ") + ErrorMessage(error);
    FContext.Log.AddFailure(QStringLiteral("error doClearTableBaseMySQL"), cause);
    FContext.Log.AddFailure(cause);
    if (const QString advice = FailureAdvice(error); !advice.isEmpty())
        FContext.Log.Add(advice);
}

int TClearing::ClientLimitSeconds() const
{
    return FLockWaitSeconds + std::max(FLockWaitSeconds / 5, 1);
}

void TClearing::LimitLockWaits()
{
    // A backup that locks the tables (LOCK TABLES, FLUSH TABLES WITH READ LOCK) holds metadata and table
    // locks, which lock_wait_timeout bounds; a transaction holds rows of InnoDB, which
    // innodb_lock_wait_timeout bounds. MySQL and MariaDB know both, for the session. A delete that the server
    // gives up is not carried out later, unlike one the client stops waiting for. A server that refuses
    // one (without InnoDB) still has the client's own limit, a little longer, bounding the wait.
    TRemoteQuery &query = *FRemoteQuery;
    for (const char *variable : {"lock_wait_timeout", "innodb_lock_wait_timeout"}) {
        try {
            query.SetSQL(QStringLiteral("set session %1 = %2").arg(QLatin1String(variable)).arg(FLockWaitSeconds));
            query.ExecSQL();
        } catch (const EDatabaseError &) {
            // the client's own limit still bounds the wait
        }
    }
    query.Close();
}

void TClearing::doClearTableBaseMySQL(TTableDef &table)
{
    FClearingTable = table.TableName;
    // The resume file goes first: a delete that fails then only costs rows sent again by the next full
    // upload, whereas a resume file left behind would have it skip rows that MySQL no longer holds.
    RemoveFile(FContext.AppFolder + table.GetResumeFileName());
    FDeletedRows = 0;
    TRemoteQuery &query = *FRemoteQuery;
    query.Close();
    const TClusterLimits &limits = FSessions.ClusterLimits();
    if (limits.Cluster) {
        DeleteInBoundedParts(table, limits);
    } else {
        query.SetSQL(QStringLiteral("delete from ") + table.TableName);
        query.ExecSQLWithLimit(ClientLimitSeconds());
    }
    FContext.Log.Add(QStringLiteral("delete from ") + table.TableName + QStringLiteral(": Ok"));
}

void TClearing::DeleteInBoundedParts(const TTableDef &table, const TClusterLimits &limits)
{
    // A cluster replicates each transaction whole and refuses one beyond its bounds, so the rows go a part
    // at a time, each delete its own transaction; a part still refused as too large is halved.
    TRemoteQuery &query = *FRemoteQuery;
    qint64 rows = limits.RowsPerStatement(RowsPerClusterDelete);
    for (;;) {
        query.SetSQL(QStringLiteral("delete from %1 limit %2").arg(table.TableName).arg(rows));
        try {
            RetryOnConflict([this, &query] { query.ExecSQLWithLimit(ClientLimitSeconds()); });
        } catch (const std::exception &error) {
            if (rows > 1 && IsWriteSetTooLarge(error)) {
                rows /= 2;
                continue;
            }
            throw;
        }
        FDeletedRows += query.RowsAffected();
        if (query.RowsAffected() < rows)
            break;
    }
    query.Close();
}

QString TClearing::FailureAdvice(const std::exception &error) const
{
    if (FClearingTable.isEmpty())
        return QString();
    if (IsLockWaitTimeout(error) && FDeletedRows == 0)
        return QStringLiteral("vider la base MySQL : la table %1 est restée verrouillée plus de %2 sur le serveur "
                              "(par une sauvegarde de l'hébergeur, par exemple) ; rien n'en a été supprimé, ni des "
                              "tables qui la suivent. Videz la base MySQL de nouveau plus tard.")
            .arg(FClearingTable, Duration(FLockWaitSeconds));
    if (dynamic_cast<const ERemoteTimeout *>(&error))
        return QStringLiteral("vider la base MySQL : le serveur n'a pas achevé la suppression dans la table %1 en %2 "
                              "et la connexion est abandonnée ; le serveur peut encore l'achever de lui-même, mais "
                              "les tables qui la suivent n'ont pas été vidées. Videz la base MySQL de nouveau plus "
                              "tard.")
            .arg(FClearingTable, Duration(ClientLimitSeconds()));
    if (FDeletedRows > 0)
        return QStringLiteral("vider la base MySQL : la table %1 n'est vidée qu'en partie (%2 fiches supprimées), "
                              "les tables qui la suivent ne le sont pas. Videz la base MySQL de nouveau.")
            .arg(FClearingTable)
            .arg(FDeletedRows);
    return QStringLiteral("vider la base MySQL : la table %1 n'a pas été vidée, ni les tables qui la suivent.")
        .arg(FClearingTable);
}
