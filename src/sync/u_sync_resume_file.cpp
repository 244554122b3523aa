/*
 * Adds sent IDs to a text file in one write per call, and trims an existing file back to its last
 * line end.
 */
#include "sync/u_sync_resume_file.h"

#include <algorithm>

void TResumeFile::Append(const std::vector<qint32> &ids)
{
    if (!FFile.isOpen() && !FFile.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QByteArray lines;
    // Twelve bytes hold ten digits and CR LF; a ten-digit negative ID takes thirteen, and the
    // array then grows.
    lines.reserve(qsizetype(ids.size()) * 12);
    for (const qint32 id : ids)
        lines += QByteArray::number(id) + "\r\n";
    FFile.write(lines);
    FFile.flush();
}

void TResumeFile::CutUnfinishedLine(const QString &fileName)
{
    QFile file(fileName);
    if (!file.exists() || !file.open(QIODevice::ReadWrite))
        return;
    // Backwards, a block at a time, to the last CR or LF.
    constexpr qint64 BlockSize = 4096;
    const qint64 size = file.size();
    // Stays 0 when no line end is found, which empties the file.
    qint64 kept = 0;
    for (qint64 end = size; end > 0;) {
        const qint64 start = std::max<qint64>(0, end - BlockSize);
        if (!file.seek(start))
            return;
        const QByteArray block = file.read(end - start);
        if (block.size() != end - start)
            return;
        const qsizetype lineEnd = std::max(block.lastIndexOf('\n'), block.lastIndexOf('\r'));
        if (lineEnd >= 0) {
            // In 5000 bytes with the last LF at 4500, start is 904 and lineEnd 3596, so 4501 bytes
            // are kept.
            kept = start + lineEnd + 1;
            break;
        }
        end = start;
    }
    if (kept < size)
        file.resize(kept);
}
