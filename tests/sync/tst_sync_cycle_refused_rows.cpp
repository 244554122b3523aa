#include "fixtures/u_engine_fixture.h"
#include "fixtures/u_engine_probe.h"
#include "fixtures/u_test_helpers.h"
#include "fixtures/u_test_servers.h"
#include "support/u_clock.h"

#include <QTest>

// A row that MySQL refuses holds nothing back: the tables after it and the other rows of its table go in
// the same cycle, the row is tried again at every cycle, told each time and, after a few cycles, in the
// failure state, until it goes through; meanwhile no other row is read or sent again for it.
namespace {

const QString CycleHeader = QStringLiteral("doSynchro -----------------------------------");

QStringList LastCycle(const TRecordingView &view)
{
    const qsizetype at = view.Log.lastIndexOf(CycleHeader);
    return at < 0 ? QStringList() : view.Log.mid(at);
}

// The lines of a cycle about rows: sent, or failed with their cause.
QStringList RowLines(const QStringList &cycle)
{
    QStringList lines;
    for (const QString &line : cycle)
        if (line.startsWith(QLatin1String("synchro ")) || line.startsWith(QLatin1String("error synchro ")) ||
            line.startsWith(QLatin1String("exception: ")))
            lines.append(line);
    return lines;
}

} // namespace

class TstRefusedRows : public QObject
{
    Q_OBJECT

private:
    TDateTime FNow;
    std::unique_ptr<TClockOverride> FClock;

    // events 2 carries a quantity that its INT column refuses under a strict sql_mode: 99,999,999,999, sent as
    // a number that fits no 32 bits (mapped as a decimal number). events 1 and relances 2 are edited too.
    static void RefusedRowInEvents(TEngineFixture &fixture)
    {
        fixture.ExecuteLocal("delete from events where ID = 5"); // a row that fails on the local side
        fixture.SetConfig("Table_events", "Type_5", "4");
        const QVariant edited = QVariant::fromValue(At(2026, 11, 2));
        fixture.ExecuteLocal("update events set QUANTITE = 99999999999, DT_EDIT = ? where ID = 2", {edited});
        fixture.ExecuteLocal("update events set DT_EDIT = ? where ID = 1", {edited});
        fixture.ExecuteLocal("update relances set DT_EDIT = ? where ID = 2", {edited});
        fixture.History->LastDateTimeSynchroFrom = At(2026, 11, 1);
    }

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
    }
    void cleanup() { FClock.reset(); }

    void refusedRowHoldsNothingBack()
    {
        TEngineFixture fixture;
        const TGlobalVariable strict(fixture.RemoteAccess, "sql_mode", "'STRICT_TRANS_TABLES'");
        RefusedRowInEvents(fixture);
        FNow = At(2026, 11, 3);
        fixture.Engine->StartSynchro();

        const QStringList rows = RowLines(LastCycle(fixture.View));
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.mid(0, 2), QStringList({"synchro events ID=1", "error synchro events ID=2"}));
        QVERIFY2(rows.at(2).startsWith("exception: Out of range value for column 'quantite'"), qPrintable(rows.at(2)));
        QCOMPARE(rows.at(3), QStringLiteral("synchro relances ID=2"));
        QCOMPARE(fixture.Remote("select id from events"), QList<QStringList>({{"1"}}));
        QCOMPARE(fixture.Remote("select id from relances"), QList<QStringList>({{"2"}}));
        // Every window moves on; the row is kept to be tried again.
        QCOMPARE(fixture.History->LastDateTimeSynchroFrom, FNow);
        QCOMPARE(ReadBytes(fixture.AppFolder + "history.ini"),
                 QByteArray("[Settings]\r\nLastDateTimeSynchroFrom=03/11/2026\r\nFichesRefusees_events=2\r\n\r\n"));
        QCOMPARE(int(fixture.View.Ends.last().Outcome), int(TSyncOutcome::Completed));

        // Cycle after cycle, the row alone is read again, by its ID, and told; no other row is read or sent
        // again; from the third cycle it is refused in, the failure state names it.
        for (int cycle = 2; cycle <= 100; ++cycle) {
            FNow = TDateTime::FromTicks(FNow.Ticks() + TDateTime::TicksPerDay);
            fixture.Engine->TimerTimer();
            const QStringList lines = RowLines(LastCycle(fixture.View));
            QCOMPARE(lines.size(), 2);
            QCOMPARE(lines.first(), QStringLiteral("error synchro events ID=2"));
            QCOMPARE(TSyncEngineProbe::Cycle(*fixture.Engine).RowsReadLastRun(), qint64(1));
            const TSyncEnd &end = fixture.View.Ends.last();
            if (cycle < 3) {
                QCOMPARE(int(end.Outcome), int(TSyncOutcome::Completed));
            } else {
                QCOMPARE(int(end.Outcome), int(TSyncOutcome::Failed));
                QVERIFY2(end.FirstError.startsWith(QStringLiteral("error synchro events ID=2, en échec à chaque "
                                                                  "cycle depuis %1 cycles : Out of range value")
                                                       .arg(cycle)),
                         qPrintable(end.FirstError));
                // The status names the row in the practice's words from what the end carries.
                QCOMPARE(int(end.Why.Kind), int(TSyncCause::TKind::RowRefused));
                QCOMPARE(end.Why.Table, QStringLiteral("events"));
                QCOMPARE(end.Why.Id, qint64(2));
            }
            QCOMPARE(fixture.History->LastDateTimeSynchroFrom, FNow);
        }
        QCOMPARE(fixture.Remote("select id from events"), QList<QStringList>({{"1"}}));
        QCOMPARE(fixture.RemoteCount("relances"), 1);

        // Mended in CliniNova without a new stamp, it goes through at the next cycle, and is forgotten.
        fixture.ExecuteLocal("update events set QUANTITE = 7 where ID = 2");
        FNow = TDateTime::FromTicks(FNow.Ticks() + TDateTime::TicksPerDay);
        fixture.Engine->TimerTimer();
        QCOMPARE(RowLines(LastCycle(fixture.View)), QStringList({"synchro events ID=2"}));
        QCOMPARE(fixture.Remote("select quantite from events where id = 2"), QList<QStringList>({{"7"}}));
        QVERIFY(fixture.History->RefusedRows("events").isEmpty());
        QCOMPARE(int(fixture.View.Ends.last().Outcome), int(TSyncOutcome::Completed));
        QCOMPARE(ReadBytes(fixture.AppFolder + "history.ini"),
                 QByteArray("[Settings]\r\nLastDateTimeSynchroFrom=") + FormatDateFr(FNow).toLatin1() + "\r\n\r\n");
    }

    // The verification of the day follows a cycle that had refused rows.
    void verificationFollowsACycleWithRefusedRows()
    {
        TEngineFixture fixture;
        const TGlobalVariable strict(fixture.RemoteAccess, "sql_mode", "'STRICT_TRANS_TABLES'");
        fixture.SetConfig("Settings", "HeureVerification", "00:00");
        RefusedRowInEvents(fixture);
        FNow = At(2026, 11, 3);
        fixture.Engine->StartSynchro();
        QVERIFY(fixture.View.Log.contains(QStringLiteral("error synchro events ID=2")));
        QVERIFY(fixture.View.Log.contains(QStringLiteral("Ordre : vérifier la base MySQL")));
        QVERIFY(fixture.View.Log.contains(QStringLiteral("FIN : vérifier la base MySQL")));
    }

    // A refused row that no longer exists in CliniNova is told once and no longer tried.
    void refusedRowDeletedLocallyIsForgotten()
    {
        TEngineFixture fixture;
        const TGlobalVariable strict(fixture.RemoteAccess, "sql_mode", "'STRICT_TRANS_TABLES'");
        RefusedRowInEvents(fixture);
        FNow = At(2026, 11, 3);
        fixture.Engine->StartSynchro();
        QCOMPARE(fixture.History->RefusedRows("events"), QList<qint32>({2}));

        fixture.ExecuteLocal("delete from events where ID = 2");
        FNow = At(2026, 11, 4);
        fixture.Engine->TimerTimer();
        QCOMPARE(Matching(LastCycle(fixture.View), "events ID=2"),
                 QStringList({"events ID=2, en échec aux cycles précédents, n'existe plus dans CliniNova : elle "
                              "n'est plus essayée"}));
        QVERIFY(fixture.History->RefusedRows("events").isEmpty());
        QCOMPARE(int(fixture.View.Ends.last().Outcome), int(TSyncOutcome::Completed));
    }
};

QTEST_GUILESS_MAIN(TstRefusedRows)
#include "tst_sync_cycle_refused_rows.moc"
