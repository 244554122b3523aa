/*
 * Checks after which cycles the verification schedule says that a verification is due. The time of
 * each cycle is passed in as an argument, so the tests need no clock, timer or server. One
 * schedule object takes the calls of a test in time order, because an answer depends on what the
 * earlier calls left in it. Messages come out through a callback, which gathers them in a list or
 * drops them.
 */
#include "fixtures/u_test_helpers.h"
#include "sync/u_sync_verification_schedule.h"

#include <QStringList>
#include <QTest>

class TstSyncVerificationSchedule : public QObject
{
    Q_OBJECT

private slots:
    // After the first complete cycle of the day at or after HeureVerification.
    void dueOncePerDay_data()
    {
        // The two lists run side by side: due[i] is the answer expected for cycles[i].
        QTest::addColumn<QString>("hour");
        QTest::addColumn<QList<TDateTime>>("cycles");
        QTest::addColumn<QList<bool>>("due");
        // 02:59:59 is one second early, 03:00 itself counts, and 03:05 finds the day's
        // verification already given.
        QTest::newRow("before the hour, then at it, then after")
            << "03:00" << QList<TDateTime>{At(2025, 1, 10, 2, 59, 59), At(2025, 1, 10, 3, 0), At(2025, 1, 10, 3, 5)}
            << QList<bool>{false, true, false};
        // At 02:00 on the 11th a new day has begun but its hour has not come, so the answer is
        // still no.
        QTest::newRow("the next day again")
            << "03:00" << QList<TDateTime>{At(2025, 1, 10, 4, 0), At(2025, 1, 11, 2, 0), At(2025, 1, 11, 3, 0)}
            << QList<bool>{true, false, true};
        QTest::newRow("a computer off at the hour")
            << "03:00" << QList<TDateTime>{At(2025, 1, 10, 8, 30)} << QList<bool>{true};
        QTest::newRow("one digit for the hour")
            << "3:00" << QList<TDateTime>{At(2025, 1, 10, 3, 0)} << QList<bool>{true};
        QTest::newRow("empty: never") << "" << QList<TDateTime>{At(2025, 1, 10, 3, 0), At(2025, 1, 10, 23, 0)}
                                      << QList<bool>{false, false};
    }

    void dueOncePerDay()
    {
        QFETCH(QString, hour);
        QFETCH(QList<TDateTime>, cycles);
        QFETCH(QList<bool>, due);
        TVerificationSchedule schedule;
        QStringList log;
        QList<bool> found;
        // The whole row goes through one schedule; a new one for each cycle would forget that the
        // day was served.
        for (const TDateTime &cycle : cycles)
            found.append(schedule.DueAfterCycle(hour, cycle, [&log](const QString &line) { log.append(line); }));
        QCOMPARE(found, due);
        QVERIFY2(log.isEmpty(), qPrintable(log.join('\n')));
    }

    // A HeureVerification that is no time is told once and never verifies; a forced one still runs.
    void badHourToldOnce()
    {
        TVerificationSchedule schedule;
        QStringList log;
        const auto add = [&log](const QString &line) { log.append(line); };
        QVERIFY(!schedule.DueAfterCycle(QStringLiteral("25:00"), At(2025, 1, 10, 3, 0), add));
        // A day later the same text is refused again without a second line, which the comparison
        // of the log shows.
        QVERIFY(!schedule.DueAfterCycle(QStringLiteral("25:00"), At(2025, 1, 11, 3, 0), add));
        QCOMPARE(log, QStringList({QStringLiteral("HeureVerification=25:00 dans config.ini n'est pas une heure hh:mm : "
                                                  "pas de vérification automatique")}));
        schedule.ForceAfterNextCycle();
        QVERIFY(schedule.DueAfterCycle(QStringLiteral("25:00"), At(2025, 1, 11, 4, 0), add));
    }

    // A forced verification runs after the next complete cycle, whatever the hour, once; past the day's
    // hour it is the day's.
    void forcedAfterTheNextCycle()
    {
        TVerificationSchedule schedule;
        const auto ignore = [](const QString &) {};
        schedule.ForceAfterNextCycle();
        // An empty hour never makes a verification due, so this yes comes from the forcing alone,
        // and the call after it shows that it is used up.
        QVERIFY(schedule.DueAfterCycle(QString(), At(2025, 1, 10, 1, 0), ignore));
        QVERIFY(!schedule.DueAfterCycle(QString(), At(2025, 1, 10, 1, 5), ignore));

        schedule.ForceAfterNextCycle();
        QVERIFY(schedule.DueAfterCycle(QStringLiteral("03:00"), At(2025, 1, 10, 4, 0), ignore));
        // The forced run at 04:00 was past 03:00 and stands for the 10th, so 05:00 gives nothing
        // more.
        QVERIFY(!schedule.DueAfterCycle(QStringLiteral("03:00"), At(2025, 1, 10, 5, 0), ignore));
    }
};

QTEST_APPLESS_MAIN(TstSyncVerificationSchedule)
#include "tst_sync_verification_schedule.moc"
