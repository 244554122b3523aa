/*
 * Counts rows in the MySQL tables, ages a share of them, and reads the processor time the server
 * has used. Counting needs just the table names, while ageing loads the program folder's context,
 * since the ID column depends on its mappings. The clock looks for the server's process once, then
 * reads /proc afresh at each call.
 */
#include "u_bench_remote.h"

#include "core/u_objet_TContext.h"
#include "sync/u_sync_statements.h"

#include <QFile>
#include <unistd.h>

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
    // The same condition goes to each table, so it may name only columns that they all have.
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
        const QString chosen = QStringLiteral(" where mod(%1, %2) = 0").arg(RemoteIdColumn(*table)).arg(oneIn);
        // Counted before the update, by the same test on the ID: with oneIn at 10, IDs 10, 20 and
        // 30 are chosen. A null dt_edit stays null through the subtraction, which is when coalesce
        // supplies the fixed date.
        stale += TPracticeFixture::QueryRemote(server, CountRowsSql(*table) + chosen).value(0).value(0).toLongLong();
        TPracticeFixture::ExecuteRemote(server, QStringLiteral("update ") + table->TableName +
                                                    QStringLiteral(" set dt_edit = coalesce(dt_edit - interval 1 day, "
                                                                   "'2000-01-01 00:00:00')") +
                                                    chosen);
    }
    return stale;
}

TServerClock::TServerClock(const TRemoteAccess &server)
{
    // The server gives the path but the file is opened on this computer, so a distant server
    // normally leaves FStat empty.
    QFile pidFile(TPracticeFixture::QueryRemote(server, QStringLiteral("select @@pid_file")).value(0).value(0));
    if (!pidFile.open(QIODevice::ReadOnly))
        return;
    bool number = false;
    const qint64 pid = pidFile.readAll().trimmed().toLongLong(&number);
    if (number && pid > 0 && QFile::exists(QStringLiteral("/proc/%1/stat").arg(pid)))
        FStat = QStringLiteral("/proc/%1/stat").arg(pid);
}

std::optional<double> TServerClock::CpuSeconds() const
{
    QFile stat(FStat);
    if (FStat.isEmpty() || !stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The command's name, in parentheses, may hold spaces: the fields are counted after it. utime and stime
    // are the 14th and 15th fields, the 12th and 13th after it.
    const QByteArray line = stat.readAll();
    // The name may itself hold a parenthesis, hence the last one. Skipping it and the space makes
    // the state fields[0], so utime and stime are fields[11] and fields[12].
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    // From ticks to seconds: 250 and 50 at 100 ticks a second give 3.0.
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}
