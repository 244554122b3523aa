#include "sync/u_sync_verification_schedule.h"

#include <QTime>

bool TVerificationSchedule::DueAfterCycle(const QString &heureVerification, const TDateTime &cycleStart,
                                          const TLog &log)
{
    const QString &text = heureVerification;
    if (text.isEmpty())
        return false;
    QTime time = QTime::fromString(text, QStringLiteral("HH:mm"));
    if (!time.isValid())
        time = QTime::fromString(text, QStringLiteral("H:mm"));
    if (!time.isValid()) {
        if (!FBadTimeReported) {
            FBadTimeReported = true;
            log(QStringLiteral("HeureVerification=%1 dans config.ini n'est pas une heure hh:mm : pas de "
                               "vérification automatique")
                    .arg(text));
        }
        return false;
    }
    const qint64 due = qint64(time.msecsSinceStartOfDay()) * 1000;
    if (cycleStart.TimeOfDayTicks() < due || FLastDay == cycleStart.Date())
        return false;
    FLastDay = cycleStart.Date();
    return true;
}
