// tidewell-bench: times the full upload and the synchronisation cycle against LOAD DATA, each scenario
// in a child process of its own, and prints the medians and the targets.
//
//   tidewell-bench [--rows N] [--runs K] [--limit S] [--work DIR] [--only KEY,...]
//
// The MySQL server is the one TIDEWELL_TEST_MYSQL_* names (bench/run starts a MariaDB server); the
// scenarios ending in "-mysql" run against the MySQL server whose environment file TIDEWELL_BENCH_MYSQL_ENV
// names (bench/run starts one where it can be had). See bench/README.md.

#include "fixtures/u_test_servers.h"
#include "support/u_exceptions.h"
#include "u_bench_remote.h"
#include "u_bench_report.h"
#include "u_bench_server.h"
#include "u_bench_setup.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QMap>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <functional>
#include <map>
#include <memory>

namespace {

// ParseSettings overwrites the three numbers in every case, because each option has a default text
// of its own. The initial values here matter only to a TSettings made elsewhere, so a changed
// default has to be changed in both places.
struct TSettings
{
    qint64 Rows = 300000;
    int Runs = 3;
    int LimitSeconds = 120;
    QString Work;
    // Keys of TScenario; an empty list stands for every scenario that can run here.
    QStringList Only;
};

// One run as the parent saw it.
struct TMeasured
{
    // To be used only while Failure is empty: LoadDataRun fills it even when the row count turns
    // out wrong.
    TScenarioResult Result;
    qint64 PeakKiB = 0;
    qint64 Instructions = -1; // of the program's work, when the run was counted by callgrind
    // Empty after a good run. Measure tests this before it looks at anything else, and ends the
    // scenario when there is text.
    QString Failure;
};

// Prepare makes these and Measure runs them. Figures points into the FFigures of the TBench and
// Run holds its this pointer, so a scenario must not outlive the bench, nor the bench be moved.
struct TScenario
{
    // Matched whole against --only. The endings "-mysql" and "-ir" also decide whether the
    // scenario can run at all, see Prepare.
    QString Key;
    TScenarioFigures *Figures;
    // Gets the run number, counted from 1. Verify depends on that, as it fills the tables when it
    // sees run 1.
    std::function<TMeasured(int run)> Run;
};

// Text that is not a number converts to 0 and is then raised to the least value allowed: "--rows
// abc" gives 100 rows, "--runs 0" gives one run.
TSettings ParseSettings(const QCoreApplication &application)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Times the full upload and the synchronisation cycle."));
    parser.addHelpOption();
    const QCommandLineOption rows(QStringLiteral("rows"), QStringLiteral("Rows of the practice database (N)."),
                                  QStringLiteral("N"), QStringLiteral("300000"));
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("Runs of each scenario (medians)."),
                                  QStringLiteral("K"), QStringLiteral("3"));
    const QCommandLineOption limit(
        QStringLiteral("limit"),
        QStringLiteral("Seconds after which a run is interrupted and its rate so far reported."), QStringLiteral("S"),
        QStringLiteral("120"));
    const QCommandLineOption work(QStringLiteral("work"),
                                  QStringLiteral("Work folder, kept: its databases are reused by the next run."),
                                  QStringLiteral("DIR"));
    const QCommandLineOption only(
        QStringLiteral("only"),
        QStringLiteral("Scenarios to run: load-data, load-data-proxy, load-data-uplink, upload, upload-proxy, "
                       "upload-uplink, cycle, cycle-proxy, cycle-one-proxy, cycle-idle, restart, restart-4n, "
                       "upload-4n, upload-tls, upload-proxy-tls, upload-compressed, upload-proxy-uncompressed, "
                       "upload-uplink-uncompressed, verify, verify-proxy, verify-4n, load-data-4n, "
                       "load-data-tenth, upload-tenth, load-data-mysql, upload-mysql, load-data-4n-mysql, "
                       "upload-4n-mysql, cycle-mysql, upload-ir, cycle-ir, verify-ir."),
        QStringLiteral("KEY,..."));
    parser.addOptions({rows, runs, limit, work, only});
    // Ends the process itself on --help or on an unknown option, so nothing after it runs in those
    // cases.
    parser.process(application);

    TSettings settings;
    settings.Rows = std::max<qint64>(100, parser.value(rows).toLongLong());
    settings.Runs = std::max(1, parser.value(runs).toInt());
    settings.LimitSeconds = std::max(1, parser.value(limit).toInt());
    settings.Work = parser.value(work);
    // Empty parts are dropped, so "upload,,cycle," gives two keys, and "--only ," gives none,
    // which selects every scenario again.
    if (parser.isSet(only))
        settings.Only = parser.value(only).split(QLatin1Char(','), Qt::SkipEmptyParts);
    return settings;
}

// Uses the English locale whatever the user's own is, so that reports from different machines read
// alike: 300000 becomes "300,000".
QString Grouped(qint64 value)
{
    return QLocale(QLocale::English).toString(value);
}

// Prepare picks the scenarios and builds what they need, Measure runs them one after another and
// collects into FFigures, and the Print functions read FFigures at the end. The scenarios keep
// addresses of FSmall, FBig, FTenth and the figures, so those members must stay where they are.
class TBench
{
public:
    // mysql: the MySQL server of the "-mysql" scenarios, if there is one.
    TBench(const TSettings &settings, const QString &work, const TRemoteAccess &server,
           std::optional<TBenchServer> mysql)
        : FSettings(settings), FServer(server), FSetup(work, Tools(), server), FMySQL(std::move(mysql)),
          FWork(QDir(work).absolutePath())
    {
        // Both setups share one work folder. Without a MySQL server this stays null, and Prepare
        // sees to it that no scenario asks for it.
        if (FMySQL)
            FMySQLSetup = std::make_unique<TBenchSetup>(work, Tools(), FMySQL->Access);
    }

    void Run(QTextStream &out)
    {
        // Must come before the heading: the row counts printed there are known only once the
        // databases exist.
        const QList<TScenario> scenarios = Prepare();
        out << "\nTidewell benchmark: N = " << Grouped(FSmall.Rows) << " rows";
        // FBig is filled only when a chosen scenario needs the database of four times the size;
        // otherwise the heading leaves it out.
        if (FBig.Rows > 0)
            out << ", 4 x N = " << Grouped(FBig.Rows);
        out << "; medians of " << FSettings.Runs << " run(s); limit " << FSettings.LimitSeconds << " s a run\n\n";
        // Shows the heading before the first run, which may take minutes.
        out.flush();
        for (const TScenario &scenario : scenarios)
            Measure(scenario, out);
        out << "\n";
        PrintTable(FFigures, FSettings.LimitSeconds, out);
        out << "\n";
        PrintInstructions(FFigures, out);
        PrintTargets(FFigures, FSmall.Rows, out);
    }

private:
    // The order matters: the table of scenarios is made first, while the databases are still
    // empty, then the choice, then only the databases and load scripts the choice needs. That
    // works because the table holds pointers such as &FSmall.Rows, which are read when a scenario
    // runs.
    QList<TScenario> Prepare()
    {
        const TFolderOptions proxy{TRoute::Proxy};
        const TFolderOptions uplink{TRoute::Uplink};
        const TFolderOptions tls{TRoute::Direct, true};
        const TFolderOptions proxyTls{TRoute::Proxy, true};
        // On loopback, Compression=auto sends plain: what compression would cost there is weighed against
        // a folder that asks for it.
        const TFolderOptions compressed{TRoute::Direct, false, "1"};
        const TFolderOptions proxyUncompressed{TRoute::Proxy, false, "0"};
        const TFolderOptions uplinkUncompressed{TRoute::Uplink, false, "0"};
        // The scenarios run in this order. One that uses FBig or FTenth has to be named in the
        // matching selected() list below as well, or its database is never built; a load-data one
        // also needs its script exported there.
        const QList<TScenario> all = {
            {QStringLiteral("load-data"), &FFigures.LoadData, LoadData(TRoute::Direct, FSmall)},
            {QStringLiteral("load-data-proxy"), &FFigures.LoadDataProxy, LoadData(TRoute::Proxy, FSmall)},
            {QStringLiteral("load-data-uplink"), &FFigures.LoadDataUplink, LoadData(TRoute::Uplink, FSmall)},
            {QStringLiteral("upload"), &FFigures.Upload, Step(QStringLiteral("upload"), Small("direct"), &FSmall.Rows)},
            {QStringLiteral("upload-proxy"), &FFigures.UploadProxy,
             Step(QStringLiteral("upload"), Small("proxy", proxy), &FSmall.Rows)},
            {QStringLiteral("upload-uplink"), &FFigures.UploadUplink,
             Step(QStringLiteral("upload"), Small("uplink", uplink), &FSmall.Rows)},
            {QStringLiteral("cycle"), &FFigures.Cycle,
             Step(QStringLiteral("cycle-changed"), Small("direct"), &FSmall.Changed)},
            {QStringLiteral("cycle-proxy"), &FFigures.CycleProxy,
             Step(QStringLiteral("cycle-changed"), Small("proxy", proxy), &FSmall.Changed)},
            {QStringLiteral("cycle-one-proxy"), &FFigures.CycleOneEachProxy,
             Step(QStringLiteral("cycle-one-each"), Small("proxy", proxy), &FOneRowEach)},
            {QStringLiteral("cycle-idle"), &FFigures.CycleIdle,
             Step(QStringLiteral("cycle-idle"), Small("direct"), &FNoRows)},
            {QStringLiteral("cycle-4n"), &FFigures.CycleBig,
             Step(QStringLiteral("cycle-changed"), Big("big-direct", false), &FBig.Changed)},
            {QStringLiteral("restart"), &FFigures.Restart,
             Step(QStringLiteral("restart"), Small("restart", {}, true), &FSmall.Rows)},
            {QStringLiteral("restart-4n"), &FFigures.RestartBig,
             Step(QStringLiteral("restart"), Big("big-restart", true), &FBig.Rows)},
            {QStringLiteral("upload-4n"), &FFigures.UploadBig,
             Step(QStringLiteral("upload"), Big("big-direct", false), &FBig.Rows)},
            {QStringLiteral("upload-tls"), &FFigures.UploadTls,
             Step(QStringLiteral("upload"), Small("direct-tls", tls), &FSmall.Rows)},
            {QStringLiteral("upload-proxy-tls"), &FFigures.UploadProxyTls,
             Step(QStringLiteral("upload"), Small("proxy-tls", proxyTls), &FSmall.Rows)},
            {QStringLiteral("upload-compressed"), &FFigures.UploadCompressed,
             Step(QStringLiteral("upload"), Small("direct-compressed", compressed), &FSmall.Rows)},
            {QStringLiteral("upload-proxy-uncompressed"), &FFigures.UploadProxyUncompressed,
             Step(QStringLiteral("upload"), Small("proxy-uncompressed", proxyUncompressed), &FSmall.Rows)},
            {QStringLiteral("upload-uplink-uncompressed"), &FFigures.UploadUplinkUncompressed,
             Step(QStringLiteral("upload"), Small("uplink-uncompressed", uplinkUncompressed), &FSmall.Rows)},
            {QStringLiteral("verify"), &FFigures.Verify, Verify(Small("direct"), &FSmall.Rows)},
            {QStringLiteral("verify-proxy"), &FFigures.VerifyProxy, Verify(Small("proxy", proxy), &FSmall.Rows)},
            {QStringLiteral("verify-4n"), &FFigures.VerifyBig, Verify(Big("big-direct", false), &FBig.Rows)},
            {QStringLiteral("load-data-4n"), &FFigures.LoadDataBig, LoadData(TRoute::Direct, FBig)},
            {QStringLiteral("load-data-tenth"), &FFigures.LoadDataTenth, LoadData(TRoute::Direct, FTenth)},
            {QStringLiteral("upload-tenth"), &FFigures.UploadTenth,
             Step(QStringLiteral("upload"), Tenth("tenth-direct"), &FTenth.Rows)},
            {QStringLiteral("load-data-mysql"), &FFigures.LoadDataMySQL, LoadData(TRoute::Direct, FSmall, true)},
            {QStringLiteral("upload-mysql"), &FFigures.UploadMySQL,
             Step(QStringLiteral("upload"), OnMySQL(Small("mysql-direct")), &FSmall.Rows)},
            {QStringLiteral("load-data-4n-mysql"), &FFigures.LoadDataBigMySQL, LoadData(TRoute::Direct, FBig, true)},
            {QStringLiteral("upload-4n-mysql"), &FFigures.UploadBigMySQL,
             Step(QStringLiteral("upload"), OnMySQL(Big("mysql-big-direct", false)), &FBig.Rows)},
            {QStringLiteral("cycle-mysql"), &FFigures.CycleMySQL,
             Step(QStringLiteral("cycle-changed"), OnMySQL(Small("mysql-direct")), &FSmall.Changed)},
            // Counted by callgrind, from the click (or the start) to the end of the operation; each after a
            // full upload that is not counted, so that MySQL holds the rows a cycle or a verification finds.
            {QStringLiteral("upload-ir"), &FFigures.UploadInstructions,
             Counted(QStringLiteral("upload"), Small("direct"), &FSmall.Rows,
                     QStringLiteral("TSyncEngine::btnUploadAllClick()"), false)},
            {QStringLiteral("cycle-ir"), &FFigures.CycleInstructions,
             Counted(QStringLiteral("cycle-changed"), Small("direct"), &FSmall.Changed,
                     QStringLiteral("TSyncEngine::StartSynchro()"), true)},
            {QStringLiteral("verify-ir"), &FFigures.VerifyInstructions,
             Counted(QStringLiteral("verify"), Small("direct"), &FSmall.Rows,
                     QStringLiteral("TSyncEngine::VerifyBaseMySQLClick()"), true)},
        };
        QList<TScenario> chosen;
        for (const TScenario &scenario : all) {
            // Set for each scenario, chosen or not, so that the figures also record which ones
            // were left out.
            scenario.Figures->Selected = FSettings.Only.isEmpty() || FSettings.Only.contains(scenario.Key);
            // Without a MySQL server these scenarios are dropped quietly from a full benchmark,
            // but one named in --only is an error, since the caller would otherwise wait for a
            // figure that never comes.
            if (scenario.Key.endsWith(QLatin1String("-mysql")) && !FMySQL) {
                if (FSettings.Only.contains(scenario.Key))
                    throw Exception(QStringLiteral("%1 needs a MySQL server: run bench/run, or name the "
                                                   "environment file of one in TIDEWELL_BENCH_MYSQL_ENV")
                                        .arg(scenario.Key));
                scenario.Figures->Selected = false;
            }
            if (scenario.Key.endsWith(QLatin1String("-ir")) && scenario.Figures->Selected &&
                QStandardPaths::findExecutable(QStringLiteral("valgrind")).isEmpty()) {
                // Selected is already true here, so a list that is not empty must contain this
                // very key: the test means the same as asking whether the scenario was named.
                if (!FSettings.Only.isEmpty())
                    throw Exception(QStringLiteral("%1 needs valgrind").arg(scenario.Key));
                // Several scenarios end in "-ir"; the flag keeps the message to one line.
                if (!FToldNoValgrind)
                    QTextStream(stdout) << "valgrind not found: the instruction counts (-ir) are left out\n";
                FToldNoValgrind = true;
                scenario.Figures->Selected = false;
            }
            if (scenario.Figures->Selected)
                chosen.append(scenario);
        }
        // Looks at the chosen scenarios rather than at --only, so that one dropped above does not
        // cause a large database to be built for nothing.
        const auto selected = [&](const QStringList &keys) {
            return std::any_of(chosen.begin(), chosen.end(), [&](const TScenario &s) { return keys.contains(s.Key); });
        };

        // Each database is built once and shared by every scenario and run; the folders differ only in
        // their config.ini (and the restart folders in their resume files). A folder is written the first
        // time a chosen scenario asks for it.
        FSmall = FSetup.Database(FSettings.Rows);
        // With the default of 300,000 rows this one holds 1,200,000.
        if (selected({QStringLiteral("restart-4n"), QStringLiteral("upload-4n"), QStringLiteral("verify-4n"),
                      QStringLiteral("cycle-4n"), QStringLiteral("load-data-4n"), QStringLiteral("upload-4n-mysql"),
                      QStringLiteral("load-data-4n-mysql")}))
            FBig = FSetup.Database(4 * FSettings.Rows);
        // A tenth, but with the same floor of 100 as --rows: 300,000 gives 30,000, while 500 would
        // give 50 and is raised to 100.
        if (selected({QStringLiteral("load-data-tenth"), QStringLiteral("upload-tenth")}))
            FTenth = FSetup.Database(std::max<qint64>(100, FSettings.Rows / 10));
        // One script serves the direct, proxy, uplink and MySQL loads, because the route and the
        // server are chosen by the client's arguments. FolderOf writes the "direct" folder if need
        // be, so the database must be built before this.
        if (selected({QStringLiteral("load-data"), QStringLiteral("load-data-proxy"),
                      QStringLiteral("load-data-uplink"), QStringLiteral("load-data-mysql")}))
            FLoadScripts[&FSmall] = FSetup.ExportForLoadData(FolderOf(Small("direct")), QStringLiteral("load-data"));
        if (selected({QStringLiteral("load-data-4n"), QStringLiteral("load-data-4n-mysql")}))
            FLoadScripts[&FBig] =
                FSetup.ExportForLoadData(FolderOf(Big("big-direct", false)), QStringLiteral("load-data-4n"));
        if (selected({QStringLiteral("load-data-tenth")}))
            FLoadScripts[&FTenth] =
                FSetup.ExportForLoadData(FolderOf(Tenth("tenth-direct")), QStringLiteral("load-data-tenth"));
        // These labels name the number of changed rows, which is known only now. Measure prints
        // the label with each run, so they have to be set before Prepare returns.
        const QString changed = Grouped(FSmall.Changed);
        FFigures.Cycle.Label = QStringLiteral("Cycle, %1 changed rows, loopback").arg(changed);
        FFigures.CycleProxy.Label = QStringLiteral("Cycle, %1 changed rows, 20 ms proxy").arg(changed);
        FFigures.CycleMySQL.Label = QStringLiteral("MySQL: cycle, %1 changed rows, loopback").arg(changed);
        FFigures.CycleInstructions.Label = FFigures.Cycle.Label;
        return chosen;
    }

    // A program folder: its name, which database, what config.ini asks for, and whether its resume
    // files list every ID.
    struct TFolder
    {
        // Also the key of FFolders: two descriptions with the same name share the folder of
        // whichever is asked for first, so different options, databases or servers need different
        // names.
        QString Name;
        // A pointer to the member instead of a copy, because the description is made before
        // Prepare has filled the database.
        const TBenchDatabase TBench::*Database = &TBench::FSmall;
        TFolderOptions Options;
        bool EveryIdListed = false;
        bool MySQL = false; // on the MySQL server rather than the MariaDB one
    };

    // Changes only the server. The folder needs a name of its own, such as "mysql-direct", or
    // FolderOf would hand back the folder that points at MariaDB.
    static TFolder OnMySQL(TFolder folder)
    {
        folder.MySQL = true;
        return folder;
    }

    // Static, because the constructor calls it while the members are still being initialised. The
    // two helper programs are expected beside the benchmark's own executable.
    static TBenchTools Tools()
    {
        return {QCoreApplication::applicationDirPath() + QStringLiteral("/tidewell-bench-scenario"),
                QCoreApplication::applicationDirPath() + QStringLiteral("/tidewell-bench-proxy"),
                QStringLiteral(TIDEWELL_PRACTICE_FIXTURE)};
    }

    // With true, FMySQLSetup must exist; Prepare guarantees it by dropping the "-mysql" scenarios
    // when there is no server.
    TBenchSetup &SetupOf(bool mysql) { return mysql ? *FMySQLSetup : FSetup; }

    static TFolder Small(const char *name, const TFolderOptions &options = {}, bool everyIdListed = false)
    {
        return {QString::fromLatin1(name), &TBench::FSmall, options, everyIdListed};
    }

    static TFolder Big(const char *name, bool everyIdListed)
    {
        return {QString::fromLatin1(name), &TBench::FBig, {}, everyIdListed};
    }

    static TFolder Tenth(const char *name) { return {QString::fromLatin1(name), &TBench::FTenth, {}, false}; }

    // Writes the folder on the first request and returns the remembered path afterwards: "upload"
    // and "cycle" both ask for "direct", and only the earlier one writes it. The database must
    // have been built by then, as its data goes into the folder.
    QString FolderOf(const TFolder &folder)
    {
        // The operator adds an empty entry for a new name, and an empty path is what marks a
        // folder as not yet written. Path is a reference, so the assignment below fills the map
        // itself.
        QString &path = FFolders[folder.Name];
        if (path.isEmpty()) {
            const TBenchDatabase &database = this->*folder.Database;
            path = SetupOf(folder.MySQL).ProgramFolder(folder.Name, database, folder.Options);
            if (folder.EveryIdListed)
                SetupOf(folder.MySQL).ListEveryId(path, database);
        }
        return path;
    }

    // A last resort for a child that hangs. A timed step is given the limit itself and stops on
    // its own, so it needs room beyond that for starting and finishing: a limit of 120 gives 540.
    int ChildTimeout() const { return 2 * FSettings.LimitSeconds + 300; }

    // A wrapper such as valgrind's callgrind, to count the instructions of each run: its words go before the
    // scenario's command.
    static QStringList WrapperOfEnvironment()
    {
        // Split at spaces without regard to quotes, so a word of the wrapper cannot contain one.
        // An unset variable gives an empty list and the scenario starts directly.
        return QString::fromLocal8Bit(qgetenv("TIDEWELL_BENCH_WRAPPER")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }

    // A scenario of tidewell-bench-scenario. The folder and the expected rows are read when it runs,
    // once the preparation has set them.
    std::function<TMeasured(int)> Step(const QString &step, const TFolder &programFolder, const qint64 *expected,
                                       const QStringList &wrapper = WrapperOfEnvironment(),
                                       const QString &logSuffix = QString())
    {
        // Captures the description and the words by value, since the arguments are gone when the
        // run starts, but expected as a pointer: its target is still unset when Prepare makes the
        // table.
        return [this, step, programFolder, expected, wrapper, logSuffix](int run) {
            const QString folder = FolderOf(programFolder);
            // Gives names such as "upload-direct-1", or "upload-direct-callgrind-1" with the
            // suffix, so that the counted run does not overwrite the log of the timed one. The
            // fill before a verification or a count uses run 0 for the same reason.
            const QString log =
                FSetup.LogFile(QStringLiteral("%1-%2%3-%4").arg(step, QDir(folder).dirName(), logSuffix).arg(run));
            // Has to live until RunChild returns, because the child takes its environment from
            // this process. A null pointer stands for the MariaDB server, whose settings are in
            // place already.
            const TServerEnvironment server(programFolder.MySQL ? &*FMySQL : nullptr);
            // The wrapper's words come first, so that the wrapper is the program started and the
            // scenario becomes its argument.
            QStringList command = wrapper;
            command << FSetup.Tools().Scenario << step << QStringLiteral("--app") << folder
                    << QStringLiteral("--expect") << QString::number(*expected) << QStringLiteral("--limit")
                    << QString::number(FSettings.LimitSeconds);
            const TChildRun child = RunChild(command, {QString(), log, ChildTimeout()});
            TMeasured measured;
            measured.PeakKiB = child.PeakKiB;
            // The scenario program prints its result, or "FAILED " and the reason, as its last
            // line; either is read from there.
            const std::optional<TScenarioResult> result = TScenarioResult::Parse(child.LastLine());
            // Both are required: a child can exit well without printing a result, or print one and
            // fail afterwards. In the failure text the leading "FAILED " is cut off, as Measure
            // writes that word itself.
            if (child.Succeeded && result)
                measured.Result = *result;
            else
                measured.Failure =
                    (child.TimedOut ? QStringLiteral("did not end in time")
                                    : child.LastLine().remove(QRegularExpression(QStringLiteral("^FAILED ")))) +
                    QStringLiteral(" (see ") + log + QLatin1Char(')');
            return measured;
        };
    }

    // A verification of the folder's database. Before its first run, an upload that is not measured
    // fills the MySQL tables with every row; each run then makes its stale rows and sends them back.
    std::function<TMeasured(int)> Verify(const TFolder &programFolder, const qint64 *expected)
    {
        const std::function<TMeasured(int)> fill = Step(QStringLiteral("upload"), programFolder, expected);
        const std::function<TMeasured(int)> verify = Step(QStringLiteral("verify"), programFolder, expected);
        // A failed fill is returned as the result of run 1, at which Measure gives up the
        // scenario, so a later run never meets tables that were not filled.
        return [fill, verify](int run) {
            if (run == 1) {
                TMeasured filled = fill(0);
                if (!filled.Failure.isEmpty()) {
                    filled.Failure = QStringLiteral("filling MySQL before it: ") + filled.Failure;
                    return filled;
                }
            }
            return verify(run);
        };
    }

    // The same step counted by callgrind from the entry of toggle (the engine's handler) to its return; the
    // seconds then mean nothing. filled: before each run, a full upload of the folder's database that is
    // not counted.
    std::function<TMeasured(int)> Counted(const QString &step, const TFolder &programFolder, const qint64 *expected,
                                          const QString &toggle, bool filled)
    {
        // Expects all rows of the database and not *expected, which for the cycle is only the
        // number of changed rows. The empty wrapper also keeps one named in the environment away
        // from the fill.
        const std::function<TMeasured(int)> fill =
            Step(QStringLiteral("upload"), programFolder, &(this->*programFolder.Database).Rows, {});
        return [this, step, programFolder, expected, toggle, filled, fill](int run) {
            // Needed by the cycle and the verification, which work on rows already in MySQL. The
            // upload passes false, since sending the rows is what it counts.
            if (filled) {
                TMeasured measured = fill(0);
                if (!measured.Failure.isEmpty()) {
                    measured.Failure = QStringLiteral("filling MySQL before it: ") + measured.Failure;
                    return measured;
                }
            }
            // Callgrind does not create the folder of its output file.
            QDir().mkpath(FWork + QStringLiteral("/callgrind"));
            const QString output = QStringLiteral("%1/callgrind/%2-%3.out").arg(FWork, step).arg(run);
            // A work folder given with --work is kept, so a file of an earlier benchmark may lie
            // here. If callgrind then wrote nothing, the old total would pass for this run's.
            QFile::remove(output);
            // The step is made and run at once, because the output file's name depends on the run.
            // Callgrind switches counting on when it enters a function named by --toggle-collect
            // and off when it leaves, so toggle must be spelt exactly as callgrind prints the
            // function, with its class and parentheses.
            TMeasured measured =
                Step(step, programFolder, expected,
                     {QStringLiteral("valgrind"), QStringLiteral("--tool=callgrind"),
                      QStringLiteral("--toggle-collect=") + toggle,
                      // The thread that reads the practice database's rows ahead of the upload works for it.
                      QStringLiteral("--toggle-collect=TLocalRowsAhead::Work()"),
                      QStringLiteral("--callgrind-out-file=") + output},
                     QStringLiteral("-callgrind"))(run);
            if (measured.Failure.isEmpty()) {
                measured.Instructions = CallgrindTotal(output);
                // A run without a total is turned into a failure; left at -1 it would look to
                // Measure like a run that was not counted, and its time under valgrind would be
                // reported as an ordinary one.
                if (measured.Instructions < 0)
                    measured.Failure = QStringLiteral("callgrind wrote no total to %1").arg(output);
            }
            return measured;
        };
    }

    // The instructions of a callgrind output file, from its summary line; -1 when it has none.
    static qint64 CallgrindTotal(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine();
            // "summary: 12345" splits into "summary:" and "12345" with the line end, which
            // trimmed() removes. Only the first number is taken; by default callgrind counts
            // instructions alone.
            if (line.startsWith("summary:") || line.startsWith("totals:"))
                return line.split(' ').value(1).trimmed().toLongLong();
        }
        return -1;
    }

    // The reference: the rows of the database, loaded by the mariadb client into emptied tables over the
    // route, on the MariaDB server or the MySQL one.
    std::function<TMeasured(int)> LoadData(TRoute route, const TBenchDatabase &database, bool mysql = false)
    {
        // Holds a reference to the database, whose address is also the key in FLoadScripts. The
        // argument must therefore be the member itself, never a copy.
        return [this, route, &database, mysql](int run) { return LoadDataRun(route, database, mysql, run); };
    }

    TMeasured LoadDataRun(TRoute route, const TBenchDatabase &database, bool mysql, int run)
    {
        const TRemoteAccess &server = mysql ? FMySQL->Access : FServer;
        // Done before each run and outside the timing, so that every load starts from empty tables
        // and the row count checked afterwards belongs to this run alone.
        TPracticeFixture::CreateRemoteTables(server);
        const QString where = route == TRoute::Direct  ? QStringLiteral("direct")
                              : route == TRoute::Proxy ? QStringLiteral("proxy")
                                                       : QStringLiteral("uplink");
        // The row count in the name tells the loads of the three databases apart, as in
        // "load-data-mysql-direct-300000-1".
        const QString log = FSetup.LogFile(
            QStringLiteral("load-data-%1%2-%3-%4").arg(mysql ? "mysql-" : "", where).arg(database.Rows).arg(run));
        // The client reads the password from MYSQL_PWD, set for the whole benchmark and for a step on MySQL.
        const TServerEnvironment environment(mysql ? &*FMySQL : nullptr);
        const TServerClock serverClock(server);
        // Read after the tables are made and again as soon as the client ends, so that the
        // difference covers little besides the load. If either reading is missing, -1 is reported
        // in place of a time.
        const std::optional<double> serverBefore = serverClock.CpuSeconds();
        // The client accepts --no-defaults only as its first option; it keeps the user's own
        // option files from changing the load. LOAD DATA LOCAL needs --local-infile. Without
        // --protocol=tcp, a host of "localhost" would go through the Unix socket and pass by the
        // port that selects the route.
        const TChildRun child =
            RunChild({QStringLiteral("mariadb"), QStringLiteral("--no-defaults"), QStringLiteral("--local-infile=1"),
                      QStringLiteral("--protocol=tcp"), QStringLiteral("--host=") + server.Host,
                      QStringLiteral("--port=%1").arg(SetupOf(mysql).Port(route)),
                      QStringLiteral("--user=") + server.User, QStringLiteral("--batch"), server.Database},
                     {FLoadScripts.at(&database), log, ChildTimeout()});
        const std::optional<double> serverAfter = serverClock.CpuSeconds();
        TMeasured measured;
        measured.PeakKiB = child.PeakKiB;
        if (!child.Succeeded) {
            measured.Failure = QStringLiteral("mariadb failed (see %1)").arg(log);
            return measured;
        }
        const qint64 rows = RemoteRows(server);
        // The client can end well although rows were skipped or merged, so the tables are counted
        // too. A different number fails the run, and its time is not used.
        if (rows != database.Rows)
            measured.Failure = QStringLiteral("MySQL holds %1 rows, %2 expected").arg(rows).arg(database.Rows);
        // The final false says the run was not cut by the limit: a load is never interrupted
        // there, and one that outlasts ChildTimeout has already been returned as a failure.
        measured.Result = {rows, child.WallSeconds, child.CpuSeconds,
                           serverBefore && serverAfter ? *serverAfter - *serverBefore : -1, false};
        return measured;
    }

    // Stops at the first failure, at the first run cut by the limit and after one counted run, so
    // a scenario can end with fewer results than FSettings.Runs. Results gathered before a failure
    // stay in the figures beside its text.
    void Measure(const TScenario &scenario, QTextStream &out)
    {
        TScenarioFigures &figures = *scenario.Figures;
        for (int run = 1; run <= FSettings.Runs; ++run) {
            const TMeasured measured = scenario.Run(run);
            out << QStringLiteral("%1 run %2/%3: ").arg(figures.Label).arg(run).arg(FSettings.Runs);
            if (!measured.Failure.isEmpty()) {
                out << "FAILED: " << measured.Failure << Qt::endl;
                figures.Failure = measured.Failure;
                return;
            }
            figures.Runs.append(measured.Result);
            figures.PeakKiB.append(measured.PeakKiB);
            // Instructions stays at -1 for a run that was only timed, so the list gets no entry
            // then.
            if (measured.Instructions >= 0)
                figures.Instructions.append(measured.Instructions);
            out << Grouped(measured.Result.Rows) << " rows in " << QString::number(measured.Result.Seconds, 'f', 2)
                << " s" << (measured.Result.Limited ? " (stopped at the limit)" : "");
            if (measured.Instructions >= 0)
                out << ", " << Grouped(measured.Instructions) << " instructions";
            out << Qt::endl;
            // A run cut by the limit says what there is to say; repeating it would only take as long again. A
            // count of instructions is the same from one run to the next within a fraction of a percent.
            if (measured.Result.Limited || measured.Instructions >= 0)
                return;
        }
    }

    TSettings FSettings;
    TRemoteAccess FServer;
    TBenchSetup FSetup;
    // Declared before FMySQLSetup, which is built from its Access and is therefore destroyed
    // first.
    std::optional<TBenchServer> FMySQL;
    std::unique_ptr<TBenchSetup> FMySQLSetup;
    TBenchFigures FFigures;
    // The three databases are filled by Prepare, the second and third only on demand. Scenarios
    // hold their addresses from before that, so they are assigned in place.
    TBenchDatabase FSmall;
    TBenchDatabase FBig;
    TBenchDatabase FTenth;
    // A variable only because Step takes the expected rows by address: the idle cycle has to find
    // no rows.
    qint64 FNoRows = 0;
    // The cycle with one change in each table has to report as many rows as there are tables.
    const qint64 FOneRowEach = BenchTableNames().size();
    QMap<QString, QString> FFolders;                        // by name
    std::map<const TBenchDatabase *, QString> FLoadScripts; // the LOAD DATA script of each database exported
    bool FToldNoValgrind = false;
    // Absolute, unlike the folder passed to the constructor, which may be relative to the current
    // directory.
    QString FWork;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const TSettings settings = ParseSettings(application);
    QTextStream out(stdout);

    // A port of 0 or less means that no server is configured. That ends with status 2, while an
    // error during the benchmark gives 1.
    const TRemoteAccess server = TTestServers::MySQL();
    if (server.Port <= 0) {
        QTextStream(stderr) << "tidewell-bench: no MySQL server: run bench/run, or set TIDEWELL_TEST_MYSQL_HOST, "
                               "_PORT, _DATABASE, _USER and _PASSWORD\n";
        return 2;
    }

    // Declared before the bench, so that it is destroyed after it: the folder is removed only when
    // nothing uses it any more. It stays null with --work, whose folder is kept.
    std::unique_ptr<QTemporaryDir> temporary;
    QString work = settings.Work;
    if (work.isEmpty()) {
        temporary = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tidewell-bench-XXXXXX"));
        work = temporary->path();
    }
    // Creates a folder named with --work that does not exist yet; for the temporary one it does
    // nothing.
    QDir().mkpath(work);
    // The children inherit these: the embedded database engine's lock files, the key of protected
    // passwords away from the user's own folder, the window drawn off screen, and the password of the
    // mariadb client.
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")) {
        // A value already in the environment is kept; only without one does the lock folder go
        // into the work folder.
        QDir().mkpath(work + QStringLiteral("/firebird-lock"));
        qputenv("FIREBIRD_LOCK", QFile::encodeName(work + QStringLiteral("/firebird-lock")));
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(work + QStringLiteral("/home")));
    QDir().mkpath(work + QStringLiteral("/runtime"));
    // The XDG rules require the runtime folder to be open to its owner alone, and Qt warns about
    // one with wider permissions.
    QFile::setPermissions(work + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(work + QStringLiteral("/runtime")));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Like the variables above, this must be set before the bench is made, since children take
    // their environment at the moment they are started.
    qputenv("MYSQL_PWD", server.Password.toUtf8());

    try {
        std::optional<TBenchServer> mysql;
        // An unset or empty variable leaves the optional empty, which drops the "-mysql"
        // scenarios. An error in reading the file is thrown inside the try and reported like any
        // other.
        if (const QString file = qEnvironmentVariable("TIDEWELL_BENCH_MYSQL_ENV"); !file.isEmpty())
            mysql = TBenchServer::FromEnvironmentFile(file);
        TBench bench(settings, work, server, std::move(mysql));
        bench.Run(out);
    } catch (const std::exception &error) {
        // Standard output is buffered here and the error goes to another stream, so the progress
        // is written out first to keep the two in order.
        out.flush();
        QTextStream(stderr) << "tidewell-bench: " << ErrorMessage(error) << "\n";
        return 1;
    }
    // A scenario that fails is recorded in the figures and does not throw, so this status says
    // that the benchmark ran to its end, not that each run succeeded.
    return 0;
}
