#include "u_clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <limits>

namespace {

std::function<TDateTime()> &NowSource()
{
    static std::function<TDateTime()> source;
    return source;
}

std::function<quint32()> &TickSource()
{
    static std::function<quint32()> source;
    return source;
}

} // namespace

TDateTime Now()
{
    if (NowSource())
        return NowSource()();
    // The wall clock is the UTC clock plus the local offset. Asking the time zone for the offset costs a
    // look at the zone files, and the log asks for the time at every line, so the offset is asked
    // again only once a second has passed. This is the one place where a zone is involved at all.
    static qint64 offsetMs = 0;
    static qint64 offsetCheckedAtMs = std::numeric_limits<qint64>::min();
    const qint64 utcMs = QDateTime::currentMSecsSinceEpoch();
    if (utcMs - offsetCheckedAtMs >= 1000 || utcMs < offsetCheckedAtMs) {
        offsetMs = qint64(QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc()) * 1000;
        offsetCheckedAtMs = utcMs;
    }
    constexpr qint64 UnixEpochDays = 25569; // 01/01/1970 counted from 30/12/1899
    return TDateTime::FromTicks(UnixEpochDays * TDateTime::TicksPerDay + (utcMs + offsetMs) * 1000);
}

quint32 GetTickCount()
{
    if (TickSource())
        return TickSource()();
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return quint32(timer.elapsed());
}

TClockOverride::TClockOverride(std::function<TDateTime()> now) : FPrevious(std::move(NowSource()))
{
    NowSource() = std::move(now);
}

TClockOverride::~TClockOverride()
{
    NowSource() = std::move(FPrevious);
}

TTickCountOverride::TTickCountOverride(std::function<quint32()> ticks) : FPrevious(std::move(TickSource()))
{
    TickSource() = std::move(ticks);
}

TTickCountOverride::~TTickCountOverride()
{
    TickSource() = std::move(FPrevious);
}
