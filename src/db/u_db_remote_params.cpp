#include "u_db_remote_params.h"

#include <cstring>

void TRemoteParams::SetText(const QString &name, const QString &value)
{
    FValues.insert(Key(name), value.toUtf8());
}

void TRemoteParams::SetInteger(const QString &name, qint64 value)
{
    FValues.insert(Key(name), value);
}

void TRemoteParams::SetFloat(const QString &name, double value)
{
    FValues.insert(Key(name), value);
}

void TRemoteParams::SetDateTime(const QString &name, const TDateTime &value)
{
    // Filled from the wall-clock parts, so that no time zone can move the value.
    MYSQL_TIME time;
    std::memset(&time, 0, sizeof(time));
    const QDate date = value.Date();
    time.year = unsigned(date.year());
    time.month = unsigned(date.month());
    time.day = unsigned(date.day());
    time.hour = unsigned(value.Hour());
    time.minute = unsigned(value.Minute());
    time.second = unsigned(value.Second());
    time.second_part = static_cast<unsigned long>(value.Microsecond());
    time.time_type = MYSQL_TIMESTAMP_DATETIME;
    FValues.insert(Key(name), time);
}

void TRemoteParams::SetNull(const QString &name)
{
    FValues.insert(Key(name), std::monostate());
}

void TRemoteParams::Clear()
{
    FValues.clear();
}

std::vector<MYSQL_BIND> TRemoteParams::Bind(const QStringList &names)
{
    std::vector<MYSQL_BIND> binds(size_t(names.size()));
    for (size_t i = 0; i < binds.size(); ++i) {
        MYSQL_BIND &bind = binds[i];
        std::memset(&bind, 0, sizeof(bind));
        bind.buffer_type = MYSQL_TYPE_NULL;
        const auto found = FValues.find(Key(names.at(qsizetype(i))));
        if (found == FValues.end())
            continue;
        TValue &value = found.value();
        if (auto *text = std::get_if<QByteArray>(&value)) {
            bind.buffer_type = MYSQL_TYPE_STRING;
            bind.buffer = text->data();
            bind.buffer_length = static_cast<unsigned long>(text->size());
        } else if (auto *integer = std::get_if<qint64>(&value)) {
            bind.buffer_type = MYSQL_TYPE_LONGLONG;
            bind.buffer = integer;
        } else if (auto *real = std::get_if<double>(&value)) {
            bind.buffer_type = MYSQL_TYPE_DOUBLE;
            bind.buffer = real;
        } else if (auto *time = std::get_if<MYSQL_TIME>(&value)) {
            bind.buffer_type = MYSQL_TYPE_DATETIME;
            bind.buffer = time;
        }
    }
    return binds;
}
