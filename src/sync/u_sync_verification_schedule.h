#pragma once

#include "support/u_datetime.h"

#include <QDate>
#include <QString>
#include <functional>

// When the verification runs by itself: after the first cycle of the day that completed at or after
// HeureVerification ("hh:mm"; empty: never). A computer that is off at that hour verifies after its first
// complete cycle past it. A last synchronised date that could not be trusted calls for one right after
// the next complete cycle, whatever HeureVerification holds.
//
// Threading: user-interface thread only.
class TVerificationSchedule
{
public:
    using TLog = std::function<void(const QString &)>;

    // Whether a cycle that started at cycleStart and completed calls for the verification; the day is
    // then taken. A HeureVerification that is no time is reported once, through log, and never verifies.
    bool DueAfterCycle(const QString &heureVerification, const TDateTime &cycleStart, const TLog &log);
    void ForceAfterNextCycle() { FForced = true; }

private:
    // The day of the last verification started after a cycle.
    QDate FLastDay;
    bool FBadTimeReported = false;
    bool FForced = false;
};
