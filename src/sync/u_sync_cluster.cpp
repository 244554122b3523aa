#include "sync/u_sync_cluster.h"

#include "db/u_db_remote.h"
#include "sync/u_sync_statements.h"

#include <algorithm>

namespace {

// A row of the five tables as a write set holds it, taken large: the bound by bytes only sets where the
// deletes start, and a delete that is still refused as too large is halved.
constexpr qint64 AssumedRowBytes = 2048;

} // namespace

qint64 TClusterLimits::RowsPerStatement(qint64 cap) const
{
    qint64 rows = cap;
    if (Cluster && MaxRows > 0)
        rows = std::min(rows, MaxRows);
    if (Cluster && MaxBytes > 0)
        rows = std::min(rows, MaxBytes / AssumedRowBytes);
    return std::max<qint64>(rows, 1);
}

TClusterLimits ReadClusterLimits(TRemoteConnection &connection)
{
    TClusterLimits limits;
    try {
        // SHOW rather than @@: MySQL has no such variables and lists none, where a select of them fails.
        connection.SelectRows(
            QStringLiteral("show session variables where Variable_name in ('wsrep_on', "
                           "'wsrep_max_ws_rows', 'wsrep_max_ws_size')"),
            [&limits](const TRemoteConnection::TRow &row) {
                if (row.size() < 2)
                    return;
                const QByteArray name = row[0].toByteArray().toLower();
                const QByteArray value = row[1].toByteArray();
                if (name == "wsrep_on")
                    limits.Cluster = value.compare("ON", Qt::CaseInsensitive) == 0 || value == "1";
                else if (name == "wsrep_max_ws_rows")
                    limits.MaxRows = value.toLongLong();
                else if (name == "wsrep_max_ws_size")
                    limits.MaxBytes = value.toLongLong();
            },
            3);
    } catch (const EDatabaseError &) {
        return {};
    }
    return limits;
}

QStringList NotReplicatedTableLines(TRemoteConnection &connection, const TClusterLimits &limits,
                                    const QStringList &tables)
{
    QStringList lines;
    QStringList names;
    for (const QString &table : tables)
        if (IsPlainIdentifier(table)) // the others fail on their own, and go into no statement
            names.append(QLatin1Char('\'') + table + QLatin1Char('\''));
    if (!limits.Cluster || names.isEmpty())
        return lines;
    try {
        connection.SelectRows(
            QStringLiteral("select TABLE_NAME, ENGINE from information_schema.TABLES where TABLE_SCHEMA = DATABASE() "
                           "and ENGINE is not null and ENGINE <> 'InnoDB' and TABLE_NAME in (%1) order by TABLE_NAME")
                .arg(names.join(QStringLiteral(", "))),
            [&lines](const TRemoteConnection::TRow &row) {
                if (row.size() < 2)
                    return;
                lines.append(
                    QStringLiteral("La table MySQL %1 est en %2 : le cluster Galera ne réplique que les tables "
                                   "InnoDB, et ses fiches ne sont que sur le nœud qui les reçoit. "
                                   "Convertissez-la : ALTER TABLE %1 ENGINE=InnoDB")
                        .arg(QString::fromUtf8(row[0].toByteArray()), QString::fromUtf8(row[1].toByteArray())));
            },
            names.size());
    } catch (const EDatabaseError &) {
        // a server that does not say is not told about
    }
    return lines;
}
