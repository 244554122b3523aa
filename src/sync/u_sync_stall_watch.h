#pragma once

#include "support/u_datetime.h"

#include <QtGlobal>

// Whether periodic synchronisation is stuck: on, and no cycle completed for longer than three times its
// frequency, and never less than MinimumMinutes (a cycle that fails or never starts is told at every
// tick, one that never completes only here). Counted from the later of the last complete cycle and the
// start of periodic synchronisation.
//
// Threading: user-interface thread only.
class TStallWatch
{
public:
    static constexpr qint32 MinimumMinutes = 15;

    void Started(const TDateTime &now) { FStarted = now; }
    // True when a stall begins now: once, until a cycle completes.
    bool Begins(const TDateTime &now, const TDateTime &lastComplete, qint32 frequencyMinutes);
    // True when it ends a stall.
    bool CycleCompleted();

private:
    TDateTime FStarted;
    bool FStalled = false;
};
