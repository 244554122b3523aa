/*
 * Checks when TStallWatch announces a stall of periodic synchronisation and when it reports that
 * stall as over. The first test puts times on either side of the threshold to a watch started at
 * 08:00, a new one per row. The second takes a single watch through a stall, its end and the next
 * stall, so there the order of the calls matters.
 */
#include "fixtures/u_test_helpers.h"
#include "sync/u_sync_stall_watch.h"

#include <QTest>

class TstSyncStallWatch : public QObject
{
    Q_OBJECT

private slots:
    // Three times the frequency, never less than MinimumMinutes, from the later of the last complete cycle
    // and the start of periodic synchronisation.
    void stallBegins_data()
    {
        QTest::addColumn<int>("frequency");
        QTest::addColumn<TDateTime>("lastComplete");
        QTest::addColumn<TDateTime>("now");
        QTest::addColumn<bool>("stalled");
        QTest::newRow("10 min: at 30 min") << 10 << At(2025, 1, 10, 7, 0) << At(2025, 1, 10, 8, 30) << false;
        QTest::newRow("10 min: past 30 min") << 10 << At(2025, 1, 10, 7, 0) << At(2025, 1, 10, 8, 30, 1) << true;
        // Three times 1 minute would be over at 08:03; the minimum of 15 minutes moves the limit
        // to 08:15, which itself is not yet a stall.
        QTest::newRow("1 min: the minimum holds") << 1 << At(2025, 1, 10, 7, 0) << At(2025, 1, 10, 8, 14) << false;
        QTest::newRow("1 min: past the minimum") << 1 << At(2025, 1, 10, 7, 0) << At(2025, 1, 10, 8, 15, 1) << true;
        // From 08:20 the 30 minutes end exactly at 08:50. Counted from the start at 08:00 they
        // would have ended at 08:30, and this row would expect true.
        QTest::newRow("counted from the last complete cycle")
            << 10 << At(2025, 1, 10, 8, 20) << At(2025, 1, 10, 8, 50) << false;
        QTest::newRow("last complete cycle long ago") << 10 << At(2024, 12, 1) << At(2025, 1, 10, 8, 29) << false;
    }

    void stallBegins()
    {
        QFETCH(int, frequency);
        QFETCH(TDateTime, lastComplete);
        QFETCH(TDateTime, now);
        QFETCH(bool, stalled);
        TStallWatch watch;
        watch.Started(At(2025, 1, 10, 8, 0));
        QCOMPARE(watch.Begins(now, lastComplete, frequency), stalled);
    }

    // Told once until a cycle completes; that completion ends it, once.
    void toldOnceUntilACycleCompletes()
    {
        TStallWatch watch;
        watch.Started(At(2025, 1, 10, 8, 0));
        const TDateTime never = At(2025, 1, 1);
        QVERIFY(!watch.CycleCompleted());
        QVERIFY(watch.Begins(At(2025, 1, 10, 9, 0), never, 5));
        // Still stalled, but already told at 09:00, so the answer is false.
        QVERIFY(!watch.Begins(At(2025, 1, 10, 9, 5), never, 5));
        QVERIFY(watch.CycleCompleted());
        QVERIFY(!watch.CycleCompleted());
        // The completion has armed the watch again: the same old date now announces a second
        // stall.
        QVERIFY(watch.Begins(At(2025, 1, 10, 10, 0), never, 5));
    }
};

QTEST_APPLESS_MAIN(TstSyncStallWatch)
#include "tst_sync_stall_watch.moc"
