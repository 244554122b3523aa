/*
 * Builds, splits, formats and parses date-times held as a signed count of microseconds. The French
 * readers match regular expressions and the SQL reader a fixed shape, but both end in TryEncode,
 * which decides whether the parts exist in the calendar. Days before the epoch are negative, so
 * splitting a value into date and time rounds down. The current date matters only for years typed
 * with one or two digits.
 */
#include "support/u_datetime.h"

#include "support/u_clock.h"
#include "support/u_exceptions.h"

#include <QRegularExpression>

namespace {

// The Julian day of 30/12/1899; a constant, so that values built while the program starts are right.
constexpr qint64 EpochJulianDay = 2415019;

// C++ division truncates toward zero, which would put the last microsecond of 29/12/1899 on the
// 30th: -1 tick must give day -1, not 0. Rounding down does that.
qint64 FloorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

QString TwoDigits(int value)
{
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

// One or two digits land between 49 years before and 50 years after the current year: in 2024, 74
// gives 2074 and 75 gives 1975; in 2080, 10 gives 2110. Three or four digits are taken as written,
// so 024 is the year 24.
int ExpandYear(const QString &digits)
{
    int year = digits.toInt();
    if (digits.size() > 2)
        return year;
    const int currentYear = Now().Year();
    int candidate = currentYear / 100 * 100 + year;
    if (candidate > currentYear + 50)
        candidate -= 100;
    else if (candidate <= currentYear - 50)
        candidate += 100;
    return candidate;
}

// EncodeMatch relies on the capture groups: three here, four in the time pattern, so a time after
// a date starts at group 4. The patterns have no anchors; each reader adds its own.
const QString DatePattern = QStringLiteral("(\\d{1,2})/(\\d{1,2})/(\\d{1,4})");
const QString TimePattern = QStringLiteral("(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:\\.(\\d{1,3}))?)?");

// dateAt and timeAt are the first capture group of each part, or 0 when the expression has no such
// part. A time alone keeps the epoch day, so its ticks are just the time of day.
std::optional<TDateTime> EncodeMatch(const QRegularExpressionMatch &m, int dateAt, int timeAt)
{
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, msec = 0;
    if (dateAt > 0) {
        day = m.captured(dateAt).toInt();
        month = m.captured(dateAt + 1).toInt();
        year = ExpandYear(m.captured(dateAt + 2));
    }
    // The time after a date is optional, so its groups may exist without having matched.
    if (timeAt > 0 && m.hasCaptured(timeAt)) {
        hour = m.captured(timeAt).toInt();
        minute = m.captured(timeAt + 1).toInt();
        // Seconds left out are captured as an empty text, which toInt turns into 0.
        second = m.captured(timeAt + 2).toInt();
        const QString fraction = m.captured(timeAt + 3);
        // Padded on the right, because .5 is 500 milliseconds and .05 is 50.
        msec = fraction.isEmpty() ? 0 : fraction.leftJustified(3, QLatin1Char('0')).toInt();
    }
    return TDateTime::TryEncode(year, month, day, hour, minute, second, msec * 1000);
}

} // namespace

std::optional<TDateTime> TDateTime::TryEncode(int year, int month, int day, int hour, int minute, int second,
                                              int microsecond)
{
    // The arithmetic below would silently carry an hour of 25 into the next day, so the time parts
    // are refused here; month and day are left to QDate.
    if (year < 1 || year > 9999 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        microsecond < 0 || microsecond >= TicksPerSecond)
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    const qint64 days = date.toJulianDay() - EpochJulianDay;
    const qint64 timeOfDay = ((qint64(hour) * 60 + minute) * 60 + second) * TicksPerSecond + microsecond;
    return FromTicks(days * TicksPerDay + timeOfDay);
}

TDateTime TDateTime::Encode(int year, int month, int day, int hour, int minute, int second, int microsecond)
{
    if (auto value = TryEncode(year, month, day, hour, minute, second, microsecond))
        return *value;
    throw EConvertError(QStringLiteral("Date ou heure incorrecte"));
}

// Nothing is checked: the date must be valid, and a count of 86400000 or more runs on into the
// following days.
TDateTime TDateTime::FromDateAndTime(const QDate &date, int msecsSinceMidnight)
{
    return FromTicks((date.toJulianDay() - EpochJulianDay) * TicksPerDay + qint64(msecsSinceMidnight) * 1000);
}

QDate TDateTime::Date() const
{
    return QDate::fromJulianDay(EpochJulianDay + FloorDiv(FTicks, TicksPerDay));
}

// From 0 to just under a day even when FTicks is negative, which Hour, Minute, Second and
// Microsecond rely on: -1 tick gives 23:59:59.999999.
qint64 TDateTime::TimeOfDayTicks() const
{
    return FTicks - FloorDiv(FTicks, TicksPerDay) * TicksPerDay;
}

QString FormatDateFr(const TDateTime &value)
{
    const QDate date = value.Date();
    return TwoDigits(date.day()) + QLatin1Char('/') + TwoDigits(date.month()) + QLatin1Char('/') +
           QString::number(date.year()).rightJustified(4, QLatin1Char('0'));
}

QString FormatTimeFr(const TDateTime &value)
{
    return TwoDigits(value.Hour()) + QLatin1Char(':') + TwoDigits(value.Minute()) + QLatin1Char(':') +
           TwoDigits(value.Second());
}

QString FormatDateTimeFr(const TDateTime &value)
{
    return FormatDateFr(value) + QLatin1Char(' ') + FormatTimeFr(value);
}

std::optional<TDateTime> TryParseDateTimeFr(const QString &text)
{
    static const QRegularExpression dateTime(QStringLiteral("^\\s*") + DatePattern + QStringLiteral("(?:\\s+") +
                                             TimePattern + QStringLiteral(")?\\s*$"));
    if (const auto m = dateTime.match(text); m.hasMatch())
        return EncodeMatch(m, 1, 4);
    // A text with no date may still be a time alone, which falls on the epoch day.
    return TryParseTimeFr(text);
}

std::optional<TDateTime> TryParseDateFr(const QString &text)
{
    static const QRegularExpression date(QStringLiteral("^\\s*") + DatePattern + QStringLiteral("\\s*$"));
    if (const auto m = date.match(text); m.hasMatch())
        return EncodeMatch(m, 1, 0);
    return std::nullopt;
}

std::optional<TDateTime> TryParseTimeFr(const QString &text)
{
    static const QRegularExpression time(QStringLiteral("^\\s*") + TimePattern + QStringLiteral("\\s*$"));
    if (const auto m = time.match(text); m.hasMatch())
        return EncodeMatch(m, 0, 1);
    return std::nullopt;
}

TDateTime CutFraction(const TDateTime &value, int digits)
{
    if (digits < 0 || digits >= 6)
        return value;
    // The weight of the last digit kept: 3 digits make it 1000, so .123456 becomes .123. The
    // fraction is never negative, so values before the epoch are cut toward the earlier instant
    // too.
    qint64 unit = 1;
    for (int d = digits; d < 6; ++d)
        unit *= 10;
    return TDateTime::FromTicks(value.Ticks() - value.Microsecond() % unit);
}

std::optional<TDateTime> TryParseSqlDateTime(QByteArrayView text)
{
    // yyyy-mm-dd hh:nn:ss, every part with its digits in full
    static const char Shape[] = "dddd-dd-dd dd:dd:dd";
    constexpr qsizetype ShapeLength = sizeof Shape - 1;
    if (text.size() < ShapeLength)
        return std::nullopt;
    // Once this passes, number can subtract '0' from the characters of each part without checking
    // them again.
    for (qsizetype i = 0; i < ShapeLength; ++i) {
        const char c = text.at(i);
        if (Shape[i] == 'd' ? (c < '0' || c > '9') : c != Shape[i])
            return std::nullopt;
    }
    const auto number = [&text](qsizetype from, qsizetype length) {
        int value = 0;
        for (qsizetype i = from; i < from + length; ++i)
            value = value * 10 + (text.at(i) - '0');
        return value;
    };
    int microsecond = 0;
    if (text.size() > ShapeLength) {
        // The point itself is not counted, so a text ending in a lone point has 0 digits and is
        // refused.
        const qsizetype digits = text.size() - ShapeLength - 1;
        if (text.at(ShapeLength) != '.' || digits < 1 || digits > 6)
            return std::nullopt;
        for (qsizetype i = ShapeLength + 1; i < text.size(); ++i)
            if (text.at(i) < '0' || text.at(i) > '9')
                return std::nullopt;
        microsecond = number(ShapeLength + 1, digits);
        // Scaled up to six digits: .25 is read as 25 and becomes 250000.
        for (qsizetype d = digits; d < 6; ++d)
            microsecond *= 10;
    }
    // The right shape is not yet a date: 2023-02-30 comes this far and is refused here.
    return TDateTime::TryEncode(number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(14, 2), number(17, 2),
                                microsecond);
}
