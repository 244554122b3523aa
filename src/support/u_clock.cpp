#include "u_clock.h"

#include <QDateTime>
#include <QElapsedTimer>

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
    // Taken apart into the wall-clock date and time once, here; nothing converts it afterwards.
    const QDateTime now = QDateTime::currentDateTime();
    return TDateTime::FromDateAndTime(now.date(), now.time().msecsSinceStartOfDay());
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
