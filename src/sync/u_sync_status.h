#pragma once

#include "support/u_clock.h"
#include "support/u_datetime.h"
#include "sync/u_sync_view.h"

#include <QString>
#include <optional>

// The one line that tells the staff of a practice, in plain French, whether the web site is up to date,
// what runs now, or since when and why synchronisation fails: under the buttons of the main window and in
// the hint of the notification area. It is derived from what the engine tells its view (each operation's
// progress and end) and the last synchronised date of the history; it keeps nothing on disk.
//
// - "À jour : dernière synchronisation réussie le 04/01/2027 à 14:32 (12 fiches envoyées aujourd'hui)";
// - "Synchronisation en cours : poids…", and the same for the other operations;
// - "Échec depuis 14:05 : le serveur MySQL ne répond pas (voir le journal)", the time of the first failure
//   of the run of failures, with its day when it is not today;
// - at rest, before any cycle of this run: the last synchronised date, or that there is none yet.
// A cycle the user stopped changes nothing. The day of "aujourd'hui" is that of the clock given.
//
// Threading: user-interface thread.
class TSyncStatus
{
public:
    explicit TSyncStatus(TDateTime (*now)() = ::Now) : FNow(now) {}

    // The end of the last synchronised window when the program starts (none when history.ini holds none).
    void SetLastSynchronised(const std::optional<TDateTime> &at) { FLastSuccess = at; }
    // Whether periodic synchronisation is on: at rest it says whether the site is kept up to date.
    void SetPeriodic(bool on) { FPeriodic = on; }

    void Started(TSyncOperation operation);
    void Progress(const TSyncProgress &progress);
    // rowsSent: the rows the operation sent to MySQL.
    void Ended(const TSyncEnd &end, const TSyncCause &cause, qint64 rowsSent);

    QString Text() const;

    // The words of a cause: "le serveur MySQL ne répond pas".
    static QString CauseText(const TSyncCause &cause);

private:
    QString RestText() const;
    // "04/01/2027 à 14:32".
    static QString When(const TDateTime &at);
    bool IsToday(const TDateTime &at) const;

    TDateTime (*FNow)();
    bool FPeriodic = false;
    std::optional<TSyncOperation> FRunning;
    QString FTable;
    std::optional<TDateTime> FLastSuccess;
    // The rows sent on the day of FSentDay.
    qint64 FSentToday = 0;
    QDate FSentDay;
    // The failure under way: since when, of which operation, why; none once a cycle completes.
    std::optional<TDateTime> FFailingSince;
    TSyncOperation FFailedOperation = TSyncOperation::Cycle;
    TSyncCause FCause;
};
