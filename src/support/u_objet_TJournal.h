#pragma once

#include "support/u_datetime.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

// The log kept on disk: every line the window shows, time stamp included, goes to one file a day,
// journal/tidewell-YYYY-MM-DD.log in the program's folder, in UTF-8 with CR LF line ends. A line goes
// to the file of the day of its own time stamp.
//
// A long operation logs hundreds of thousands of lines, so lines are gathered in memory and written at
// least once a second (and on Flush, and when the journal goes): a crash loses at most the last second.
// Files of days older than the days kept are deleted when the journal opens and at each change of day
// (at midnight, or at the first line of a new day, whichever comes first).
//
// A file that cannot be written (a full disk, a folder that cannot be written) is reported once through
// OnError, with the system's reason; its lines are dropped and counted, and the journal tries again at the
// next write. The first write that succeeds after is reported through OnRecovered, with the count of the
// lines the files miss. A write cut short is cut back to the file's last whole line.
//
// Threading: the user-interface thread only (it runs timers).
class TJournal : public QObject
{
    Q_OBJECT

public:
    static constexpr int FlushEveryMs = 1000;

    // appFolder ends with a separator. Nothing is written before Open.
    explicit TJournal(const QString &appFolder, QObject *parent = nullptr);
    ~TJournal() override;

    // Starts the journal; daysKept 0 (or less) writes no file and deletes none.
    void Open(qint32 daysKept);
    bool Enabled() const { return FDaysKept > 0; }

    // One line as the window shows it; stamp is the time it shows, which names the file.
    void Write(const TDateTime &stamp, const QString &line);
    // Lines shown together, each as start + line: one time stamp for all of them.
    void Write(const TDateTime &stamp, const QString &start, const QStringList &lines);
    // Writes the lines gathered so far.
    void Flush();
    // What the midnight timer runs: on a new day, deletes the files that became too old.
    void CheckDay();

    QString FolderName() const { return FFolder; }
    QString FileName(const QDate &day) const;
    // The file of the day Now() gives.
    QString TodayFileName() const;

    // Told the one line that says what could not be written, and the one that says it can be again.
    std::function<void(const QString &message)> OnError;
    std::function<void(const QString &message)> OnRecovered;
    // Whether the last write failed.
    bool Failing() const { return FFailing; }

private:
    // The day of the lines about to be gathered.
    void Gathering(const TDateTime &stamp);
    void Gather(const QString &start, const QString &line);
    void DeleteOldFiles(const QDate &today);
    void ArmMidnightTimer();
    // Writes the waiting lines, or drops them and reports; false then.
    bool WritePending();

    QString FFolder;
    qint32 FDaysKept = 0;
    // Lines waiting, each ending with CR LF, all of the day FPendingDay.
    QString FPending;
    QDate FPendingDay;
    // The day whose old files were last deleted.
    QDate FCurrentDay;
    bool FFailing = false;
    qint64 FDroppedLines = 0;
    QTimer FFlushTimer;
    QTimer FMidnightTimer;
};
