#include "u_bench_scenarios.h"

#include "core/u_objet_TContext.h"
#include "core/u_objet_THistory.h"
#include "fixtures/u_practice_fixture.h"
#include "fixtures/u_test_servers.h"
#include "support/u_clock.h"
#include "support/u_common.h"
#include "support/u_exceptions.h"
#include "sync/u_sync_engine.h"
#include "u_bench_remote.h"
#include "u_bench_window.h"
#include "ui/u_comp_GradientButton.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sys/resource.h>

namespace {

// Wall and CPU time (every thread of the process, user and system) from its creation, and the CPU time of
// the MySQL server's process meanwhile, when it can be read.
class TStopwatch
{
public:
    TStopwatch() : FServer(TTestServers::MySQL()), FServerStart(FServer.CpuSeconds()), FCpuStart(CpuSeconds())
    {
        FWall.start();
    }

    TScenarioResult Result(qint64 rows, bool limited) const
    {
        const std::optional<double> server = FServer.CpuSeconds();
        return {rows, double(FWall.nsecsElapsed()) / 1e9, CpuSeconds() - FCpuStart,
                server && FServerStart ? *server - *FServerStart : -1, limited};
    }

private:
    static double CpuSeconds()
    {
        rusage usage{};
        // RUSAGE_SELF covers this process alone; the CPU time of the MySQL server or of a relay is
        // not in it.
        getrusage(RUSAGE_SELF, &usage);
        // For instance 3 s and 250,000 µs give 3.25.
        const auto seconds = [](const timeval &time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
        return seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }

    TServerClock FServer;
    std::optional<double> FServerStart;
    double FCpuStart;
    QElapsedTimer FWall;
};

// The program as its start-up builds it, over the folder, with its window shown.
class TProgram
{
public:
    explicit TProgram(const QString &appFolder)
        : Context(appFolder), History(appFolder), Window(Context, History, appFolder)
    {
        Window.show();
        // Waiting here keeps the first display of the window out of the measured time, since the
        // stopwatch starts after this constructor.
        if (!QTest::qWaitForWindowExposed(&Window))
            throw Exception(QStringLiteral("the main window was never shown"));
        DoEvents();
    }

    TSyncEngine &Engine() { return Window.Engine(); }

    // A run whose log reports an error is never measured.
    void CheckLog() const
    {
        if (!Window.Errors.isEmpty())
            throw Exception(QStringLiteral("the log reports: ") + Window.Errors.join(QStringLiteral(" | ")));
    }

    // The order of these three matters: Window is given references to Context and History, so it
    // must be built after them and destroyed before them.
    TContext Context;
    THistory History;
    TBenchWindow Window;
};

// Past the limit, the figures so far are taken and the operation is interrupted as a user would (its
// button clicked, or its menu item chosen again); the click is handled by the operation's own message
// processing. An operation still unwinding a while later (a restarted upload goes on to the end of the
// table it is in) is left there: its figures so far are reported and the process ends.
class TTimeLimit
{
public:
    // The program, the watch and the row counter are held by reference and read when a timer
    // fires, so they must outlive this object. The callbacks also hold its own address. The timers
    // need the operation to process events, or they fire late.
    TTimeLimit(const TProgram &program, int seconds, std::function<void()> interrupt, const TStopwatch &watch,
               const qint64 &rows)
    {
        // With no limit neither timer is started, FReached stays empty and Result() hands back the
        // figures it is given.
        if (seconds <= 0)
            return;
        FLimit.setSingleShot(true);
        QObject::connect(&FLimit, &QTimer::timeout, [this, interrupt = std::move(interrupt), &watch, &rows] {
            // The snapshot comes before the interruption, so the time and rows of the unwinding
            // are not counted. It also fills FReached before the grace timer can start, which
            // LeaveWithFiguresSoFar relies on.
            FReached = watch.Result(rows, true);
            interrupt();
            FGrace.start(GraceSeconds * 1000);
        });
        FGrace.setSingleShot(true);
        QObject::connect(&FGrace, &QTimer::timeout, [this, &program] { LeaveWithFiguresSoFar(program); });
        FLimit.start(seconds * 1000);
    }

    // The figures at the limit when it was reached, else those given.
    TScenarioResult Result(const TScenarioResult &atTheEnd)
    {
        // Both timers stop as soon as the operation has returned; otherwise a grace period still
        // running could end the process in the middle of the checks that follow.
        FLimit.stop();
        FGrace.stop();
        return FReached.value_or(atTheEnd);
    }

private:
    static constexpr int GraceSeconds = 15;

    // Runs from a timer while the operation is still on the stack, so it cannot return to the
    // caller and the caller's row checks do not take place; only the log is checked. _Exit ends
    // the process without unwinding or running destructors.
    [[noreturn]] void LeaveWithFiguresSoFar(const TProgram &program)
    {
        QTextStream out(stdout);
        try {
            program.CheckLog();
            // Qt::endl flushes the line, which _Exit would not do.
            out << FReached->Format() << Qt::endl;
        } catch (const std::exception &error) {
            out << "FAILED " << ErrorMessage(error) << Qt::endl;
            std::_Exit(1);
        }
        std::_Exit(0);
    }

    QTimer FLimit;
    QTimer FGrace;
    std::optional<TScenarioResult> FReached;
};

// Keeps the bare pointer, so the button must still exist when the limit fires.
// QAbstractButton::click() does nothing on a disabled button.
std::function<void()> Clicking(QAbstractButton *button)
{
    return [button] { button->click(); };
}

// On the server itself, whichever way the program reaches it.
qint64 ServerRows(const QString &condition = QString())
{
    return RemoteRows(TTestServers::MySQL(), condition);
}

// The quotes are part of the result, which goes into a condition as it is.
QString SqlDateTime(const TDateTime &value)
{
    return QStringLiteral("'%1 %2'").arg(value.Date().toString(Qt::ISODate), FormatTimeFr(value));
}

void Expect(bool holds, const QString &what)
{
    if (!holds)
        throw Exception(what);
}

// A resume file left from an earlier run would make the upload skip the IDs it lists, and fewer
// rows than expected would be sent.
void RemoveResumeFiles(const QString &appFolder)
{
    const QDir folder(appFolder);
    for (const QString &name : folder.entryList({QStringLiteral("ID_deja_fait_*.tmp")}, QDir::Files))
        QFile::remove(folder.filePath(name));
}

// One full upload, timed up to the limit, counting the rows by `counted`; its log must be clean and
// reach its end line.
TScenarioResult TimeFullUpload(TProgram &program, const TScenarioOptions &options, const qint64 &counted)
{
    // Declared before the limit, which refers to it, and so destroyed after it.
    const TStopwatch watch;
    TTimeLimit limit(program, options.LimitSeconds, Clicking(program.Window.btnUploadAll), watch, counted);
    program.Engine().btnUploadAllClick();
    // The watch is read as an argument, before Result() runs, so the figures end where the upload
    // returned. They are used only if the limit was not reached.
    const TScenarioResult result = limit.Result(watch.Result(counted, false));
    program.CheckLog();
    // An interrupted upload that unwinds within the grace period has to reach its end line too.
    Expect(program.Window.Finished, QStringLiteral("the full upload did not reach its end line"));
    return result;
}

} // namespace

TScenarioResult RunFullUpload(const TScenarioOptions &options)
{
    RemoveResumeFiles(options.AppFolder);
    TPracticeFixture::CreateRemoteTables(TTestServers::MySQL());
    TProgram program(options.AppFolder);

    const TScenarioResult result = TimeFullUpload(program, options, program.Window.Sent);
    const qint64 remote = ServerRows();
    // Holds for a limited run as well: whatever was sent before the stop must be in the tables.
    // Only the comparison with the expected total is waived then.
    Expect(remote == program.Window.Sent,
           QStringLiteral("MySQL holds %1 rows, the log reports %2 sent").arg(remote).arg(program.Window.Sent));
    Expect(result.Limited || remote == options.Expected,
           QStringLiteral("MySQL holds %1 rows, %2 expected").arg(remote).arg(options.Expected));
    return result;
}

TScenarioResult RunRestart(const TScenarioOptions &options)
{
    const qint64 remoteBefore = ServerRows();
    TProgram program(options.AppFolder);

    // Counts skipped rows instead of sent ones, since a restart over complete resume files sends
    // none.
    const TScenarioResult result = TimeFullUpload(program, options, program.Window.Skipped);
    Expect(program.Window.Sent == 0 && program.Window.RemoteConnections == 0,
           QStringLiteral("a restart over complete resume files connected to MySQL or sent rows"));
    Expect(
        result.Limited || program.Window.Skipped == options.Expected,
        QStringLiteral("%1 rows reported already sent, %2 expected").arg(program.Window.Skipped).arg(options.Expected));
    Expect(ServerRows() == remoteBefore, QStringLiteral("the MySQL tables changed during a restart"));
    return result;
}

TScenarioResult RunCycle(const TScenarioOptions &options, const TDateTime &from, const TDateTime &to)
{
    const QString inWindow = QStringLiteral("dt_edit > %1 and dt_edit <= %2").arg(SqlDateTime(from), SqlDateTime(to));
    for (const QString &table : BenchTableNames())
        TPracticeFixture::ExecuteRemote(TTestServers::MySQL(),
                                        QStringLiteral("update %1 set dt_edit = null where %2").arg(table, inWindow));

    // The window starts where the folder's history says, as after a real cycle: a history left by another
    // scenario with a later clock would be taken for one from the future, and the program would then run a
    // verification of every row inside the timed cycle.
    THistory stored(options.AppFolder);
    stored.LastDateTimeSynchroFrom = from;
    stored.Save();

    // The cycle takes "now" as the end of its window.
    const TClockOverride clock([to] { return to; });
    TProgram program(options.AppFolder);

    const TStopwatch watch;
    TTimeLimit limit(program, options.LimitSeconds, Clicking(program.Window.btnStartStopSynchro), watch,
                     program.Window.Sent);
    program.Engine().StartSynchro();
    const TScenarioResult result = limit.Result(watch.Result(program.Window.Sent, false));
    if (program.Engine().State() == TSyncState::Cycle)
        program.Engine().btnStartStopSynchroClick();

    program.CheckLog();
    const qint64 remote = ServerRows(inWindow);
    Expect(remote == program.Window.Sent, QStringLiteral("MySQL holds %1 rows of the window, the log reports %2 sent")
                                              .arg(remote)
                                              .arg(program.Window.Sent));
    if (!result.Limited) {
        Expect(remote == options.Expected,
               QStringLiteral("MySQL holds %1 rows of the window, %2 expected").arg(remote).arg(options.Expected));
        Expect(program.History.LastDateTimeSynchroFrom == to, QStringLiteral("the cycle did not complete its window"));
        Expect(options.Expected > 0 || program.Window.RemoteConnections == 0,
               QStringLiteral("a cycle without changed rows connected to MySQL"));
    }
    return result;
}

TScenarioResult RunVerify(const TScenarioOptions &options)
{
    // The number made stale is kept because it is exactly what the verification must send: 100,000
    // rows with evenly spread IDs give about 1,000.
    const qint64 stale = MakeRemoteRowsStale(TTestServers::MySQL(), options.AppFolder, StaleOneIn);
    const qint64 remoteBefore = ServerRows();
    TProgram program(options.AppFolder);

    const TStopwatch watch;
    // The interruption is the same call as the one that starts the verification, made a second
    // time while the first is still running.
    TTimeLimit limit(
        program, options.LimitSeconds, [&program] { program.Engine().VerifyBaseMySQLClick(); }, watch,
        program.Window.Verified);
    program.Engine().VerifyBaseMySQLClick();
    const TScenarioResult result = limit.Result(watch.Result(program.Window.Verified, false));

    program.CheckLog();
    Expect(program.Window.Finished, QStringLiteral("the verification did not reach its end line"));
    // An unchanged count, together with the number sent, shows that stale rows were updated in
    // place, with no net insertion or deletion.
    Expect(ServerRows() == remoteBefore, QStringLiteral("the number of MySQL rows changed during the verification"));
    if (!result.Limited) {
        Expect(
            program.Window.Verified == options.Expected,
            QStringLiteral("%1 local rows verified, %2 expected").arg(program.Window.Verified).arg(options.Expected));
        Expect(program.Window.Sent == stale,
               QStringLiteral("%1 rows sent, %2 were stale").arg(program.Window.Sent).arg(stale));
    }
    return result;
}
