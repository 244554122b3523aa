#pragma once

#include <QFile>
#include <QString>
#include <vector>

// The IDs a full upload has sent for one table: one decimal ID a line, each ended by CR LF. IDs are
// appended once MySQL has taken their rows, and are on disk before further rows are sent. The file is
// made only when the first ID comes. A failure to write is ignored: those rows are only sent again
// by the next full upload.
class TResumeFile
{
public:
    explicit TResumeFile(const QString &fileName) : FFile(fileName) {}
    void Append(const std::vector<qint32> &ids);

    // Cuts a last line that has no line end (a crash or a full disk stopped its writing, or a hand edit):
    // it may be the start of a longer ID, and the next ID appended would join it. Its row is then sent
    // again. Done once at the start of a full upload, before the file is read; a file that cannot be
    // read or changed is left as it is.
    static void CutUnfinishedLine(const QString &fileName);

private:
    QFile FFile;
};
