/*
 * Runs whole cycles of the engine against test servers and compares the log, the remote rows, the
 * lower bound kept in the history and the way the cycle ended. A test sets the lower bound in the
 * history and the upper one in FNow, which the clock override hands to the engine, then starts a
 * cycle by StartSynchro, the button or a direct TimerTimer. These calls return once the cycle is
 * over, so the checks follow at once. To act in the middle of a cycle, a test hooks OnLog and
 * waits for the first clients line.
 */
#include "u_clock.h"
#include "u_engine_fixture.h"
#include "u_test_helpers.h"
#include "u_test_servers.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <optional>

namespace {

// Must match the engine's line to the letter: LastCycle cuts the log at it, and counting it gives
// the number of cycles begun.
const QString CycleHeader = QStringLiteral("doSynchro -----------------------------------");
// The order in which a cycle sends the tables; the tests cut this list to tell the tables before a
// stop or failure from those after it.
const QStringList FileOrder = {"clients", "animaux", "poids", "events", "relances"};

// The lines of the last cycle, from its header on.
QStringList LastCycle(const TRecordingView &view)
{
    // The log holds all cycles of the fixture, hence the search from the end; without a header the
    // result is an empty list.
    const qsizetype at = view.Log.lastIndexOf(CycleHeader);
    return at < 0 ? QStringList() : view.Log.mid(at);
}

// How the last operation ended, as "outcome|first error line".
QString LastEnd(const TRecordingView &view)
{
    // The end of another kind of operation must not pass for that of a cycle.
    if (view.Ends.isEmpty() || view.Ends.last().Operation != TSyncOperation::Cycle)
        return QStringLiteral("no cycle end");
    // Indexed by the value of Outcome, so the names must stay in the order of the enumerators.
    static const char *const outcomes[] = {"Completed", "Failed", "Interrupted"};
    return QLatin1String(outcomes[int(view.Ends.last().Outcome)]) + QLatin1Char('|') + view.Ends.last().FirstError;
}

} // namespace

class TstSynchroCycle : public QObject
{
    Q_OBJECT

private:
    // Read anew at each call of the override, so a test moves the time by assigning it. It keeps
    // its value from one test to the next, which is why each test sets it before starting the
    // engine.
    TDateTime FNow;
    std::unique_ptr<TClockOverride> FClock;

private slots:
    void init()
    {
        FClock = std::make_unique<TClockOverride>([this] { return FNow; });
    }
    // Ends the override before the next init; otherwise the assignment there would build the new
    // one while the old one still stood.
    void cleanup() { FClock.reset(); }

    void cycleWithoutChangedRows()
    {
        if (!TTestServers::Available())
            return;
        TEngineFixture fixture;
        fixture.History->LastDateTimeSynchroFrom = At(2026, 11, 1);
        FNow = At(2026, 12, 15, 10, 0, 0);
        fixture.Engine->StartSynchro();

        // No row changed in this window, and the log speaks of the local database only: nothing is
        // said of the remote one.
        QCOMPARE(fixture.View.Log, QStringList({QString(42, '='), "Ordre : Démarrage synchronisation", CycleHeader,
                                                "    entre : 01/11/2026 00:00:00", "    et    : 15/12/2026 10:00:00",
                                                "doConnectDatabaseLocale: OK", "doDisconnectDatabaseLocale: OK"}));
        // The upper bound of a complete cycle becomes the lower bound of the next, in memory and
        // in the file.
        QCOMPARE(fixture.History->LastDateTimeSynchroFrom, FNow);
        QCOMPARE(ReadBytes(fixture.AppFolder + "history.ini"),
                 QByteArray("[Settings]\r\nLastDateTimeSynchroFrom=15/12/2026 10:00:00\r\n\r\n"));
        QCOMPARE(fixture.View.State(), TButtonsState::SynchroRunning);
        QVERIFY(fixture.Engine->Timer().isActive());
        QCOMPARE(fixture.Engine->Timer().interval(), 5 * 60000);
        QCOMPARE(LastEnd(fixture.View), QStringLiteral("Completed|"));
        QCOMPARE(fixture.View.Ends.last().At, FNow);
    }

    void windowBounds()
    {
        if (!TTestServers::Available())
            return;
        TEngineFixture fixture;
        // Rows 1 stand exactly on the lower bound, rows 2 exactly on the upper one, rows 4 have no stamp.
        fixture.History->LastDateTimeSynchroFrom = TPracticeFixedRows::DtEdit1;
        FNow = TPracticeFixedRows::DtEdit2;
        fixture.Engine->StartSynchro();
        // The lower bound is excluded and the upper one included, so of the rows standing on a
        // bound only rows 2 are sent.
        QStringList expected;
        for (const QString &table : FileOrder)
            expected.append("synchro " + table + " ID=2");
        QCOMPARE(Matching(LastCycle(fixture.View), "synchro "), expected);
        QCOMPARE(fixture.History->LastDateTimeSynchroFrom, TPracticeFixedRows::DtEdit2);

        // Rows changed after the upper bound go with the next cycle; rows on the old bound do not come back.
        FNow = At(2026, 6, 1);
        // Called directly, so that the second cycle need not wait five minutes. Its window opens
        // at DtEdit2, where rows 2 stand, and they are now the ones left out.
        fixture.Engine->TimerTimer();
        expected.clear();
        for (const QString &table : FileOrder)
            expected.append("synchro " + table + " ID=3");
        QCOMPARE(Matching(LastCycle(fixture.View), "synchro "), expected);
        // Row 1 was on the first lower bound and row 4 has no stamp, so neither ever reached the
        // remote table.
        QCOMPARE(fixture.Remote("select id from clients order by id"), QList<QStringList>({{"2"}, {"3"}}));
    }

    void failedTableStopsTheCycleAndTheWindowStays()
    {
        if (!TTestServers::Available())
            return;
        TEngineFixture fixture;
        const TDateTime from = At(2025, 1, 1);
        fixture.History->LastDateTimeSynchroFrom = from;
        FNow = At(2026, 6, 1);
        // Breaks the third table of the order, so that two tables succeed before it and two are
        // left to be skipped after it.
        TPracticeFixture::ExecuteRemote(fixture.RemoteAccess, "drop table poids");
        fixture.Engine->StartSynchro();

        const QStringList cycle = LastCycle(fixture.View);
        QCOMPARE(Matching(cycle, "synchro ").size(), 6); // clients and animaux, rows 1 to 3
        // A failing row does not end its table: all three rows are tried, each giving one error
        // line and one exception line.
        QCOMPARE(Matching(cycle, "error synchro poids ID=").size(), 3);
        QCOMPARE(Matching(cycle, "exception: ").size(), 3);
        QVERIFY(Matching(cycle, "exception: ").first().contains("poids"));
        QVERIFY(Matching(cycle, "synchro events").isEmpty());
        QVERIFY(Matching(cycle, "synchro relances").isEmpty());
        // Both connections are closed after a failure too, the remote one first.
        QCOMPARE(cycle.mid(cycle.size() - 2),
                 QStringList({"doDiconnectToDatabaseDistante: OK", "doDisconnectDatabaseLocale: OK"}));
        // The bound stays although clients and animaux were sent: moving it would lose the rows of
        // poids and of the tables after it.
        QCOMPARE(fixture.History->LastDateTimeSynchroFrom, from);
        QVERIFY(!QFile::exists(fixture.AppFolder + "history.ini"));
        QCOMPARE(LastEnd(fixture.View), "Failed|" + Matching(cycle, "error synchro poids ID=").first());

        // Repaired, the next cycle sends the whole window again.
        TPracticeFixture::CreateRemoteTables(fixture.RemoteAccess);
        fixture.Engine->TimerTimer();
        for (const QString &table : FileOrder)
            QCOMPARE(fixture.RemoteCount(table), 3);
        QCOMPARE(fixture.History->LastDateTimeSynchroFrom, FNow);
        QCOMPARE(LastEnd(fixture.View), QStringLiteral("Completed|"));
    }

    void stopBetweenCycles()
    {
        if (!TTestServers::Available())
            return;
        TEngineFixture fixture;
        fixture.History->LastDateTimeSynchroFrom = At(2026, 11, 1);
        FNow = At(2026, 12, 15, 10, 0, 0);
        fixture.Engine->btnStartStopSynchroClick();
        // Marks the end of the log so far, so that only the lines of the second click are
        // compared.
        const qsizetype before = fixture.View.Log.size();
        fixture.Engine->btnStartStopSynchroClick();

        QCOMPARE(fixture.View.Log.mid(before),
                 QStringList({"demande interruption synchro ----------------", "FIN : Démarrage synchronisation"}));
        // The first Rest dates from before the first click. The stop goes through
        // SynchroStopPending even when no cycle is running.
        QCOMPARE(fixture.View.States, QList<TButtonsState>({TButtonsState::Rest, TButtonsState::SynchroRunning,
                                                            TButtonsState::SynchroStopPending, TButtonsState::Rest}));
        QCOMPARE(fixture.View.RestCaption, QStringLiteral("Synchroniser#toutes les 5 minutes"));
        QVERIFY(!fixture.Engine->Running());
        QVERIFY(!fixture.Engine->Timer().isActive());
    }

    // Rows may be written one by one or several at a time: what is fixed is that the lines show what
    // was written, that the table being sent stops at once and every later table says "Break".
    void stopWhileRowsAreSent()
    {
        if (!TTestServers::Available())
            return;
        TEngineFixture fixture(5, TPracticeRows{5});
        const TDateTime from = At(2019, 1, 1);
        fixture.History->LastDateTimeSynchroFrom = from;
        FNow = At(2025, 1, 5); // generated rows only
        bool clicked = false;
        fixture.View.OnLog = [&](const QString &line) {
            if (!clicked && line.startsWith("synchro clients ID=")) {
                clicked = true;
                // Posted rather than called, so the click arrives when the engine next handles
                // events, as a user's would, and not from inside the log call. The flag keeps it
                // to one click, since a second would start the synchronisation again.
                QTimer::singleShot(0, fixture.Engine.get(), [&] { fixture.Engine->btnStartStopSynchroClick(); });
            }
        };
        fixture.Engine->btnStartStopSynchroClick();

        // The tables before the one being sent are complete; nothing after it was sent.
        const QStringList cycle = LastCycle(fixture.View);
        // Finds the table that was cut short: the first whose remote count differs from the local
        // count in the window. If clients were complete and animaux not, it would be 1.
        qsizetype stopped = 0;
        while (stopped < FileOrder.size() &&
               fixture.RemoteCount(FileOrder.at(stopped)) == fixture.LocalCount(FileOrder.at(stopped), from, FNow))
            ++stopped;
        // Had the stop come too late, all tables would be complete and the test would prove
        // nothing.
        QVERIFY(stopped < FileOrder.size());
        for (const QString &table : FileOrder.mid(stopped + 1))
            QCOMPARE(fixture.RemoteCount(table), 0);
        for (const QString &table : FileOrder)
            QCOMPARE(fixture.RemoteCount(table), Matching(cycle, "synchro " + table + " ID=").size());

        qsizetype at = cycle.indexOf("demande interruption synchro ----------------");
        QVERIFY(at > 0);
        // Past the end of the list value() gives an empty string, so the loop ends there without a
        // check of the index.
        while (cycle.value(at + 1).startsWith("synchro " + FileOrder.at(stopped) + " ID="))
            ++at; // rows read before the stop was seen, written as it is
        // The table cut short says "Break" as well: with stopped at 1, the lines are 5 - 1 = 4.
        QStringList expected(FileOrder.size() - stopped, QStringLiteral("Break"));
        expected << "doDiconnectToDatabaseDistante: OK"
                 << "doDisconnectDatabaseLocale: OK"
                 << "FIN : Démarrage synchronisation";
        QCOMPARE(cycle.mid(at + 1), expected);
        // The rows already sent lie in a window that was not finished, so the next cycle starts
        // from the same bound.
        QCOMPARE(fixture.History->LastDateTimeSynchroFrom, from);
        QCOMPARE(LastEnd(fixture.View), QStringLiteral("Interrupted|"));
        QCOMPARE(fixture.View.State(), TButtonsState::Rest);
        QVERIFY(!fixture.Engine->Busy());
        QVERIFY(!fixture.Engine->Running());
    }

    void tickInsideACycleStartsNothing()
    {
        if (!TTestServers::Available())
            return;
        TEngineFixture fixture(5, TPracticeRows{2});
        fixture.History->LastDateTimeSynchroFrom = At(2019, 1, 1);
        FNow = At(2025, 1, 5);
        bool ticked = false;
        fixture.View.OnLog = [&](const QString &line) {
            if (!ticked && line.startsWith("synchro clients ID=")) {
                ticked = true;
                // The tick is delivered while the cycle handles events; a second header in the log
                // would betray a cycle begun inside the first.
                QTimer::singleShot(0, fixture.Engine.get(), [&] { fixture.Engine->TimerTimer(); });
            }
        };
        fixture.Engine->StartSynchro();
        // Without this, a tick that never came would let the test pass.
        QVERIFY(ticked);
        QCOMPARE(fixture.View.Log.count(CycleHeader), 1);
        QCOMPARE(fixture.History->LastDateTimeSynchroFrom, FNow);
    }

    void startWithoutAUsableFrequency_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<int>("interval");
        QTest::newRow("0 does nothing") << 0 << false << 0;
        // 600,000,000 ms still fits an int, whose largest value is 2,147,483,647.
        QTest::newRow("10000 minutes") << 10000 << true << 10000 * 60000;
        // 100000 minutes are 6,000,000,000 ms, too many for an int, so the timer ticks once a
        // minute instead.
        QTest::newRow("beyond the timer: counted in minutes") << 100000 << true << 60000;
    }

    void startWithoutAUsableFrequency()
    {
        if (!TTestServers::Available())
            return;
        QFETCH(int, minutes);
        QFETCH(bool, starts);
        QFETCH(int, interval);
        TEngineFixture fixture(minutes);
        fixture.History->LastDateTimeSynchroFrom = At(2026, 11, 1);
        FNow = At(2026, 12, 15);
        fixture.Engine->btnStartStopSynchroClick();
        QCOMPARE(fixture.Engine->Running(), starts);
        QCOMPARE(fixture.Engine->Timer().isActive(), starts);
        if (starts)
            QCOMPARE(fixture.Engine->Timer().interval(), interval);
        else
            QVERIFY(fixture.View.Log.isEmpty());
    }

    void mysqlGoesAwayInTheMiddleOfACycle()
    {
        if (!TTestServers::Available())
            return;
        TEngineFixture fixture(5, TPracticeRows{4});
        const TDateTime from = At(2019, 1, 1);
        fixture.History->LastDateTimeSynchroFrom = from;
        FNow = At(2025, 1, 5);
        // Empty until the first clients line, which keeps the stop to one time. Its reset after
        // the cycle ends the stop, and the retry below needs the server back.
        std::optional<TStoppedServer> stopped;
        fixture.View.OnLog = [&](const QString &line) {
            if (!stopped && line.startsWith("synchro clients ID="))
                stopped.emplace(TStoppedServer::MySQL);
        };
        fixture.Engine->StartSynchro();
        stopped.reset();

        // The table that met the stopped server fails row by row; the tables after it are not scanned.
        const QStringList cycle = LastCycle(fixture.View);
        const QStringList errors = Matching(cycle, "error synchro ");
        QVERIFY(!errors.isEmpty());
        // The third word of the line: "error synchro poids ID=7" gives "poids". The name is read
        // from the log because the stop may be noticed in a later table than clients.
        const QString failed = errors.first().section(' ', 2, 2);
        QCOMPARE(Matching(cycle, "error synchro " + failed + " ID=").size(), errors.size());
        // Each row of the window is either sent or reported as failed, so none is passed over in
        // silence.
        QCOMPARE(Matching(cycle, "error synchro " + failed + " ID=").size() +
                     Matching(cycle, "synchro " + failed + " ID=").size(),
                 fixture.LocalCount(failed, from, FNow));
        for (const QString &error : errors)
            QVERIFY(cycle.at(cycle.indexOf(error) + 1).startsWith("exception: "));
        for (const QString &table : FileOrder.mid(FileOrder.indexOf(failed) + 1))
            QVERIFY(Matching(cycle, "synchro " + table).isEmpty());
        QCOMPARE(fixture.History->LastDateTimeSynchroFrom, from);

        // The optional is empty again, so with the hook in place the next clients line would stop
        // the server a second time.
        fixture.View.OnLog = nullptr;
        fixture.Engine->TimerTimer();
        QVERIFY(Matching(LastCycle(fixture.View), "error").isEmpty());
        QCOMPARE(fixture.History->LastDateTimeSynchroFrom, FNow);
        for (const QString &table : FileOrder)
            QCOMPARE(fixture.RemoteCount(table), fixture.LocalCount(table, from, FNow));
    }

    void historyThatCannotBeWrittenIsReported()
    {
        if (!TTestServers::Available())
            return;
        TEngineFixture fixture;
        // A folder of that name makes the writing of the file fail whatever the rights of the user
        // running the tests.
        QVERIFY(QDir(fixture.AppFolder).mkdir("history.ini"));
        fixture.History->LastDateTimeSynchroFrom = At(2026, 11, 1);
        FNow = At(2026, 12, 15);
        fixture.Engine->StartSynchro();
        const QStringList exceptions = Matching(LastCycle(fixture.View), "exception: ");
        QCOMPARE(exceptions.size(), 1);
        QVERIFY2(exceptions.first().contains("history.ini"), qPrintable(exceptions.first()));
        // The bound in memory moves on, so the running engine does not repeat the window; only the
        // file lags behind, and that alone makes the cycle end as failed.
        QCOMPARE(fixture.History->LastDateTimeSynchroFrom, FNow);
        QCOMPARE(LastEnd(fixture.View), "Failed|" + exceptions.first()); // the next start would send it all again
    }
};

QTEST_GUILESS_MAIN(TstSynchroCycle)
#include "tst_synchro_cycle.moc"
