#pragma once

#include "u_datetime.h"

#include <QtGlobal>
#include <functional>

// The one source of "now" and of the millisecond tick count. Tests pin them with the guards below.

// The current local date and time as the wall clock shows it.
TDateTime Now();

// Milliseconds since an arbitrary start, as an unsigned 32-bit value that wraps around.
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
