/*
 * Prepares what the timed scenarios run on: databases, relays, program folders, resume files and
 * LOAD DATA exports, all under one work folder. Child processes do the heavy work; the steps that
 * report figures print them as "NAME value" lines, and a failed child becomes an exception naming
 * its log. Database comes first, since ProgramFolder writes its path into a config.ini, and the
 * folder returned is what ListEveryId and ExportForLoadData take. ProgramFolder also calls Port,
 * so the first folder on a relayed route starts the relay that later ones share.
 */
#include "u_bench_setup.h"

#include "fixtures/u_test_servers.h"
#include "support/u_exceptions.h"
#include "support/u_objet_TIniMem.h"

#include <QDir>
#include <QFile>
#include <QTextStream>
#include <cmath>

namespace {

// The relay's delay each way: 20 ms a round trip; and the uplink's rate each way.
constexpr int ProxyDelayMs = 10;
constexpr int UplinkMbit = 10;
// Reaches newly built databases only: the file name carries the client count alone, so a database
// kept in the work folder is reused with the window it was built with. The report's labels spell
// out 10,000 rows, 20 ms and 10 Mbit/s as plain text and have to follow these constants.
constexpr int ChangedRows = 10000;
// The practice fixture's fixed rows, and the rows each generated client brings.
constexpr qint64 FixedRows = 21;
constexpr qint64 RowsPerClient = 15;

void Progress(const QString &line)
{
    QTextStream(stdout) << line << Qt::endl;
}

// The value of a "NAME value" line of a step's output.
qint64 Reported(const QString &output, const QString &name)
{
    // The space after the name keeps a longer name with the same start from matching. The first
    // match wins, and a value that is not a number reads as 0.
    for (const QString &line : output.split(QLatin1Char('\n')))
        if (line.startsWith(name + QLatin1Char(' ')))
            return line.section(QLatin1Char(' '), 1).toLongLong();
    throw Exception(QStringLiteral("the step did not report %1").arg(name));
}

} // namespace

TBenchSetup::TBenchSetup(const QString &workFolder, const TBenchTools &tools, const TRemoteAccess &server)
    : FWork(QDir(workFolder).absolutePath() + QLatin1Char('/')), FTools(tools), FServer(server)
{
    QDir().mkpath(FWork + QStringLiteral("logs"));
}

QString TBenchSetup::LogFile(const QString &name) const
{
    return FWork + QStringLiteral("logs/") + name + QStringLiteral(".log");
}

TChildRun TBenchSetup::Step(const QString &logName, const QStringList &arguments)
{
    TChildRun run = RunChild(QStringList{FTools.Scenario} + arguments, {QString(), LogFile(logName), 0});
    if (!run.Succeeded)
        throw Exception(
            QStringLiteral("%1 failed: %2 (see %3)").arg(arguments.value(0), run.LastLine(), LogFile(logName)));
    return run;
}

TBenchDatabase TBenchSetup::Database(qint64 rows)
{
    // Asking for 1,000,000 rows gives 66,665 clients, hence 999,996 rows; a very small request
    // still gets three clients. The scenarios therefore need the count read back from the ROWS
    // line, not the one asked for.
    const qint64 clients = std::max<qint64>(3, std::llround(double(rows - FixedRows) / RowsPerClient));
    TBenchDatabase database;
    database.Path = FWork + QStringLiteral("practice-%1.fdb").arg(clients);
    // Written once the database is complete.
    QFile summary(database.Path + QStringLiteral(".rows"));
    QString output;
    // A database without its summary was interrupted while being built, so it goes through the
    // build step again.
    if (QFile::exists(database.Path) && summary.open(QIODevice::ReadOnly)) {
        output = QString::fromUtf8(summary.readAll());
    } else {
        Progress(QStringLiteral("Building the practice database of %1 clients...").arg(clients));
        const TChildRun run =
            Step(QStringLiteral("build-%1").arg(clients),
                 {QStringLiteral("build"), QStringLiteral("--database"), database.Path, QStringLiteral("--clients"),
                  QString::number(clients), QStringLiteral("--changed"), QString::number(ChangedRows)});
        output = run.Output;
        Progress(QStringLiteral("  %1 rows in %2 s")
                     .arg(Reported(output, QStringLiteral("ROWS")))
                     .arg(run.WallSeconds, 0, 'f', 1));
        if (!summary.open(QIODevice::WriteOnly) || summary.write(output.toUtf8()) < 0)
            throw EInOutError(summary.fileName());
    }
    database.Rows = Reported(output, QStringLiteral("ROWS"));
    database.Changed = Reported(output, QStringLiteral("CHANGED"));
    return database;
}

int TBenchSetup::Port(TRoute route)
{
    if (route == TRoute::Direct)
        return FServer.Port;
    // The first lookup of a route inserts an empty pair, and its null pointer is what marks the
    // relay as not started.
    auto &relay = FRelays[route];
    if (!relay.first) {
        QStringList command = {FTools.Proxy, QString::number(FServer.Port), QString::number(ProxyDelayMs)};
        if (route == TRoute::Uplink)
            command << QStringLiteral("--mbit") << QString::number(UplinkMbit);
        relay.first = std::make_unique<TBackgroundChild>(command << FServer.Host);
        // The relay announces its port on its first line; an empty or non-numeric line converts to
        // 0 and is caught below.
        relay.second = relay.first->FirstLine().toInt();
        if (relay.second <= 0)
            throw Exception(QStringLiteral("the relay did not start"));
    }
    return relay.second;
}

QString TBenchSetup::ProgramFolder(const QString &name, const TBenchDatabase &database, const TFolderOptions &options)
{
    // The trailing slash is required: file names such as config.ini are appended directly.
    const QString folder = FWork + name + QLatin1Char('/');
    QDir().mkpath(folder);
    // practice-fixture takes the MySQL access from its environment, so that no password shows in a
    // process list.
    qputenv("PRACTICE_MYSQL_HOST", FServer.Host.toUtf8());
    // Only the port tells the routes apart; the host written is the server's on every route.
    qputenv("PRACTICE_MYSQL_PORT", QByteArray::number(Port(options.Route)));
    qputenv("PRACTICE_MYSQL_DATABASE", FServer.Database.toUtf8());
    qputenv("PRACTICE_MYSQL_USER", FServer.User.toUtf8());
    qputenv("PRACTICE_MYSQL_PASSWORD", FServer.Password.toUtf8());
    qputenv("PRACTICE_MYSQL_SSL_MODE", options.Encrypted ? "VERIFY_IDENTITY" : "DISABLED");
    // Set even without encryption, because these variables outlive the call: a plain folder
    // written after an encrypted one would otherwise inherit its CA.
    qputenv("PRACTICE_MYSQL_SSL_CA", options.Encrypted ? TTestServers::MySQLCa().toLocal8Bit() : QByteArray());
    qputenv("PRACTICE_MYSQL_COMPRESSION", options.Compression);
    const TChildRun run =
        RunChild({FTools.PracticeFixture, QStringLiteral("write-config"), folder, database.Path, QStringLiteral("5")},
                 {QString(), LogFile(QStringLiteral("config-") + name), 0});
    if (!run.Succeeded)
        throw Exception(QStringLiteral("practice-fixture write-config failed (see %1)")
                            .arg(LogFile(QStringLiteral("config-") + name)));
    // A cycle is timed alone: the day's verification that the program runs after a complete cycle by
    // default is a scenario of its own.
    TIniMem store;
    // Has to follow write-config, which produces the file edited here.
    store.LoadFromFile(folder + QStringLiteral("config.ini"));
    store.WriteString(QStringLiteral("Settings"), QStringLiteral("HeureVerification"), QString());
    store.SaveToFile(folder + QStringLiteral("config.ini"));
    return folder;
}

void TBenchSetup::ListEveryId(const QString &programFolder, const TBenchDatabase &database)
{
    const TChildRun run = Step(QStringLiteral("resume-") + QDir(programFolder).dirName(),
                               {QStringLiteral("resume"), QStringLiteral("--app"), programFolder});
    // A single missing ID would make the restart scenario connect and send rows, which RunRestart
    // rejects.
    if (Reported(run.Output, QStringLiteral("IDS")) != database.Rows)
        throw Exception(QStringLiteral("the resume files do not list every ID"));
}

QString TBenchSetup::ExportForLoadData(const QString &programFolder, const QString &name)
{
    const QString folder = FWork + name;
    Progress(QStringLiteral("Exporting the rows of %1 for LOAD DATA...").arg(QDir(programFolder).dirName()));
    Step(QStringLiteral("export-") + name,
         {QStringLiteral("export"), QStringLiteral("--app"), programFolder, QStringLiteral("--out"), folder});
    return folder + QStringLiteral("/load.sql");
}
