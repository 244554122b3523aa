#include "fixtures/u_test_helpers.h"
#include "sync/u_sync_window.h"

#include <QTest>

// The lower bound of a cycle's window, in the time zone the tests run in (Europe/Paris).
class TstSyncWindow : public QObject
{
    Q_OBJECT

private slots:
    void lowerBound_data()
    {
        QTest::addColumn<bool>("completedBefore"); // the window that ended at L was completed by this run
        QTest::addColumn<TDateTime>("last");
        QTest::addColumn<TDateTime>("now");
        QTest::addColumn<qint64>("steadyElapsedMs"); // since L was read, on the steady clock
        QTest::addColumn<TDateTime>("from");

        const TDateTime ten = At(2025, 3, 10, 10, 0);
        QTest::newRow("clock forward, L read this run")
            << true << ten << At(2025, 3, 10, 10, 5) << qint64(300000) << ten;
        QTest::newRow("clock forward, L from history.ini")
            << false << ten << At(2025, 3, 10, 10, 5) << qint64(0) << ten;
        // The clock was put back two minutes after a cycle: the window starts at U minus the five minutes
        // really gone by.
        QTest::newRow("clock put back") << true << ten << At(2025, 3, 10, 9, 58) << qint64(300000)
                                        << At(2025, 3, 10, 9, 53);
        // The steady clock counts only while the run lasts: a reading of another L goes by the zone.
        QTest::newRow("clock put back, L typed in the dialog")
            << false << ten << At(2025, 3, 10, 9, 58) << qint64(300000) << ten;
        // The autumn change: 02:30 and 02:20 each stand for two instants an hour apart; the longest time the
        // two readings allow is 50 minutes.
        QTest::newRow("autumn fold, L from history.ini")
            << false << At(2024, 10, 27, 2, 30) << At(2024, 10, 27, 2, 20) << qint64(0) << At(2024, 10, 27, 1, 30);
        // The spring gap adds no time that the wall clock does not show.
        QTest::newRow("spring gap") << false << At(2024, 3, 31, 1, 50) << At(2024, 3, 31, 3, 10) << qint64(0)
                                    << At(2024, 3, 31, 1, 50);
    }

    void lowerBound()
    {
        QFETCH(bool, completedBefore);
        QFETCH(TDateTime, last);
        QFETCH(TDateTime, now);
        QFETCH(qint64, steadyElapsedMs);
        QFETCH(TDateTime, from);
        TSynchroWindow window;
        constexpr qint64 SteadyAtL = 1000000;
        if (completedBefore)
            window.Completed(last, SteadyAtL);
        QCOMPARE(window.From(last, now, SteadyAtL + steadyElapsedMs), from);
    }
};

QTEST_APPLESS_MAIN(TstSyncWindow)
#include "tst_sync_window.moc"
