#pragma once

#include <QFile>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <vector>

// The IDs a full upload has sent for one table ("ID_deja_fait_<table>.tmp"): one decimal ID a line, each
// ended by CR LF; read when the upload starts, appended while it runs. IDs are appended once MySQL has
// taken their rows, and are on disk before further rows are sent. The file is made only when the first ID
// comes.
//
// The file never lists a row that MySQL does not hold, and never keeps a cut line that the next ID would
// join (a cut "16" followed by "40961" would read 1640961): an append that fails or stops short (a full
// disk) is cut back to the file's last whole line before anything else is written, and its rows count as
// not recorded, so that the next full upload sends them again. That is told once, through the given log.
class TResumeFile
{
public:
    using TLog = std::function<void(const QString &line)>;

    // The IDs a resume file lists, sorted once so that each row is looked up in logarithmic time.
    class TDoneIDs
    {
    public:
        bool Contains(qint32 id) const;

    private:
        friend class TResumeFile;
        std::vector<qint32> FIds;
    };
    // The IDs the file lists, its unfinished last line cut first (CutUnfinishedLine); none for a file that
    // is missing or cannot be read. leftOut: how many of its lines are no ID (LoadIntegerListFromFile).
    static TDoneIDs LoadDoneIDs(const QString &fileName, qint64 &leftOut);

    TResumeFile(const QString &fileName, TLog log) : FFile(fileName), FLog(std::move(log)) {}
    void Append(const std::vector<qint32> &ids);

    // Cuts a last line that has no line end (a crash or a full disk stopped its writing, or a hand edit):
    // it may be the start of a longer ID, and the next ID appended would join it. Its row is then sent
    // again. Done at the start of a full upload, before the file is read, and after an append that could
    // not be cut back; false when the file cannot be read or changed (it is then left as it is).
    static bool CutUnfinishedLine(const QString &fileName);

private:
    // The rows of ids were sent but cannot be recorded, for this reason.
    void NotRecorded(const std::vector<qint32> &ids, const QString &reason);

    QFile FFile;
    TLog FLog;
    // An append failed and the file may still end in the middle of a line.
    bool FMayEndInsideLine = false;
    bool FFailureTold = false;
};
