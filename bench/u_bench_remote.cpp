/*
 * Counts and ages rows on the MySQL server, table by table. The table names come from the
 * program's own definitions, while making rows stale also needs the loaded settings, because the
 * ID column depends on the mappings.
 */
#include "u_bench_remote.h"

#include "core/u_objet_TContext.h"
#include "sync/u_sync_statements.h"

const QStringList &BenchTableNames()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const QStringList names = [] {
        QStringList list;
        for (const TTableDef *table : TContext(QString()).Tables)
            list.append(table->TableName);
        return list;
    }();
    return names;
}

qint64 RemoteRows(const TRemoteAccess &server, const QString &condition)
{
    const QString where = condition.isEmpty() ? QString() : QStringLiteral(" where ") + condition;
    qint64 total = 0;
    for (const QString &table : BenchTableNames())
        total += TPracticeFixture::QueryRemote(server, QStringLiteral("select count(*) from ") + table + where)
                     .value(0)
                     .value(0)
                     .toLongLong();
    return total;
}

qint64 MakeRemoteRowsStale(const TRemoteAccess &server, const QString &appFolder, int oneIn)
{
    qint64 stale = 0;
    TContext context(appFolder);
    context.Load();
    for (const TTableDef *table : context.Tables) {
        // With 10 for oneIn, the rows whose ID is a multiple of 10 are chosen. The count and the
        // update share this condition, so the number returned holds as long as nobody else writes
        // in between.
        const QString chosen = QStringLiteral(" where mod(%1, %2) = 0").arg(RemoteIdColumn(*table)).arg(oneIn);
        stale += TPracticeFixture::QueryRemote(server, CountRowsSql(*table) + chosen).value(0).value(0).toLongLong();
        TPracticeFixture::ExecuteRemote(server, QStringLiteral("update ") + table->TableName +
                                                    QStringLiteral(" set dt_edit = coalesce(dt_edit - interval 1 day, "
                                                                   "'2000-01-01 00:00:00')") +
                                                    chosen);
    }
    return stale;
}
