/*
 * Measures the time since the later of start and last complete cycle, and reports a stall once by
 * holding FStalled until a cycle completes.
 */
#include "sync/u_sync_stall_watch.h"

#include <algorithm>
#include <utility>

bool TStallWatch::Begins(const TDateTime &now, const TDateTime &lastComplete, qint32 frequencyMinutes)
{
    if (FStalled)
        return false;
    // A frequency of 4 gives 12, raised to 15; a frequency of 10 gives 30.
    const qint64 minutes = std::max<qint64>(3 * qint64(frequencyMinutes), MinimumMinutes);
    const qint64 since = std::max(lastComplete, FStarted).Ticks();
    FStalled = now.Ticks() - since > minutes * 60 * TDateTime::TicksPerSecond;
    return FStalled;
}

bool TStallWatch::CycleCompleted()
{
    return std::exchange(FStalled, false);
}
