#include "u_bench_remote.h"

#include "u_objet_TContext.h"

const QStringList &BenchTableNames()
{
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
