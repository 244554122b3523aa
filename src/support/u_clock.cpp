#include "support/u_clock.h"

#include "support/u_clock_boot.h"

#include <QDateTime>
#include <algorithm>
#include <limits>

namespace {

constexpr qint64 UnixEpochDays = 25569; // 01/01/1970 counted from 30/12/1899
constexpr qint64 MsPerDay = 86400000;

std::function<TDateTime()> &NowSource()
{
    static std::function<TDateTime()> source;
    return source;
}

std::function<qint64()> &SteadySource()
{
    static std::function<qint64()> source;
    return source;
}

std::function<quint32()> &TickSource()
{
    static std::function<quint32()> source;
    return source;
}

qint64 RealSteadyMs()
{
    // Counted from the first reading, as the program's own ticks always were; the time the computer
    // spends asleep counts, so that a cycle after a night of sleep knows how long it really was.
    static const qint64 start = BootClockMs();
    return BootClockMs() - start;
}

// How far the system zone's wall clock is ahead of UTC at an instant.
qint64 OffsetMsAt(qint64 utcMs)
{
    return qint64(QDateTime::fromMSecsSinceEpoch(utcMs, Qt::LocalTime).offsetFromUtc()) * 1000;
}

// A reading of the wall clock as milliseconds since 01/01/1970, as if it were UTC.
qint64 ReadingMs(const TDateTime &reading)
{
    return reading.Ticks() / 1000 - UnixEpochDays * MsPerDay;
}

// The first and the last instant at which the zone's wall clock showed this reading. The offsets on
// either side of it are those of a day before and a day after: zones change theirs months apart.
std::pair<qint64, qint64> Instants(const TDateTime &reading)
{
    const qint64 ms = ReadingMs(reading);
    const qint64 offsets[] = {OffsetMsAt(ms - MsPerDay), OffsetMsAt(ms + MsPerDay)};
    qint64 first = std::numeric_limits<qint64>::max();
    qint64 last = std::numeric_limits<qint64>::min();
    for (const bool shownOnly : {true, false}) {
        for (const qint64 offset : offsets) {
            const qint64 instant = ms - offset;
            if (shownOnly && OffsetMsAt(instant) != offset)
                continue;
            first = std::min(first, instant);
            last = std::max(last, instant);
        }
        if (first <= last)
            break; // a reading the zone shows; only one it never shows needs both offsets
    }
    return {first, last};
}

} // namespace

TDateTime Now()
{
    if (NowSource())
        return NowSource()();
    return LocalDateTimeAt(QDateTime::currentMSecsSinceEpoch());
}

TDateTime LocalDateTimeAt(qint64 utcMs)
{
    // Asking the zone for its offset costs a look at the zone files, and the log asks for the time at
    // every line: an offset found is kept for the second that follows, unless the zone changes it
    // within that second.
    static qint64 offsetMs = 0;
    static qint64 keptFromMs = 0;
    static qint64 keptUntilMs = 0; // nothing kept at first
    if (utcMs < keptFromMs || utcMs >= keptUntilMs) {
        offsetMs = OffsetMsAt(utcMs);
        keptFromMs = utcMs;
        keptUntilMs = OffsetMsAt(utcMs + 1000) == offsetMs ? utcMs + 1000 : utcMs + 1;
    }
    return TDateTime::FromTicks((UnixEpochDays * MsPerDay + utcMs + offsetMs) * 1000);
}

qint64 LongestElapsedMs(const TDateTime &from, const TDateTime &to)
{
    return Instants(to).second - Instants(from).first;
}

qint64 SteadyMs()
{
    if (SteadySource())
        return SteadySource()();
    return RealSteadyMs();
}

quint32 GetTickCount()
{
    if (TickSource())
        return TickSource()();
    return quint32(RealSteadyMs());
}

TClockOverride::TClockOverride(std::function<TDateTime()> now) : FPrevious(std::move(NowSource()))
{
    NowSource() = std::move(now);
}

TClockOverride::~TClockOverride()
{
    NowSource() = std::move(FPrevious);
}

TSteadyClockOverride::TSteadyClockOverride(std::function<qint64()> ms) : FPrevious(std::move(SteadySource()))
{
    SteadySource() = std::move(ms);
}

TSteadyClockOverride::~TSteadyClockOverride()
{
    SteadySource() = std::move(FPrevious);
}

TTickCountOverride::TTickCountOverride(std::function<quint32()> ticks) : FPrevious(std::move(TickSource()))
{
    TickSource() = std::move(ticks);
}

TTickCountOverride::~TTickCountOverride()
{
    TickSource() = std::move(FPrevious);
}
