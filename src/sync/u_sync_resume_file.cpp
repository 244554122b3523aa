/*
 * Keeps the IDs already sent in a text file and reads them back for the next run. LoadDoneIDs
 * trims the file and loads it into a sorted vector, which Contains searches. Append writes a batch
 * as whole lines and takes a partial write back; a batch that fails ends in NotRecorded. Loading
 * and appending share CutUnfinishedLine, which restores a file that stops inside a line.
 */
#include "sync/u_sync_resume_file.h"

#include "support/u_common.h"
#include "support/u_file_write.h"
#include "support/u_objet_TIntegerList.h"

#include <QFileInfo>
#include <algorithm>
#include <charconv>

bool TResumeFile::TDoneIDs::Contains(qint32 id) const
{
    return std::binary_search(FIds.begin(), FIds.end(), id);
}

TResumeFile::TDoneIDs TResumeFile::LoadDoneIDs(const QString &fileName, qint64 &leftOut)
{
    leftOut = 0;
    TDoneIDs done;
    CutUnfinishedLine(fileName);
    if (!QFileInfo::exists(fileName))
        return done;
    TIntegerList list;
    leftOut = LoadIntegerListFromFile(list, fileName);
    done.FIds.reserve(size_t(list.Count()));
    for (qint32 i = 0; i < list.Count(); ++i)
        done.FIds.push_back(list[i]);
    // Contains uses a binary search, which needs this order; an ID listed twice does no harm.
    std::sort(done.FIds.begin(), done.FIds.end());
    return done;
}

void TResumeFile::Append(const std::vector<qint32> &ids)
{
    // Closed before the cut, which works on the same file through a QFile of its own; the open
    // below then starts a fresh append.
    if (FMayEndInsideLine) {
        FFile.close();
        if (!CutUnfinishedLine(FFile.fileName())) {
            NotRecorded(ids, QStringLiteral("la fin de ce fichier, coupée, ne peut pas être retirée"));
            return;
        }
        FMayEndInsideLine = false;
    }
    // Unbuffered: each write reaches the system, which tells at once what it could not take.
    if (!FFile.isOpen() && !FFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        NotRecorded(ids, FFile.errorString());
        return;
    }
    // Formatted in place: a full upload appends hundreds of thousands of IDs.
    constexpr qsizetype LongestLine = 13; // "-2147483648\r\n"
    // Sized for the worst case, so to_chars cannot run out of room. IDs 7 and 40961 reserve 26
    // bytes and use 3 + 7 = 10, to which the array is then truncated.
    QByteArray lines(qsizetype(ids.size()) * LongestLine, Qt::Uninitialized);
    char *end = lines.data();
    for (const qint32 id : ids) {
        end = std::to_chars(end, end + LongestLine, id).ptr;
        *end++ = '\r';
        *end++ = '\n';
    }
    lines.truncate(end - lines.constData());
    // The length to go back to: if the file holds 100 bytes and the write stops after 7, the
    // resize below brings it from 107 to 100.
    const qint64 before = FFile.size();
    QString error;
    if (WriteChecked(FFile, lines, error))
        return;
    // What was written of these lines goes again, so that the file ends with its last whole line.
    if (!FFile.resize(before)) {
        FMayEndInsideLine = true;
        FFile.close();
    }
    NotRecorded(ids, error);
}

void TResumeFile::NotRecorded(const std::vector<qint32> &ids, const QString &reason)
{
    // An empty batch has no smallest or largest ID to dereference below.
    if (FFailureTold || ids.empty())
        return;
    FFailureTold = true;
    if (FLog)
        FLog(QStringLiteral("exception: Impossible d'écrire le fichier %1 : %2 ; les %3 fiches envoyées de l'ID %4 à "
                            "l'ID %5 n'y sont pas notées (ni celles d'un lot suivant qui échouerait) : la prochaine "
                            "remontée les enverra de nouveau")
                 .arg(FFile.fileName(), reason)
                 .arg(ids.size())
                 .arg(*std::min_element(ids.begin(), ids.end()))
                 .arg(*std::max_element(ids.begin(), ids.end())));
}

bool TResumeFile::CutUnfinishedLine(const QString &fileName)
{
    QFile file(fileName);
    // Tested first, because opening with ReadWrite would create a missing file.
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadWrite))
        return false;
    // Backwards, a block at a time, to the last CR or LF.
    constexpr qint64 BlockSize = 4096;
    const qint64 size = file.size();
    // Stays 0 when no block holds a line end, and the file is then emptied.
    qint64 kept = 0;
    for (qint64 end = size; end > 0;) {
        const qint64 start = std::max<qint64>(0, end - BlockSize);
        if (!file.seek(start))
            return false;
        const QByteArray block = file.read(end - start);
        if (block.size() != end - start)
            return false;
        // For "12", CR, LF, "16" the last line end is at 3, so 4 of the 6 bytes are kept.
        const qsizetype lineEnd = std::max(block.lastIndexOf('\n'), block.lastIndexOf('\r'));
        if (lineEnd >= 0) {
            kept = start + lineEnd + 1;
            break;
        }
        end = start;
    }
    return kept == size || file.resize(kept);
}
