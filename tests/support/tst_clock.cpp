/*
 * Checks the clock functions against known instants in a zone one hour ahead of UTC in winter and
 * two in summer. Now must fall between two readings by Qt, LocalDateTimeAt turns UTC instants into
 * wall clock readings, and LongestElapsedMs goes from two readings back to the time that may have
 * passed. In 2026 the clock jumps from 02:00 to 03:00 on 29/03 and returns from 03:00 to 02:00 on
 * 25/10, and many rows lie around these changes.
 */
#include "fixtures/u_test_helpers.h"
#include "support/u_clock.h"

#include <QDateTime>
#include <QTest>
#include <QTimeZone>

// Lets TDateTime be the type of a test column and be fetched with QFETCH.
Q_DECLARE_METATYPE(TDateTime)

namespace {

TDateTime FromQDateTime(const QDateTime &value)
{
    return TDateTime::FromDateAndTime(value.date(), value.time().msecsSinceStartOfDay());
}

qint64 UtcMs(int year, int month, int day, int hour, int minute, int second = 0, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), QTimeZone::utc()).toMSecsSinceEpoch();
}

// Encode takes the fraction in microseconds, hence ms * 1000.
TDateTime Reading(int year, int month, int day, int hour, int minute, int second = 0, int ms = 0)
{
    return TDateTime::Encode(year, month, day, hour, minute, second, ms * 1000);
}

constexpr qint64 Minute = 60000;
constexpr qint64 Hour = 60 * Minute;

} // namespace

// The tests run in the zone Europe/Paris.
class TstClock : public QObject
{
    Q_OBJECT

private slots:
    // The real clock, not pinned: the wall clock of the zone, as Qt reads it.
    void nowIsTheLocalWallClock()
    {
        // The expected readings below hold for this zone, so a wrong one is told here by name.
        QCOMPARE(QTimeZone::systemTimeZoneId(), QByteArray("Europe/Paris"));
        for (int look = 0; look < 2; ++look) { // the second look uses the offset kept from the first
            const TDateTime before = FromQDateTime(QDateTime::currentDateTime());
            const TDateTime now = Now();
            const TDateTime after = FromQDateTime(QDateTime::currentDateTime());
            // A second of slack for the moment the zone changes its offset between the looks.
            const qint64 slack = TDateTime::TicksPerSecond;
            QVERIFY2(
                before.Ticks() - slack <= now.Ticks() && now.Ticks() <= after.Ticks() + slack,
                qPrintable(FormatDateTimeFr(before) + " / " + FormatDateTimeFr(now) + " / " + FormatDateTimeFr(after)));
        }
    }

    void localDateTimeAtAnInstant_data()
    {
        QTest::addColumn<qint64>("utcMs");
        QTest::addColumn<TDateTime>("expected");
        QTest::newRow("winter") << UtcMs(2026, 1, 15, 12, 0) << Reading(2026, 1, 15, 13, 0);
        QTest::newRow("summer") << UtcMs(2026, 7, 15, 12, 0) << Reading(2026, 7, 15, 14, 0);
        QTest::newRow("last instant before the spring change")
            << UtcMs(2026, 3, 29, 0, 59, 59, 999) << Reading(2026, 3, 29, 1, 59, 59, 999);
        QTest::newRow("spring change") << UtcMs(2026, 3, 29, 1, 0) << Reading(2026, 3, 29, 3, 0);
        QTest::newRow("last instant before the autumn change")
            << UtcMs(2026, 10, 25, 0, 59, 59, 999) << Reading(2026, 10, 25, 2, 59, 59, 999);
        // The reading goes back: this instant is one millisecond after the row above, yet it shows
        // 02:00 against 02:59:59.999.
        QTest::newRow("autumn change") << UtcMs(2026, 10, 25, 1, 0) << Reading(2026, 10, 25, 2, 0);
        // The instant is negative, -3600000 ms, and one hour of offset brings it to the start of
        // 1970.
        QTest::newRow("before 1970") << UtcMs(1969, 12, 31, 23, 0) << Reading(1970, 1, 1, 0, 0);
    }

    // For the spring change the first look falls at 00:59:59.300 UTC, when the offset is one hour;
    // reused, it would give 02:00 instead of 03:00.
    void localDateTimeAtAnInstant()
    {
        QFETCH(qint64, utcMs);
        QFETCH(TDateTime, expected);
        // Looked at first just before, so that an offset kept from that look would show.
        LocalDateTimeAt(utcMs - 700);
        QCOMPARE(LocalDateTimeAt(utcMs), expected);
    }

    // A reading can stand for two instants or for none, so from is taken at its earliest and to at
    // its latest. For 02:30 on 25/10 these are 00:30 and 01:30 UTC, which puts one hour between
    // equal readings.
    void longestElapsedBetweenTwoReadings_data()
    {
        QTest::addColumn<TDateTime>("from");
        QTest::addColumn<TDateTime>("to");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("same reading") << Reading(2026, 1, 15, 10, 0) << Reading(2026, 1, 15, 10, 0) << qint64(0);
        // A clock set back gives a negative result, not zero.
        QTest::newRow("clock read earlier")
            << Reading(2026, 1, 15, 10, 0) << Reading(2026, 1, 15, 9, 55) << -5 * Minute;
        QTest::newRow("across the spring change")
            << Reading(2026, 3, 29, 1, 55) << Reading(2026, 3, 29, 3, 5) << 10 * Minute;
        // 01:55 is 23:55 UTC of the day before and 03:05 is 02:05 UTC, so 2 h 10 pass while the
        // readings differ by 1 h 10.
        QTest::newRow("across the autumn change")
            << Reading(2026, 10, 25, 1, 55) << Reading(2026, 10, 25, 3, 5) << 2 * Hour + 10 * Minute;
        QTest::newRow("summer to winter")
            << Reading(2026, 7, 1, 12, 0) << Reading(2026, 12, 1, 12, 0) << 153 * 24 * Hour + Hour;
        // 02:55 the first time, 02:15 the second time the hour is shown.
        QTest::newRow("inside the hour shown twice")
            << Reading(2026, 10, 25, 2, 55) << Reading(2026, 10, 25, 2, 15) << 20 * Minute;
        QTest::newRow("the same reading in the hour shown twice")
            << Reading(2026, 10, 25, 2, 30) << Reading(2026, 10, 25, 2, 30) << Hour;
        // 02:30 on 29/03/2026 is never shown: taken as 01:30 UTC against 03:30 CEST it would be none.
        QTest::newRow("from the hour skipped in spring")
            << Reading(2026, 3, 29, 2, 30) << Reading(2026, 3, 29, 3, 30) << Hour;
        // As an end, 02:30 counts with the winter offset, 01:30 UTC, against 00:30 UTC for the
        // start. As a start, in the row above, it counts with the summer offset, 00:30 UTC.
        QTest::newRow("to the hour skipped in spring")
            << Reading(2026, 3, 29, 1, 30) << Reading(2026, 3, 29, 2, 30) << Hour;
    }

    void longestElapsedBetweenTwoReadings()
    {
        QFETCH(TDateTime, from);
        QFETCH(TDateTime, to);
        QFETCH(qint64, expected);
        QCOMPARE(LongestElapsedMs(from, to), expected);
    }

    void steadyClockCanBePinned()
    {
        const qint64 real = SteadyMs();
        QVERIFY(SteadyMs() >= real);
        {
            // The pin lasts as long as this object; after the block SteadyMs reads the real clock
            // again.
            TSteadyClockOverride steady([] { return qint64(42); });
            QCOMPARE(SteadyMs(), qint64(42));
        }
        QVERIFY(SteadyMs() >= real);
    }
};

QTEST_GUILESS_MAIN(TstClock)
#include "tst_clock.moc"
