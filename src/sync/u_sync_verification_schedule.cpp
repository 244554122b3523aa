/*
 * Decides, from the start time of a completed cycle and the time text it is handed, whether a
 * verification is called for, and keeps the day already taken and any forced request between
 * calls.
 */
#include "sync/u_sync_verification_schedule.h"

#include <QTime>
#include <utility>

bool TVerificationSchedule::DueAfterCycle(const QString &heureVerification, const TDateTime &cycleStart,
                                          const TLog &log)
{
    // Lowered before the time is parsed, so one request gives one verification even when the text
    // is empty or invalid.
    const bool forced = std::exchange(FForced, false);
    const QString &text = heureVerification;
    QTime time;
    if (!text.isEmpty()) {
        time = QTime::fromString(text, QStringLiteral("HH:mm"));
        if (!time.isValid())
            time = QTime::fromString(text, QStringLiteral("H:mm"));
        if (!time.isValid() && !FBadTimeReported) {
            FBadTimeReported = true;
            log(QStringLiteral("HeureVerification=%1 dans config.ini n'est pas une heure hh:mm : pas de "
                               "vérification automatique")
                    .arg(text));
        }
    }
    // Past the day's hour, a verification, forced or not, is the day's.
    const bool pastTheHour =
        time.isValid() && cycleStart.TimeOfDayTicks() >= qint64(time.msecsSinceStartOfDay()) * 1000;
    const bool daily = pastTheHour && FLastDay != cycleStart.Date();
    // A forced run before the hour leaves the day free.
    if (pastTheHour && (daily || forced))
        FLastDay = cycleStart.Date();
    return daily || forced;
}
