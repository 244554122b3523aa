#include "fixtures/u_engine_fixture.h"
#include "fixtures/u_engine_probe.h"
#include "fixtures/u_test_helpers.h"
#include "fixtures/u_test_servers.h"
#include "support/u_clock.h"
#include "support/u_file_write.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <optional>

namespace {

const QString CycleHeader = QStringLiteral("doSynchro -----------------------------------");
const QStringList FileOrder = {"clients", "animaux", "poids", "events", "relances"};

// The lines of the last cycle, from its header on.
QStringList LastCycle(const TRecordingView &view)
{
    const qsizetype at = view.Log.lastIndexOf(CycleHeader);
    return at < 0 ? QStringList() : view.Log.mid(at);
}

// How the last operation ended, as "outcome|first error line".
QString LastEnd(const TRecordingView &view)
{
    if (view.Ends.isEmpty() || view.Ends.last().Operation != TSyncOperation::Cycle)
        return QStringLiteral("no cycle end");
    static const char *const outcomes[] = {"Completed", "Failed", "Interrupted"};
    return QLatin1String(outcomes[int(view.Ends.last().Outcome)]) + QLatin1Char('|') + view.Ends.last().FirstError;
}

} // namespace

class TstSynchroCycle : public QObject
{
    Q_OBJECT

private:
    TDateTime FNow;
    qint64 FSteadyMs = 0;
    std::unique_ptr<TClockOverride> FClock;
    std::unique_ptr<TSteadyClockOverride> FSteadyClock;

private slots:
    // Every case needs the test servers: one check for all of them.
    void initTestCase()
    {
        if (!TTestServers::Available())
            return;
    }

    void init()
    {
        FClock = std::make_unique<TClockOverride>([this] { return FNow; });
        FSteadyMs = 1000000;
        FSteadyClock = std::make_unique<TSteadyClockOverride>([this] { return FSteadyMs; });
    }
    void cleanup()
    {
        FSteadyClock.reset();
        FClock.reset();
    }

    void cycleWithoutChangedRows()
    {
        TEngineFixture fixture;
        fixture.History->LastDateTimeSynchroFrom = At(2026, 11, 1);
        FNow = At(2026, 12, 15, 10, 0, 0);
        fixture.Engine->StartSynchro();

        QCOMPARE(fixture.View.Log, QStringList({QString(42, '='), "Ordre : Démarrage synchronisation", CycleHeader,
                                                "    entre : 01/11/2026 00:00:00", "    et    : 15/12/2026 10:00:00",
                                                "doConnectDatabaseLocale: OK", "doDisconnectDatabaseLocale: OK"}));
        QCOMPARE(fixture.History->LastDateTimeSynchroFrom, FNow);
        QCOMPARE(ReadBytes(fixture.AppFolder + "history.ini"),
                 QByteArray("[Settings]\r\nLastDateTimeSynchroFrom=15/12/2026 10:00:00\r\n\r\n"));
        QCOMPARE(fixture.View.State(), TSyncState::Cycle);
        QVERIFY(TSyncEngineProbe::Timer(*fixture.Engine).isActive());
        QCOMPARE(TSyncEngineProbe::Timer(*fixture.Engine).interval(), 5 * 60000);
        QCOMPARE(LastEnd(fixture.View), QStringLiteral("Completed|"));
        QCOMPARE(fixture.View.Ends.last().At, FNow);
    }

    void windowBounds()
    {
        TEngineFixture fixture;
        // Rows 1 stand exactly on the lower bound, rows 2 exactly on the upper one, rows 4 have no stamp.
        fixture.History->LastDateTimeSynchroFrom = TPracticeFixedRows::DtEdit1;
        FNow = TPracticeFixedRows::DtEdit2;
        fixture.Engine->StartSynchro();
        QStringList expected;
        for (const QString &table : FileOrder)
            expected.append("synchro " + table + " ID=2");
        QCOMPARE(Matching(LastCycle(fixture.View), "synchro "), expected);
        QCOMPARE(fixture.History->LastDateTimeSynchroFrom, TPracticeFixedRows::DtEdit2);

        // Rows changed after the upper bound go with the next cycle; rows on the old bound do not come back.
        FNow = At(2026, 6, 1);
        fixture.Engine->TimerTimer();
        expected.clear();
        for (const QString &table : FileOrder)
            expected.append("synchro " + table + " ID=3");
        QCOMPARE(Matching(LastCycle(fixture.View), "synchro "), expected);
        QCOMPARE(fixture.Remote("select id from clients order by id"), QList<QStringList>({{"2"}, {"3"}}));
    }

    // The wall clock goes back between two cycles, in the zone of the tests (Europe/Paris). A row edited
    // after it went back may carry a DT_EDIT below the end of the last window: it must be sent all the
    // same; a row edited before it went back is sent once the clock reaches its DT_EDIT again.
    void wallClockGoingBack_data()
    {
        QTest::addColumn<bool>("restart");      // the end of the last window comes from history.ini
        QTest::addColumn<TDateTime>("lastEnd"); // the end of the last complete window
        QTest::addColumn<TDateTime>("editedBefore");
        QTest::addColumn<int>("minutes"); // really elapsed until the next cycle
        QTest::addColumn<TDateTime>("editedAfter");
        QTest::addColumn<TDateTime>("now");
        QTest::addColumn<TDateTime>("from"); // the lower bound that next cycle uses
        // 02:55 summer time; the clock shows 03:00, then 02:00 again; 02:10 and 02:15 winter time.
        QTest::newRow("autumn change") << false << At(2026, 10, 25, 2, 55) << At(2026, 10, 25, 2, 58) << 20
                                       << At(2026, 10, 25, 2, 10) << At(2026, 10, 25, 2, 15) << At(2026, 10, 25, 1, 55);
        QTest::newRow("autumn change, then a restart")
            << true << At(2026, 10, 25, 2, 55) << At(2026, 10, 25, 2, 58) << 20 << At(2026, 10, 25, 2, 10)
            << At(2026, 10, 25, 2, 15) << At(2026, 10, 25, 1, 55);
        // Set back by ten minutes at 10:02; only the steady clock knows it.
        QTest::newRow("correction") << false << At(2026, 1, 10, 10, 0) << At(2026, 1, 10, 10, 1) << 5
                                    << At(2026, 1, 10, 9, 53) << At(2026, 1, 10, 9, 55) << At(2026, 1, 10, 9, 50);
        // Forward: the window starts where the last one ended.
        QTest::newRow("spring change") << false << At(2026, 3, 29, 1, 50) << At(2026, 3, 29, 1, 55) << 15
                                       << At(2026, 3, 29, 3, 2) << At(2026, 3, 29, 3, 5) << At(2026, 3, 29, 1, 50);
    }

    void wallClockGoingBack()
    {
        QFETCH(bool, restart);
        QFETCH(TDateTime, lastEnd);
        QFETCH(TDateTime, editedBefore);
        QFETCH(int, minutes);
        QFETCH(TDateTime, editedAfter);
        QFETCH(TDateTime, now);
        QFETCH(TDateTime, from);
        TEngineFixture fixture;
        fixture.ExecuteLocal("delete from events where ID = 5"); // it fails, and stands in the hour shown twice
        if (restart) {
            fixture.History->LastDateTimeSynchroFrom = lastEnd; // as history.ini gives it
        } else {
            fixture.History->LastDateTimeSynchroFrom =
                TDateTime::FromTicks(lastEnd.Ticks() - 600 * TDateTime::TicksPerSecond);
            FNow = lastEnd;
            fixture.Engine->StartSynchro();
            QCOMPARE(fixture.History->LastDateTimeSynchroFrom, lastEnd);
        }
        fixture.ExecuteLocal("insert into clients (ID, NOM, DT_EDIT) values (101, 'Avant', ?)",
                             {QVariant::fromValue(editedBefore)});
        fixture.ExecuteLocal("insert into clients (ID, NOM, DT_EDIT) values (102, 'Après', ?)",
                             {QVariant::fromValue(editedAfter)});

        FSteadyMs += minutes * 60000;
        FNow = now;
        if (restart)
            fixture.Engine->StartSynchro();
        else
            fixture.Engine->TimerTimer();
        QStringList cycle = LastCycle(fixture.View);
        QCOMPARE(cycle.mid(1, 2),
                 QStringList({"    entre : " + FormatDateTimeFr(from), "    et    : " + FormatDateTimeFr(now)}));
        QVERIFY2(cycle.contains("synchro clients ID=102"), qPrintable(cycle.join('\n')));
        QCOMPARE(fixture.History->LastDateTimeSynchroFrom, now);

        // An hour later every row is in MySQL.
        FSteadyMs += 60 * 60000;
        FNow = TDateTime::FromTicks(now.Ticks() + 3600 * TDateTime::TicksPerSecond);
        fixture.Engine->TimerTimer();
        QCOMPARE(fixture.Remote("select id from clients where id > 100 order by id"),
                 QList<QStringList>({{"101"}, {"102"}}));
    }

    // A table that MySQL lacks fails before any of its rows is sent, with one line as the session opens,
    // and keeps its window; the tables after it go on: once it is repaired, the next cycle sends that
    // table's window again and moves it.
    void failedTableKeepsItsWindowAndTheOthersGoOn()
    {
        TEngineFixture fixture;
        const TDateTime from = At(2025, 1, 1);
        fixture.History->LastDateTimeSynchroFrom = from;
        FNow = At(2026, 6, 1);
        TPracticeFixture::ExecuteRemote(fixture.RemoteAccess, "drop table poids");
        fixture.Engine->StartSynchro();

        const QStringList cycle = LastCycle(fixture.View);
        QCOMPARE(Matching(cycle, "synchro ").size(), 12); // rows 1 to 3 of every other table
        QCOMPARE(Matching(cycle, "synchro poids "), QStringList());
        const QStringList missing = {"poids : la table MySQL poids n'existe pas"};
        QCOMPARE(Matching(cycle, "poids : "), missing);
        QCOMPARE(Matching(cycle, "exception: "), QStringList());
        QCOMPARE(Matching(cycle, "synchro relances ").size(), 3);
        QCOMPARE(cycle.mid(cycle.size() - 2),
                 QStringList({"doDiconnectToDatabaseDistante: OK", "doDisconnectDatabaseLocale: OK"}));
        QCOMPARE(fixture.History->LastDateTimeSynchroFrom, from);
        QCOMPARE(fixture.History->TableEnd("poids"), from);
        QCOMPARE(fixture.History->TableEnd("relances"), FNow);
        QVERIFY(fixture.History->RefusedRows("poids").isEmpty());
        QCOMPARE(
            ReadBytes(fixture.AppFolder + "history.ini"),
            QByteArray("[Settings]\r\nLastDateTimeSynchroFrom=01/01/2025\r\n"
                       "LastDateTimeSynchroFrom_clients=01/06/2026\r\nLastDateTimeSynchroFrom_animaux=01/06/2026\r\n"
                       "LastDateTimeSynchroFrom_events=01/06/2026\r\nLastDateTimeSynchroFrom_relances=01/06/2026\r\n"
                       "\r\n"));
        QCOMPARE(LastEnd(fixture.View), "Failed|" + missing.first());

        // Repaired, the next cycle sends poids' window again, and nothing of the others.
        TPracticeFixture::CreateRemoteTables(fixture.RemoteAccess);
        FNow = At(2026, 6, 2);
        fixture.Engine->TimerTimer();
        QCOMPARE(Matching(LastCycle(fixture.View), "synchro "),
                 QStringList({"synchro poids ID=1", "synchro poids ID=2", "synchro poids ID=3"}));
        QCOMPARE(fixture.RemoteCount("poids"), 3);
        QCOMPARE(fixture.History->LastDateTimeSynchroFrom, FNow);
        QCOMPARE(ReadBytes(fixture.AppFolder + "history.ini"),
                 QByteArray("[Settings]\r\nLastDateTimeSynchroFrom=02/06/2026\r\n\r\n"));
        QCOMPARE(LastEnd(fixture.View), QStringLiteral("Completed|"));
    }

    // A mapped column of a type the program cannot read, an array: its table fails with a line that names
    // it, its table and its type, and nothing of it is sent; the window stays.
    void columnThatCannotBeReadFailsItsTable()
    {
        TEngineFixture fixture;
        fixture.ExecuteLocal("alter table animaux add VACCINS INTEGER[3]");
        fixture.SetConfig("Table_animaux", "MySQL_8", "vaccins");
        fixture.SetConfig("Table_animaux", "CN_8", "VACCINS");
        fixture.SetConfig("Table_animaux", "Type_8", "2");
        fixture.SetConfig("Table_animaux", "FieldCount", "8");
        const TDateTime from = At(2025, 1, 1);
        fixture.History->LastDateTimeSynchroFrom = from;
        FNow = At(2026, 6, 1);
        fixture.Engine->StartSynchro();

        const QStringList cycle = LastCycle(fixture.View);
        QCOMPARE(Matching(cycle, "exception: "), QStringList());
        QCOMPARE(Matching(cycle, "animaux : "),
                 QStringList({"animaux : la colonne CliniNova VACCINS (CN_8) est de type ARRAY, que ce programme ne "
                              "sait pas lire"}));
        QCOMPARE(fixture.RemoteCount("animaux"), 0);
        QCOMPARE(fixture.History->LastDateTimeSynchroFrom, from);
        QVERIFY(fixture.View.UnexpectedErrors.isEmpty());
    }

    // Periodic synchronisation that completes no cycle for longer than three times its frequency (15
    // minutes at least) is shown stuck once, with the end of the last complete window, until a cycle
    // completes.
    void stallIsShownOnceUntilACycleCompletes()
    {
        TEngineFixture fixture; // every 5 minutes: stuck past 15
        const TDateTime last = At(2026, 12, 15, 9, 0);
        fixture.History->LastDateTimeSynchroFrom = last;
        fixture.ExecuteLocal("update clients set DT_EDIT = ? where ID = 1",
                             {QVariant::fromValue(At(2026, 12, 15, 9, 30))});
        TPracticeFixture::ExecuteRemote(fixture.RemoteAccess, "rename table clients to clients_away");
        QList<int> stallsAt;
        for (int minutes = 0; minutes <= 30; minutes += 5) {
            FNow = At(2026, 12, 15, 10, minutes);
            if (minutes == 25)
                TPracticeFixture::ExecuteRemote(fixture.RemoteAccess, "rename table clients_away to clients");
            const qsizetype before = fixture.View.Stalls.size();
            if (minutes == 0)
                fixture.Engine->StartSynchro();
            else
                fixture.Engine->TimerTimer();
            if (fixture.View.Stalls.size() > before)
                stallsAt.append(minutes);
        }
        fixture.Engine->btnStartStopSynchroClick();
        // Failed at 10:00 to 10:20, stuck from 10:20 (more than 15 minutes after the start at 10:00), and
        // over with the cycle of 10:25.
        QCOMPARE(stallsAt, QList<int>({20, 25}));
        QCOMPARE(fixture.View.Stalls, (QList<std::optional<TDateTime>>{last, std::nullopt}));
    }

    void stopBetweenCycles()
    {
        TEngineFixture fixture;
        fixture.History->LastDateTimeSynchroFrom = At(2026, 11, 1);
        FNow = At(2026, 12, 15, 10, 0, 0);
        fixture.Engine->btnStartStopSynchroClick();
        const qsizetype before = fixture.View.Log.size();
        fixture.Engine->btnStartStopSynchroClick();

        QCOMPARE(fixture.View.Log.mid(before),
                 QStringList({"demande interruption synchro ----------------", "FIN : Démarrage synchronisation"}));
        QCOMPARE(fixture.View.States,
                 QList<TSyncState>({TSyncState::Idle, TSyncState::Cycle, TSyncState::StopPending, TSyncState::Idle}));
        QCOMPARE(fixture.View.Frequency, 5);
        QVERIFY(!TSyncEngineProbe::PeriodicOn(*fixture.Engine));
        QVERIFY(!TSyncEngineProbe::Timer(*fixture.Engine).isActive());
    }

    // A stop clicked while rows of clients are read: the rows read before the click are written and
    // logged before its line, then come one "Break", the session lines and the end line, and nothing else.
    void stopWhileRowsAreSent()
    {
        TEngineFixture fixture(5, TPracticeRows{5});
        const TDateTime from = At(2019, 1, 1);
        fixture.History->LastDateTimeSynchroFrom = from;
        FNow = At(2025, 1, 5); // generated rows only
        // The row loop passes the event loop before each row: the click posted at its third pass is
        // handled at the fourth, once three rows are read.
        int passes = -1;
        fixture.View.OnLog = [&](const QString &line) {
            if (line == "doConnectToDatabaseDistante: OK")
                passes = 0;
        };
        const TTickCountOverride ticks([&] {
            if (passes >= 0 && ++passes == 3)
                QTimer::singleShot(0, fixture.Engine.get(), [&] { fixture.Engine->btnStartStopSynchroClick(); });
            return quint32(0);
        });
        fixture.Engine->btnStartStopSynchroClick();

        const QStringList cycle = LastCycle(fixture.View);
        // The session's lines, the first of the run telling its encryption, then the rows.
        const qsizetype opened = cycle.indexOf(EncryptedSessionLine());
        QVERIFY(opened > 0);
        const QStringList sent = cycle.mid(opened + 1, 3);
        QCOMPARE(Matching(sent, "synchro clients ID=").size(), 3);
        QStringList expected = sent;
        expected << "demande interruption synchro ----------------"
                 << "Break";
        expected << "doDiconnectToDatabaseDistante: OK"
                 << "doDisconnectDatabaseLocale: OK"
                 << "FIN : Démarrage synchronisation";
        QCOMPARE(cycle.mid(opened + 1), expected);

        QStringList remote;
        for (const QStringList &row : fixture.Remote("select id from clients"))
            remote.append("synchro clients ID=" + row.value(0));
        remote.sort();
        QStringList logged = sent;
        logged.sort();
        QCOMPARE(remote, logged);
        for (const QString &table : FileOrder.mid(1))
            QCOMPARE(fixture.RemoteCount(table), 0);
        QCOMPARE(fixture.History->LastDateTimeSynchroFrom, from);
        QCOMPARE(LastEnd(fixture.View), QStringLiteral("Interrupted|"));
        QCOMPARE(fixture.View.State(), TSyncState::Idle);
        QVERIFY(!TSyncEngineProbe::Busy(*fixture.Engine));
        QVERIFY(!TSyncEngineProbe::PeriodicOn(*fixture.Engine));
    }

    void tickInsideACycleStartsNothing()
    {
        TEngineFixture fixture(5, TPracticeRows{2});
        fixture.History->LastDateTimeSynchroFrom = At(2019, 1, 1);
        FNow = At(2025, 1, 5);
        bool ticked = false;
        fixture.View.OnLog = [&](const QString &line) {
            if (!ticked && line.startsWith("synchro clients ID=")) {
                ticked = true;
                QTimer::singleShot(0, fixture.Engine.get(), [&] { fixture.Engine->TimerTimer(); });
            }
        };
        fixture.Engine->StartSynchro();
        QVERIFY(ticked);
        QCOMPARE(fixture.View.Log.count(CycleHeader), 1);
        QCOMPARE(fixture.History->LastDateTimeSynchroFrom, FNow);
    }

    // An error that no handler of the cycle expects (here one the view raises while it logs a line) leaves
    // the cycle: the busy counter comes down with it, so that the next tick runs a whole cycle.
    void errorEscapingACycleLeavesTheNextTickToRun_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("before the sessions open") << QStringLiteral("    et    : 01/06/2026 00:00:00");
        QTest::newRow("with both sessions open") << QStringLiteral("doConnectToDatabaseDistante: OK");
    }

    void errorEscapingACycleLeavesTheNextTickToRun()
    {
        QFETCH(QString, line);
        struct TViewFailure
        {
        };
        TEngineFixture fixture;
        fixture.History->LastDateTimeSynchroFrom = At(2025, 1, 1);
        FNow = At(2026, 6, 1);
        bool thrown = false;
        fixture.View.OnLog = [&](const QString &logged) {
            if (!thrown && logged == line) {
                thrown = true;
                throw TViewFailure();
            }
        };
        bool escaped = false;
        try {
            fixture.Engine->StartSynchro();
        } catch (const TViewFailure &) {
            escaped = true;
        }
        QVERIFY(escaped);
        QVERIFY(!TSyncEngineProbe::Busy(*fixture.Engine));
        QVERIFY(TSyncEngineProbe::PeriodicOn(*fixture.Engine));

        fixture.Engine->TimerTimer();
        const QStringList cycle = LastCycle(fixture.View);
        QCOMPARE(Matching(cycle, "synchro ").size(), 15);
        QCOMPARE(cycle.last(), QStringLiteral("doDisconnectDatabaseLocale: OK"));
        QCOMPARE(LastEnd(fixture.View), QStringLiteral("Completed|"));
        QCOMPARE(fixture.History->LastDateTimeSynchroFrom, FNow);
        for (const QString &table : FileOrder)
            QCOMPARE(fixture.RemoteCount(table), 3);
    }

    void startWithoutAUsableFrequency_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<int>("interval");
        QTest::newRow("0 does nothing") << 0 << false << 0;
        QTest::newRow("10000 minutes") << 10000 << true << 10000 * 60000;
        QTest::newRow("beyond the timer: counted in minutes") << 100000 << true << 60000;
    }

    void startWithoutAUsableFrequency()
    {
        QFETCH(int, minutes);
        QFETCH(bool, starts);
        QFETCH(int, interval);
        TEngineFixture fixture(minutes);
        fixture.History->LastDateTimeSynchroFrom = At(2026, 11, 1);
        FNow = At(2026, 12, 15);
        fixture.Engine->btnStartStopSynchroClick();
        QCOMPARE(TSyncEngineProbe::PeriodicOn(*fixture.Engine), starts);
        QCOMPARE(TSyncEngineProbe::Timer(*fixture.Engine).isActive(), starts);
        if (starts)
            QCOMPARE(TSyncEngineProbe::Timer(*fixture.Engine).interval(), interval);
        else
            QVERIFY(fixture.View.Log.isEmpty());
    }

    // The session lost in the middle of a table: the row in flight tells the cause, once; nothing more is
    // sent, and that table and those after it keep their windows, which the next cycle sends whole.
    void mysqlGoesAwayInTheMiddleOfACycle()
    {
        TEngineFixture fixture(5, TPracticeRows{4});
        const TDateTime from = At(2019, 1, 1);
        fixture.History->LastDateTimeSynchroFrom = from;
        FNow = At(2025, 1, 5);
        std::optional<TStoppedServer> stopped;
        fixture.View.OnLog = [&](const QString &line) {
            if (!stopped && line.startsWith("synchro clients ID="))
                stopped.emplace(TStoppedServer::MySQL);
        };
        fixture.Engine->StartSynchro();
        stopped.reset();

        const QStringList cycle = LastCycle(fixture.View);
        const QStringList errors = Matching(cycle, "error synchro ");
        QCOMPARE(errors.size(), 1);
        const QString failed = errors.first().section(' ', 2, 2);
        QVERIFY(cycle.at(cycle.indexOf(errors.first()) + 1).startsWith("exception: "));
        QCOMPARE(Matching(cycle, "exception: ").size(), 1);
        for (const QString &table : FileOrder.mid(FileOrder.indexOf(failed) + 1))
            QVERIFY(Matching(cycle, "synchro " + table).isEmpty());
        QCOMPARE(fixture.History->TableEnd(failed), from);
        QCOMPARE(fixture.History->LastDateTimeSynchroFrom, from);
        QCOMPARE(LastEnd(fixture.View), "Failed|" + errors.first());

        fixture.View.OnLog = nullptr;
        fixture.Engine->TimerTimer();
        QVERIFY(Matching(LastCycle(fixture.View), "error").isEmpty());
        QCOMPARE(fixture.History->LastDateTimeSynchroFrom, FNow);
        for (const QString &table : FileOrder)
            QCOMPARE(fixture.RemoteCount(table), fixture.LocalCount(table, from, FNow));
    }

    // A disk that fills while history.ini is written: the file keeps every byte it had, a line says why,
    // and the cycle counts as failed, its window read again by the next one.
    void historyOnAFullDiskKeepsTheWindow()
    {
        TEngineFixture fixture;
        fixture.History->LastDateTimeSynchroFrom = At(2026, 11, 1);
        FNow = At(2026, 11, 15);
        fixture.Engine->StartSynchro();
        const QByteArray before = ReadBytes(fixture.AppFolder + "history.ini");
        QCOMPARE(before, QByteArray("[Settings]\r\nLastDateTimeSynchroFrom=15/11/2026\r\n\r\n"));

        FNow = At(2026, 12, 15);
        {
            const TDiskFullSeam disk(20);
            fixture.Engine->TimerTimer();
        }
        const QStringList exceptions = Matching(LastCycle(fixture.View), "exception: ");
        QCOMPARE(exceptions, QStringList({"exception: Impossible d'écrire le fichier " + fixture.AppFolder +
                                          "history.ini : No space left on device"}));
        QCOMPARE(ReadBytes(fixture.AppFolder + "history.ini"), before);
        QCOMPARE(fixture.History->LastDateTimeSynchroFrom, At(2026, 11, 15));
        QCOMPARE(LastEnd(fixture.View), "Failed|" + exceptions.first());

        // With room again, the next cycle reads the same window and stores its end.
        FNow = At(2026, 12, 16);
        fixture.Engine->TimerTimer();
        QCOMPARE(LastCycle(fixture.View).at(1), QStringLiteral("    entre : 15/11/2026 00:00:00"));
        QCOMPARE(ReadBytes(fixture.AppFolder + "history.ini"),
                 QByteArray("[Settings]\r\nLastDateTimeSynchroFrom=16/12/2026\r\n\r\n"));
    }

    void historyThatCannotBeWrittenIsReported()
    {
        TEngineFixture fixture;
        QVERIFY(QDir(fixture.AppFolder).mkdir("history.ini"));
        fixture.History->LastDateTimeSynchroFrom = At(2026, 11, 1);
        FNow = At(2026, 12, 15);
        fixture.Engine->StartSynchro();
        const QStringList exceptions = Matching(LastCycle(fixture.View), "exception: ");
        QCOMPARE(exceptions.size(), 1);
        QVERIFY2(exceptions.first().contains("history.ini"), qPrintable(exceptions.first()));
        // The window does not move, in memory either: the next cycle reads it again.
        QCOMPARE(fixture.History->LastDateTimeSynchroFrom, At(2026, 11, 1));
        QCOMPARE(LastEnd(fixture.View), "Failed|" + exceptions.first());
    }
};

QTEST_GUILESS_MAIN(TstSynchroCycle)
#include "tst_sync_cycle.moc"
