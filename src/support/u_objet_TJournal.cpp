#include "support/u_objet_TJournal.h"

#include "support/u_clock.h"
#include "support/u_file_write.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString FilePrefix = QStringLiteral("tidewell-");
const QString FileSuffix = QStringLiteral(".log");
const QString DateForm = QStringLiteral("yyyy-MM-dd");

// Past this many characters waiting, they are written at once: memory stays small during a flood.
constexpr qsizetype PendingLimit = 256 * 1024;
// The midnight timer also wakes every hour, so that a change of the wall clock is followed.
constexpr qint64 LongestWaitMs = 3600 * 1000;

} // namespace

TJournal::TJournal(const QString &appFolder, QObject *parent)
    : QObject(parent), FFolder(appFolder + QStringLiteral("journal/"))
{
    FFlushTimer.setSingleShot(true);
    FFlushTimer.setInterval(FlushEveryMs);
    connect(&FFlushTimer, &QTimer::timeout, this, &TJournal::Flush);
    FMidnightTimer.setSingleShot(true);
    connect(&FMidnightTimer, &QTimer::timeout, this, [this] {
        CheckDay();
        ArmMidnightTimer();
    });
}

TJournal::~TJournal()
{
    Flush();
}

void TJournal::Open(qint32 daysKept)
{
    FDaysKept = qMax(0, daysKept);
    if (!Enabled()) {
        // Reopening with nothing to keep also throws away the lines still waiting.
        FFlushTimer.stop();
        FMidnightTimer.stop();
        FPending.clear();
        return;
    }
    FCurrentDay = Now().Date();
    DeleteOldFiles(FCurrentDay);
    ArmMidnightTimer();
}

QString TJournal::FileName(const QDate &day) const
{
    return FFolder + FilePrefix + day.toString(DateForm) + FileSuffix;
}

QString TJournal::TodayFileName() const
{
    return FileName(Now().Date());
}

void TJournal::Write(const TDateTime &stamp, const QString &line)
{
    if (!Enabled())
        return;
    Gathering(stamp);
    Gather(QString(), line);
    if (!FPending.isEmpty() && !FFlushTimer.isActive())
        FFlushTimer.start();
}

void TJournal::Write(const TDateTime &stamp, const QString &start, const QStringList &lines)
{
    if (!Enabled())
        return;
    Gathering(stamp);
    for (const QString &line : lines)
        Gather(start, line);
    if (!FPending.isEmpty() && !FFlushTimer.isActive())
        FFlushTimer.start();
}

void TJournal::Gathering(const TDateTime &stamp)
{
    const QDate day = stamp.Date();
    if (day != FPendingDay) {
        WritePending();
        FPendingDay = day;
        if (day > FCurrentDay) {
            FCurrentDay = day;
            DeleteOldFiles(day);
        }
    }
}

void TJournal::Gather(const QString &start, const QString &line)
{
    FPending += start;
    if (line.contains(QLatin1Char('\n')))
        FPending += QString(line).replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    else
        FPending += line;
    FPending += QLatin1String("\r\n");
    if (FPending.size() >= PendingLimit)
        WritePending();
}

void TJournal::Flush()
{
    FFlushTimer.stop();
    WritePending();
}

void TJournal::CheckDay()
{
    if (!Enabled())
        return;
    const QDate today = Now().Date();
    if (today > FCurrentDay) {
        FCurrentDay = today;
        DeleteOldFiles(today);
    }
}

void TJournal::ArmMidnightTimer()
{
    // Division by 1000 rounds down, so 1 is added to land past midnight and not just before it:
    // with 500 ticks left, the wait is 0 + 1 = 1 ms.
    const qint64 untilMidnightMs = (TDateTime::TicksPerDay - Now().TimeOfDayTicks()) / 1000 + 1;
    FMidnightTimer.start(int(qBound<qint64>(1, untilMidnightMs, LongestWaitMs)));
}

void TJournal::DeleteOldFiles(const QDate &today)
{
    // The oldest day itself stays: with 7 days kept, on the 10th the file of the 3rd remains and
    // that of the 2nd goes.
    const QDate oldest = today.addDays(-FDaysKept);
    const QDir folder(FFolder);
    const QStringList names = folder.entryList({FilePrefix + QStringLiteral("*") + FileSuffix}, QDir::Files);
    for (const QString &name : names) {
        const QString datePart = name.mid(FilePrefix.size(), name.size() - FilePrefix.size() - FileSuffix.size());
        const QDate day = QDate::fromString(datePart, DateForm);
        // A name whose middle part is not a date gives an invalid day, and that file is left
        // alone.
        if (day.isValid() && day < oldest)
            QFile::remove(folder.filePath(name)); // one that stays is tried again the next day
    }
}

bool TJournal::WritePending()
{
    if (FPending.isEmpty())
        return true;
    const QString fileName = FileName(FPendingDay);
    // Opened for each write, so that a file or folder deleted meanwhile is made again. Unbuffered, so that a
    // full disk is seen at the write, with the system's reason.
    QFile file(fileName);
    QString error;
    if (!QDir().mkpath(FFolder)) {
        error = QStringLiteral("dossier impossible à créer");
    } else if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        error = file.errorString();
    } else {
        const qint64 before = file.size();
        // A line cut by a full disk would join the first line written once there is room again.
        if (!WriteChecked(file, FPending.toUtf8(), error))
            file.resize(before);
    }
    // Kept in memory, the lines of a folder that stays unwritable would pile up: they are dropped, and
    // counted.
    const qint64 lines = error.isEmpty() ? 0 : FPending.count(QLatin1String("\r\n"));
    FPending.resize(0);
    if (error.isEmpty()) {
        if (FFailing) {
            FFailing = false;
            if (OnRecovered)
                OnRecovered(QStringLiteral("Le journal %1 est de nouveau écrit ; %2 ligne(s) n'ont pas pu y être "
                                           "écrites, elles ne sont que dans cette fenêtre.")
                                .arg(fileName)
                                .arg(FDroppedLines));
            FDroppedLines = 0;
        }
        return true;
    }
    FDroppedLines += lines;
    if (!FFailing) {
        FFailing = true;
        if (OnError)
            OnError(QStringLiteral("Impossible d'écrire le journal %1 : %2 ; l'historique n'est gardé que dans "
                                   "cette fenêtre.")
                        .arg(fileName, error));
    }
    return false;
}
