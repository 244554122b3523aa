#pragma once

#include "support/u_datetime.h"

#include <QtGlobal>
#include <functional>

// The one source of "now", of the steady clock and of the millisecond tick count, and the one place
// where a time zone is involved at all. Tests pin them with the guards below.
//
// Threading: user-interface thread only (Now() keeps the zone's offset between calls).

// The current local date and time as the wall clock shows it.
TDateTime Now();

// What the wall clock of the system's time zone shows at an instant given in milliseconds since
// 01/01/1970 00:00 UTC: what Now() returns at that instant.
TDateTime LocalDateTimeAt(qint64 utcMs);

// The longest real time, in milliseconds, that can lie between two readings of the wall clock of the
// system's time zone. A reading of the hour shown twice when the clocks go back counts, for from, as
// the first time it was shown and, for to, as the second; a reading that the zone never shows (the
// hour skipped in spring) counts with the offset of either side that gives the longer time.
qint64 LongestElapsedMs(const TDateTime &from, const TDateTime &to);

// Milliseconds since an arbitrary start on a clock that only moves forward: neither a change of the
// zone's offset nor a correction of the wall clock moves it, and it goes on counting while the computer
// sleeps.
qint64 SteadyMs();

// Milliseconds since an arbitrary start, on the same clock, as an unsigned 32-bit value that wraps around.
quint32 GetTickCount();

// Replaces Now() while it lives; the previous source comes back when it goes.
class TClockOverride
{
public:
    explicit TClockOverride(std::function<TDateTime()> now);
    ~TClockOverride();
    TClockOverride(const TClockOverride &) = delete;
    TClockOverride &operator=(const TClockOverride &) = delete;

private:
    std::function<TDateTime()> FPrevious;
};

// Replaces SteadyMs() while it lives.
class TSteadyClockOverride
{
public:
    explicit TSteadyClockOverride(std::function<qint64()> ms);
    ~TSteadyClockOverride();
    TSteadyClockOverride(const TSteadyClockOverride &) = delete;
    TSteadyClockOverride &operator=(const TSteadyClockOverride &) = delete;

private:
    std::function<qint64()> FPrevious;
};

// Replaces GetTickCount() while it lives.
class TTickCountOverride
{
public:
    explicit TTickCountOverride(std::function<quint32()> ticks);
    ~TTickCountOverride();
    TTickCountOverride(const TTickCountOverride &) = delete;
    TTickCountOverride &operator=(const TTickCountOverride &) = delete;

private:
    std::function<quint32()> FPrevious;
};
