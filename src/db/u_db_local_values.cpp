/*
 * Translates values between the raw form Firebird hands over and the program's Qt and TDateTime
 * types. Text goes through one choice made on the column's character set, and encoding takes the
 * same branches as decoding, so a text is written in the set it would be read in. Dates and times
 * pass through Firebird's utility interface, except that a timestamp in range is converted by
 * arithmetic alone. The functions keep no state between calls.
 */
#include "db/u_db_local_values.h"

#include "db/u_db_local_client.h"
#include "support/u_text_file.h"

#include <algorithm>

namespace {

bool IsUtf8(unsigned charSet)
{
    return charSet == FbCharSetUtf8 || charSet == FbCharSetUnicodeFss;
}

bool IsLatin1(unsigned charSet)
{
    return charSet == FbCharSetAscii || charSet == FbCharSetIso8859_1;
}

// The database counts fractions of a second in 1/10000 s.
constexpr int MicrosecondsPerFraction = 100;

} // namespace

QString DecodeFbText(const char *bytes, qsizetype size, unsigned charSet)
{
    if (IsUtf8(charSet))
        return QString::fromUtf8(bytes, size);
    if (IsLatin1(charSet))
        return QString::fromLatin1(bytes, size);
    // The byte array only borrows the caller's buffer, which must stay valid until the decoding is
    // done.
    return DecodeText(QByteArray::fromRawData(bytes, size), TTextEncoding::Windows1252);
}

QByteArray DecodeFbTextToUtf8(const char *bytes, qsizetype size, unsigned charSet)
{
    // ASCII reads the same in every set, and most texts are nothing else.
    const QByteArrayView view(bytes, size);
    if (std::all_of(view.begin(), view.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return view.toByteArray();
    if (!IsUtf8(charSet) && !IsLatin1(charSet))
        return Windows1252ToUtf8(view);
    // UTF-8 input takes the detour through QString too: malformed sequences become replacement
    // characters there, so the result matches DecodeFbText byte for byte.
    return DecodeFbText(bytes, size, charSet).toUtf8();
}

QByteArray EncodeFbText(const QString &text, unsigned charSet)
{
    if (IsUtf8(charSet))
        return text.toUtf8();
    if (IsLatin1(charSet))
        return text.toLatin1();
    return EncodeText(text, TTextEncoding::Windows1252);
}

// Divides a byte length into characters: 40 bytes in a UTF8 column are 40 / 4 = 10 characters.
unsigned FbMaxBytesPerChar(unsigned charSet)
{
    switch (charSet) {
    case FbCharSetUtf8:
        return 4;
    case FbCharSetUnicodeFss:
        return 3;
    default:
        return 1;
    }
}

TDateTime DecodeFbDate(ISC_DATE date)
{
    unsigned year = 0, month = 0, day = 0;
    FbUtil()->decodeDate(date, &year, &month, &day);
    return TDateTime::Encode(int(year), int(month), int(day));
}

TDateTime DecodeFbTime(ISC_TIME time)
{
    unsigned hours = 0, minutes = 0, seconds = 0, fractions = 0;
    FbUtil()->decodeTime(time, &hours, &minutes, &seconds, &fractions);
    return TDateTime::Encode(1899, 12, 30, int(hours), int(minutes), int(seconds),
                             int(fractions) * MicrosecondsPerFraction);
}

TDateTime DecodeFbTimestamp(const ISC_TIMESTAMP &value)
{
    // Both count days in the proleptic Gregorian calendar: the database from 17/11/1858, TDateTime from
    // 30/12/1899. Read once a row per date-time, so counted rather than decoded into parts.
    constexpr qint64 DaysBeforeEpoch = 15018;
    constexpr qint64 FirstDay = -678575; // 01/01/0001
    constexpr qint64 LastDay = 2973483;  // 31/12/9999
    constexpr ISC_TIME FractionsPerDay = 86400 * 10000;
    // The time is unsigned, so only its upper bound needs a test.
    if (value.timestamp_date < FirstDay || value.timestamp_date > LastDay || value.timestamp_time >= FractionsPerDay)
        return TDateTime::FromTicks(DecodeFbDate(value.timestamp_date).Ticks() +
                                    DecodeFbTime(value.timestamp_time).TimeOfDayTicks()); // raises
    // Ticks are microseconds. Day 15019 at 432000000 fractions gives one day plus 43200000000
    // ticks, noon on 31/12/1899; that product exceeds 32 bits, hence the cast.
    return TDateTime::FromTicks((value.timestamp_date - DaysBeforeEpoch) * TDateTime::TicksPerDay +
                                qint64(value.timestamp_time) * MicrosecondsPerFraction);
}

ISC_TIMESTAMP EncodeFbTimestamp(const TDateTime &value)
{
    const QDate date = value.Date();
    ISC_TIMESTAMP result;
    result.timestamp_date = FbUtil()->encodeDate(unsigned(date.year()), unsigned(date.month()), unsigned(date.day()));
    result.timestamp_time =
        FbUtil()->encodeTime(unsigned(value.Hour()), unsigned(value.Minute()), unsigned(value.Second()),
                             unsigned(value.Microsecond() / MicrosecondsPerFraction));
    return result;
}

QString ScaledIntegerToText(qint64 value, int scale)
{
    // Negating as unsigned keeps the lowest qint64 correct, whose positive counterpart does not
    // fit a qint64; the sign returns at the end.
    QString digits = QString::number(value < 0 ? -quint64(value) : quint64(value));
    if (scale >= 0) {
        // a positive scale multiplies by a power of ten
        if (value != 0)
            digits += QString(scale, QLatin1Char('0'));
    } else {
        const int places = -scale;
        // Leaves at least one digit before the point: 5 at scale -2 becomes "005", split into "0"
        // and "05", giving "0.05".
        if (digits.size() <= places)
            digits = QString(places - digits.size() + 1, QLatin1Char('0')) + digits;
        QString fraction = digits.right(places);
        digits.chop(places);
        while (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
        if (!fraction.isEmpty())
            digits += QLatin1Char('.') + fraction;
    }
    return value < 0 ? QLatin1Char('-') + digits : digits;
}
