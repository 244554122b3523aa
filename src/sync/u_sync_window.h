#pragma once

#include "support/u_datetime.h"

#include <QtGlobal>
#include <optional>

// The lower bound of a cycle's window of DT_EDIT values. It is L, the end of the last complete window,
// unless the wall clock has gone back since L was read (the autumn change, a correction): a row edited
// after that may carry a DT_EDIT at or below L, so the window then starts at U minus the time really
// elapsed since L was read, whichever is earlier. That time is measured on the steady clock when this
// run read L, else from the time zone's offsets (L read from history.ini, or typed in the parameters
// dialog) as the longest time the two readings allow. A row sent twice is harmless; U always becomes
// the next L.
//
// Threading: user-interface thread only.
class TSynchroWindow
{
public:
    // The lower bound for the window that ends at now, read at steadyMs on the steady clock.
    TDateTime From(const TDateTime &last, const TDateTime &now, qint64 steadyMs) const;
    // The window that ended at end, read at steadyMs, was synchronised completely: end is the next L.
    void Completed(const TDateTime &end, qint64 steadyMs);

private:
    struct TReading
    {
        TDateTime WallClock;
        qint64 SteadyMs = 0;
    };
    std::optional<TReading> FLastEnd;
};
