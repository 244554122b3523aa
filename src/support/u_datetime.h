#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QtGlobal>
#include <compare>
#include <optional>

// A calendar date and a time of day with no time zone attached: a local TIMESTAMP, a MySQL DATETIME,
// an INI text and "now" are all this kind of value. It is held as whole microseconds counted from
// 30/12/1899 00:00:00, so that comparisons at the bounds of a window are exact, and it never goes
// through a time-zone conversion (a value inside a daylight-saving gap or fold stays as it is).
class TDateTime
{
public:
    static constexpr qint64 TicksPerSecond = 1000000;
    static constexpr qint64 TicksPerDay = 86400 * TicksPerSecond;

    constexpr TDateTime() = default;
    static constexpr TDateTime FromTicks(qint64 ticks)
    {
        TDateTime result;
        result.FTicks = ticks;
        return result;
    }

    // No value when a part is out of range (month 1 to 12, day within the month, hour 0 to 23,
    // minute and second 0 to 59, year 1 to 9999).
    static std::optional<TDateTime> TryEncode(int year, int month, int day, int hour = 0, int minute = 0,
                                              int second = 0, int microsecond = 0);
    // Raises EConvertError when the parts make no valid date and time.
    static TDateTime Encode(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                            int microsecond = 0);
    static TDateTime FromDateAndTime(const QDate &date, int msecsSinceMidnight);

    constexpr qint64 Ticks() const { return FTicks; }
    QDate Date() const;
    qint64 TimeOfDayTicks() const;
    int Year() const { return Date().year(); }
    int Month() const { return Date().month(); }
    int Day() const { return Date().day(); }
    int Hour() const { return int(TimeOfDayTicks() / (3600 * TicksPerSecond)); }
    int Minute() const { return int(TimeOfDayTicks() / (60 * TicksPerSecond) % 60); }
    int Second() const { return int(TimeOfDayTicks() / TicksPerSecond % 60); }
    int Microsecond() const { return int(TimeOfDayTicks() % TicksPerSecond); }
    // The same instant without its fraction of a second.
    TDateTime WholeSeconds() const { return FromTicks(FTicks - Microsecond()); }

    constexpr auto operator<=>(const TDateTime &) const = default;

private:
    qint64 FTicks = 0;
};

// The French regional forms: dd/mm/yyyy hh:nn:ss, dd/mm/yyyy and hh:nn:ss. Fractions are not written.
QString FormatDateTimeFr(const TDateTime &value);
QString FormatDateFr(const TDateTime &value);
QString FormatTimeFr(const TDateTime &value);

// Readers of the same forms, lenient as a person typing them is: one or two digits for the day, month
// and time parts, a two-digit year taken in the century window around today, seconds optional.
std::optional<TDateTime> TryParseDateTimeFr(const QString &text);
std::optional<TDateTime> TryParseDateFr(const QString &text);
std::optional<TDateTime> TryParseTimeFr(const QString &text);

// The value without the digits of a second beyond `digits` (0 to 6), as a column keeping that many stores
// it when it cuts; a negative count or 6 and more leaves it whole.
TDateTime CutFraction(const TDateTime &value, int digits);
// The form in which SQL servers write a date-time as text: "yyyy-mm-dd hh:nn:ss", then optionally "." and
// one to six digits of a second. No value for any other text, nor for a date that does not exist
// ("0000-00-00 00:00:00").
std::optional<TDateTime> TryParseSqlDateTime(QByteArrayView text);
