/*
 * Computes where the next window starts: From measures back from now by the steady clock if
 * Completed remembered that same end in this run, and otherwise by LongestElapsedMs.
 */
#include "sync/u_sync_window.h"

#include "support/u_clock.h"

#include <algorithm>

TDateTime TSynchroWindow::From(const TDateTime &last, const TDateTime &now, qint64 steadyMs) const
{
    const qint64 elapsedMs =
        FLastEnd && FLastEnd->WallClock == last ? steadyMs - FLastEnd->SteadyMs : LongestElapsedMs(last, now);
    // Ticks are microseconds. If last is 03:00, the clock then goes back an hour and ten minutes
    // pass, now is 02:10 and the result is 02:00.
    return std::min(last, TDateTime::FromTicks(now.Ticks() - elapsedMs * 1000));
}

void TSynchroWindow::Completed(const TDateTime &end, qint64 steadyMs)
{
    FLastEnd = TReading{end, steadyMs};
}
