/*
 * Turns the raw bytes of a query's current row into text, integers, floats and date-times. Each
 * reader looks up its column's description through the query, answers NULL first, and then lets
 * the column's SQL type choose how the bytes at its offset are decoded. Text and blob columns are
 * decoded by AsString before the integer, float and date-time readers parse them, so character
 * sets and padding are handled in one place. A type with no conversion to what was asked, or a
 * value that does not fit it, raises EConvertError.
 */
#include "db/u_db_local.h"
#include "db/u_db_local_impl.h"
#include "db/u_db_local_values.h"
#include "support/u_conversion.h"
#include "support/u_exceptions.h"

#include <cmath>
#include <cstring>
#include <limits>

// Reading a field of the current row. NULL reads as "", 0, 0.0 and the zero date-time, as the callers
// expect from the platform's database layer.

namespace {

// Copies the bytes instead of casting the pointer: the row is a plain byte buffer, and reading it
// through a pointer to another type would break the language's aliasing rules and could be
// misaligned.
template <typename T> T Read(const unsigned char *data)
{
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

bool IsText(unsigned type)
{
    return type == SQL_TEXT || type == SQL_VARYING;
}

// NUMERIC and DECIMAL columns arrive in these types too, as an integer with a negative Scale, so a
// caller has to look at Scale before using the value.
bool IsExactNumber(unsigned type)
{
    return type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64;
}

bool IsFloat(unsigned type)
{
    return type == SQL_FLOAT || type == SQL_DOUBLE || type == SQL_D_FLOAT;
}

bool IsDateTime(unsigned type)
{
    return type == SQL_TIMESTAMP || type == SQL_TYPE_DATE || type == SQL_TYPE_TIME;
}

// Gives the stored integer without its scale: 12.34 in a NUMERIC(9,2) comes back as 1234. Whatever
// is not SHORT or LONG is read as eight bytes, so call it only once IsExactNumber has accepted the
// type.
qint64 ReadExact(const TLocalColumn &column, const unsigned char *data)
{
    switch (column.Type) {
    case SQL_SHORT:
        return Read<qint16>(data);
    case SQL_LONG:
        return Read<qint32>(data);
    default:
        return Read<qint64>(data);
    }
}

double ReadFloat(const TLocalColumn &column, const unsigned char *data)
{
    return column.Type == SQL_FLOAT ? double(Read<float>(data)) : Read<double>(data);
}

// The default branch reads a full timestamp, so the column must already be known to hold a date, a
// time or a timestamp.
TDateTime ReadDateTime(const TLocalColumn &column, const unsigned char *data)
{
    switch (column.Type) {
    case SQL_TYPE_DATE:
        return DecodeFbDate(Read<ISC_DATE>(data));
    case SQL_TYPE_TIME:
        return DecodeFbTime(Read<ISC_TIME>(data));
    default:
        return DecodeFbTimestamp(Read<ISC_TIMESTAMP>(data));
    }
}

// With scale -2, 1234 becomes 1234 / 100 = 12.34. Dividing by the power of ten avoids multiplying
// by 0.01, which has no exact binary form.
double ScaledToFloat(qint64 value, int scale)
{
    return scale < 0 ? double(value) / std::pow(10.0, -scale) : double(value) * std::pow(10.0, scale);
}

EConvertError NotInt32Error(const QString &valueText, const QString &fieldName)
{
    return EConvertError(
        QStringLiteral("La valeur %1 du champ %2 n'est pas un entier 32 bits").arg(valueText, fieldName));
}

// The platform's database layer rounds a number with a fraction to the nearest integer, a half to the
// even neighbour; a value beyond 32 bits has no integer form.
qint32 RoundToInteger(double value, const QString &fieldName)
{
    // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    const double rounded = std::nearbyint(value);
    // The range is tested before the cast, because converting a double that does not fit is
    // undefined behaviour. NaN would pass both comparisons, hence isfinite. 2147483647.4 rounds
    // down and is accepted, while 2147483647.5 rounds to 2147483648 and is refused.
    if (!std::isfinite(rounded) || rounded < double(std::numeric_limits<qint32>::min()) ||
        rounded > double(std::numeric_limits<qint32>::max()))
        throw NotInt32Error(FloatToStr(value), fieldName);
    return qint32(rounded);
}

// Being noreturn, it can close a reader that has no value left to give back.
[[noreturn]] void RaiseCannotRead(const QString &fieldName, const QString &asWhat)
{
    throw EConvertError(QStringLiteral("Le champ %1 ne peut pas être lu comme %2").arg(fieldName, asWhat));
}

// The types that Firebird 4 added, as its client describes them when a session reads them as they are.
constexpr unsigned SqlTimestampTzEx = 32748;
constexpr unsigned SqlTimeTzEx = 32750;
constexpr unsigned SqlInt128 = 32752;
constexpr unsigned SqlTimestampTz = 32754;
constexpr unsigned SqlTimeTz = 32756;
constexpr unsigned SqlDec16 = 32760;
constexpr unsigned SqlDec34 = 32762;

} // namespace

// Must accept the same types as the readers below: a type added to one has to be added to the
// other. Accepting a column does not mean that every reader takes it; AsDateTime still raises on
// an integer, for instance.
bool IsReadableColumn(const TLocalColumn &column)
{
    // A NULL literal is read as NULL whatever is asked of it.
    return IsText(column.Type) || IsExactNumber(column.Type) || IsFloat(column.Type) || IsDateTime(column.Type) ||
           column.Type == SQL_BLOB || column.Type == SQL_BOOLEAN || column.Type == SQL_NULL;
}

// Names only types that IsReadableColumn refuses. A readable type ends up in the default branch,
// as unknown with its code.
QString ColumnTypeName(const TLocalColumn &column)
{
    switch (column.Type) {
    case SQL_ARRAY:
        return QStringLiteral("ARRAY");
    case SqlDec16:
        return QStringLiteral("DECFLOAT(16)");
    case SqlDec34:
        return QStringLiteral("DECFLOAT(34)");
    case SqlInt128:
        // The scale is stored negative, so -4 is shown as NUMERIC(38, 4).
        return column.Scale == 0 ? QStringLiteral("INT128") : QStringLiteral("NUMERIC(38, %1)").arg(-column.Scale);
    case SqlTimeTz:
    case SqlTimeTzEx:
        return QStringLiteral("TIME WITH TIME ZONE");
    case SqlTimestampTz:
    case SqlTimestampTzEx:
        return QStringLiteral("TIMESTAMP WITH TIME ZONE");
    default:
        return QStringLiteral("inconnu (code %1)").arg(column.Type);
    }
}

// Types with a decoding of their own are handled first, then numbers, then dates. Between them
// they cover the non-NULL types that IsReadableColumn accepts, so the final raise is left for the
// others.
QString TLocalField::AsString() const
{
    const TLocalQuery::TImpl &query = *FQuery.d;
    const TLocalColumn &column = query.Column(FColumn);
    if (query.IsNull(column))
        return QString();
    const unsigned char *data = query.Data(column);
    const auto *bytes = reinterpret_cast<const char *>(data);
    switch (column.Type) {
    case SQL_TEXT: {
        // A multi-byte character set pads the buffer to its widest form: keep the padding to the declared
        // length only.
        QString text = DecodeFbText(bytes, column.Length, column.CharSet);
        // A CHAR(5) in UTF-8 takes 20 bytes: "abc" arrives with 17 blanks, and the loop goes from
        // 20 down to 5, leaving "abc" and two blanks. It stops at the first character that is not
        // a blank, so content is not cut.
        qsizetype length = text.size();
        while (length > qsizetype(column.CharLength) && text.at(length - 1) == QLatin1Char(' '))
            --length;
        text.truncate(length);
        return text;
    }
    // A two-byte length comes before the characters; only that many bytes belong to the value,
    // whatever the rest of the buffer holds.
    case SQL_VARYING:
        return DecodeFbText(bytes + sizeof(qint16), Read<qint16>(data), column.CharSet);
    // The row carries only the blob's identifier, so its content has to be read from the engine
    // separately.
    case SQL_BLOB: {
        const QByteArray blob = query.ReadBlob(column);
        return DecodeFbText(blob.constData(), blob.size(), column.CharSet);
    }
    case SQL_BOOLEAN:
        return Read<FB_BOOLEAN>(data) ? QStringLiteral("True") : QStringLiteral("False");
    default:
        break;
    }
    // Goes from the integer straight to text, since a double cannot hold every 64-bit value
    // exactly.
    if (IsExactNumber(column.Type))
        return ScaledIntegerToText(ReadExact(column, data), column.Scale);
    if (IsFloat(column.Type))
        // the program's number text, always with "." whatever separator the run uses
        return FloatToStr(ReadFloat(column, data)).replace(DecimalSeparator(), QLatin1Char('.'));
    switch (column.Type) {
    case SQL_TYPE_DATE:
        return FormatDateFr(ReadDateTime(column, data));
    case SQL_TYPE_TIME:
        return FormatTimeFr(ReadDateTime(column, data));
    case SQL_TIMESTAMP:
        return FormatDateTimeFr(ReadDateTime(column, data));
    default:
        RaiseCannotRead(column.Alias, QStringLiteral("texte"));
    }
}

// Gives the UTF-8 form of what AsString returns, but spares VARCHAR and single-byte CHAR columns
// the detour through a QString. A multi-byte CHAR takes the long way because its padding is cut by
// characters, not bytes.
QByteArray TLocalField::AsUtf8() const
{
    const TLocalQuery::TImpl &query = *FQuery.d;
    const TLocalColumn &column = query.Column(FColumn);
    if (query.IsNull(column))
        return QByteArray();
    const unsigned char *data = query.Data(column);
    const auto *bytes = reinterpret_cast<const char *>(data);
    if (column.Type == SQL_VARYING)
        return DecodeFbTextToUtf8(bytes + sizeof(qint16), Read<qint16>(data), column.CharSet);
    // A single-byte set keeps a CHAR's whole declared length, as AsString does.
    if (column.Type == SQL_TEXT && FbMaxBytesPerChar(column.CharSet) == 1)
        return DecodeFbTextToUtf8(bytes, column.Length, column.CharSet);
    return AsString().toUtf8();
}

qint32 TLocalField::AsInteger() const
{
    const TLocalQuery::TImpl &query = *FQuery.d;
    const TLocalColumn &column = query.Column(FColumn);
    if (query.IsNull(column))
        return 0;
    const unsigned char *data = query.Data(column);
    if (IsExactNumber(column.Type)) {
        const qint64 value = ReadExact(column, data);
        // 12.50 in a NUMERIC(9,2) is stored as 1250, becomes 12.5 and rounds to 12; 13.50 gives
        // 14.
        if (column.Scale != 0)
            return RoundToInteger(ScaledToFloat(value, column.Scale), column.Alias);
        // Without a scale the test stays in integers. A BIGINT of 3000000000 raises here instead
        // of wrapping to a negative number.
        if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
            throw NotInt32Error(QString::number(value), column.Alias);
        return qint32(value);
    }
    if (IsFloat(column.Type))
        return RoundToInteger(ReadFloat(column, data), column.Alias);
    if (column.Type == SQL_BOOLEAN)
        return Read<FB_BOOLEAN>(data) ? 1 : 0;
    if (IsText(column.Type) || column.Type == SQL_BLOB) {
        // CHAR padding is not part of the number
        QString text = AsString();
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        if (const auto value = TryStrToInt(text))
            return *value;
        throw EConvertError(QStringLiteral("'%1' n'est pas une valeur entière correcte").arg(text));
    }
    RaiseCannotRead(column.Alias, QStringLiteral("entier"));
}

double TLocalField::AsFloat() const
{
    const TLocalQuery::TImpl &query = *FQuery.d;
    const TLocalColumn &column = query.Column(FColumn);
    if (query.IsNull(column))
        return 0.0;
    const unsigned char *data = query.Data(column);
    if (IsExactNumber(column.Type))
        return ScaledToFloat(ReadExact(column, data), column.Scale);
    if (IsFloat(column.Type))
        return ReadFloat(column, data);
    // A time of 18:00 contributes 0.75.
    if (IsDateTime(column.Type))
        // a day count with the time of day as its fraction
        return double(ReadDateTime(column, data).Ticks()) / double(TDateTime::TicksPerDay);
    if (column.Type == SQL_BOOLEAN)
        return Read<FB_BOOLEAN>(data) ? 1.0 : 0.0;
    if (IsText(column.Type) || column.Type == SQL_BLOB) {
        // numbers stored as text are written with "."
        const QString text = AsString().trimmed();
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (ok)
            return value;
        throw EConvertError(QStringLiteral("'%1' n'est pas une valeur numérique correcte").arg(text));
    }
    RaiseCannotRead(column.Alias, QStringLiteral("nombre"));
}

// Numbers and booleans are not converted, even though AsFloat turns a date-time into a number.
TDateTime TLocalField::AsDateTime() const
{
    const TLocalQuery::TImpl &query = *FQuery.d;
    const TLocalColumn &column = query.Column(FColumn);
    if (query.IsNull(column))
        return TDateTime();
    if (IsDateTime(column.Type))
        return ReadDateTime(column, query.Data(column));
    if (IsText(column.Type) || column.Type == SQL_BLOB) {
        const QString text = AsString();
        // The time-only form is tried second, and the error is raised only when both parsers
        // refuse the text.
        if (const auto value = TryParseDateTimeFr(text))
            return *value;
        if (const auto value = TryParseTimeFr(text))
            return *value;
        throw EConvertError(QStringLiteral("'%1' n'est pas une date et heure correcte").arg(text.trimmed()));
    }
    RaiseCannotRead(column.Alias, QStringLiteral("date et heure"));
}

// The way to tell a NULL from a stored 0 or empty text, which the readers return alike.
bool TLocalField::IsNull() const
{
    const TLocalQuery::TImpl &query = *FQuery.d;
    return query.IsNull(query.Column(FColumn));
}

// Looks only at the column's description, not at the row. A text blob answers false, although
// AsString reads it.
bool TLocalField::IsCharacter() const
{
    return IsText(FQuery.d->Column(FColumn).Type);
}
