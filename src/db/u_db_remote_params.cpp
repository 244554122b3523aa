/*
 * Turns values into the MYSQL_BIND array that the execution of a prepared statement reads, with
 * the values looked up by name or taken in order from an array. Both ways reset the binds, then
 * add one for each place, so that the order of the binds is the order of the places. Text,
 * integers and doubles are not copied: their binds point into the caller's value, while date-times
 * are converted into storage that the binds object owns. Apart from that, the room a value takes
 * in the execution packet can be computed without binding it.
 */
#include "db/u_db_remote_params.h"

#include <cstring>

namespace {

const TRemoteValue NullValue;

} // namespace

void TRemoteBinds::Reset(size_t count)
{
    FBinds.clear();
    FTimes.clear();
    FBinds.reserve(count);
}

void TRemoteBinds::Add(const TRemoteValue &value)
{
    MYSQL_BIND bind;
    // Zeroing also leaves is_unsigned at 0, so that a qint64 travels as a signed number.
    std::memset(&bind, 0, sizeof(bind));
    // Stays so for a value that none of the branches below takes, which is how NULL is bound.
    bind.buffer_type = MYSQL_TYPE_NULL;
    // The client only reads through these pointers while the statement executes.
    if (const auto *text = std::get_if<QByteArray>(&value)) {
        bind.buffer_type = MYSQL_TYPE_STRING;
        bind.buffer = const_cast<char *>(text->constData());
        bind.buffer_length = static_cast<unsigned long>(text->size());
    } else if (const auto *integer = std::get_if<qint64>(&value)) {
        bind.buffer_type = MYSQL_TYPE_LONGLONG;
        bind.buffer = const_cast<qint64 *>(integer);
    } else if (const auto *real = std::get_if<double>(&value)) {
        bind.buffer_type = MYSQL_TYPE_DOUBLE;
        bind.buffer = const_cast<double *>(real);
    } else if (const auto *dateTime = std::get_if<TDateTime>(&value)) {
        // Filled from the wall-clock parts, so that no time zone can move the value.
        // Each part taken once: a full upload binds two or three date-times a row.
        MYSQL_TIME time;
        std::memset(&time, 0, sizeof(time));
        int year = 0;
        int month = 0;
        int day = 0;
        dateTime->Date().getDate(&year, &month, &day);
        const qint64 ticks = dateTime->TimeOfDayTicks();
        // Whole seconds since midnight: 45296 gives 12 hours, 34 minutes (754 % 60) and 56
        // seconds.
        const qint64 seconds = ticks / TDateTime::TicksPerSecond;
        time.year = unsigned(year);
        time.month = unsigned(month);
        time.day = unsigned(day);
        time.hour = unsigned(seconds / 3600);
        time.minute = unsigned(seconds / 60 % 60);
        time.second = unsigned(seconds % 60);
        time.second_part = static_cast<unsigned long>(ticks % TDateTime::TicksPerSecond);
        time.time_type = MYSQL_TIMESTAMP_DATETIME;
        FTimes.push_back(time);
        bind.buffer_type = MYSQL_TYPE_DATETIME;
        bind.buffer = &FTimes.back();
    }
    FBinds.push_back(bind);
}

void TRemoteParams::Bind(const QStringList &names, TRemoteBinds &binds) const
{
    binds.Reset(size_t(names.size()));
    for (const QString &name : names) {
        const auto found = FValues.constFind(name.toLower());
        // Both branches are lvalues, so Add gets the stored value itself: a temporary copy would
        // leave the bind pointing at freed memory.
        binds.Add(found == FValues.constEnd() ? NullValue : found.value());
    }
}

void TRemoteParams::Bind(const TRemoteValue *values, size_t count, TRemoteBinds &binds)
{
    binds.Reset(count);
    for (const TRemoteValue *value = values; value != values + count; ++value)
        binds.Add(*value);
}

qint64 RemotePacketBytes(const TRemoteValue &value)
{
    // Two bytes of type and, at most, one of the NULL bitmap, then the value itself.
    constexpr qint64 Header = 3;
    if (const auto *text = std::get_if<QByteArray>(&value)) {
        const qint64 length = text->size();
        // The length goes before the text in 1, 3, 4 or 9 bytes: a text of 250 bytes counts 3 + 1
        // + 250 = 254, one of 251 bytes 3 + 3 + 251 = 257.
        const qint64 lengthBytes = length < 251 ? 1 : length < 65536 ? 3 : length < 16777216 ? 4 : 9;
        return Header + lengthBytes + length;
    }
    if (std::holds_alternative<qint64>(value) || std::holds_alternative<double>(value))
        return Header + 8;
    // A date-time at its longest: one byte of length, four of date, three of time, four of
    // microseconds.
    if (std::holds_alternative<TDateTime>(value))
        return Header + 12;
    return Header;
}
