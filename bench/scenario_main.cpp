// tidewell-bench-scenario: one step of the benchmark, in a process of its own so that tidewell-bench
// measures its peak memory and CPU time alone.
//
//   tidewell-bench-scenario build --database <file> --clients <n> --changed <rows>
//   tidewell-bench-scenario export --app <folder/> --out <folder>
//   tidewell-bench-scenario resume --app <folder/>
//   tidewell-bench-scenario upload|restart|cycle-changed|cycle-one-each|cycle-idle|verify
//                           --app <folder/> --expect <rows> [--limit <s>]
//
// The timed steps end with the line that TScenarioResult describes.

#include "support/u_common.h"
#include "support/u_exceptions.h"
#include "u_bench_dates.h"
#include "u_bench_prepare.h"
#include "u_bench_scenarios.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLoggingCategory>
#include <QTextStream>
#include <functional>
#include <map>

namespace {

std::optional<TScenarioResult> Run(const QString &command, const QCommandLineParser &options)
{
    const auto text = [&](const char *name) { return options.value(QString::fromLatin1(name)); };
    const auto number = [&](const char *name) { return text(name).toLongLong(); };
    if (command == QLatin1String("build")) {
        BuildDatabase(text("database"), int(number("clients")), int(number("changed")));
        return std::nullopt;
    }
    if (command == QLatin1String("export")) {
        ExportForLoadData(text("app"), text("out"));
        return std::nullopt;
    }
    if (command == QLatin1String("resume")) {
        WriteFullResumeFiles(text("app"));
        return std::nullopt;
    }

    const TScenarioOptions scenario{text("app"), number("expect"), int(number("limit"))};
    const std::map<QString, std::function<TScenarioResult()>> scenarios = {
        {QStringLiteral("upload"), [&] { return RunFullUpload(scenario); }},
        {QStringLiteral("restart"), [&] { return RunRestart(scenario); }},
        {QStringLiteral("cycle-changed"),
         [&] { return RunCycle(scenario, TBenchDates::ChangedFrom, TBenchDates::ChangedTo); }},
        {QStringLiteral("cycle-one-each"),
         [&] { return RunCycle(scenario, TBenchDates::OneEachFrom, TBenchDates::OneEachTo); }},
        {QStringLiteral("cycle-idle"), [&] { return RunCycle(scenario, TBenchDates::IdleFrom, TBenchDates::IdleTo); }},
        {QStringLiteral("verify"), [&] { return RunVerify(scenario); }},
    };
    const auto found = scenarios.find(command);
    if (found == scenarios.end())
        throw Exception(QStringLiteral("unknown step \"%1\"").arg(command));
    return found->second();
}

} // namespace

int main(int argc, char *argv[])
{
    // The window runs as in the program, drawn off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // The off-screen platform has no notification area and says so each time the icon is added.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.core.qobject.connect.warning=false"));
    ForceDecimalPoint();

    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("step"),
                                 QStringLiteral("build, export, resume, upload, restart, "
                                                "cycle-changed, cycle-one-each, cycle-idle or verify"));
    for (const char *name : {"database", "clients", "changed", "app", "out", "expect", "limit"})
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value")));
    parser.process(application);

    QTextStream out(stdout);
    try {
        if (const std::optional<TScenarioResult> result = Run(parser.positionalArguments().value(0), parser))
            out << result->Format() << Qt::endl;
    } catch (const std::exception &error) {
        out << "FAILED " << ErrorMessage(error) << Qt::endl;
        return 1;
    }
    return 0;
}
