/*
 * Writes bytes to an open file and puts the file or its folder on the disk, returning false with a
 * reason on failure. WriteChecked ends with a flush to the system; only SyncFile then asks for the
 * disk. Both look first at one shared pointer to a test seam, which can make them fail.
 */
#include "support/u_file_write.h"

#include "support/u_file_sync.h"

#include <QFileDevice>
#include <QFileInfo>
#include <system_error>

namespace {

// Null unless a seam is alive; the pointer does not own it.
TDiskFullSeam *Seam = nullptr;

QString DiskFullReason()
{
    return QString::fromStdString(std::make_error_code(std::errc::no_space_on_device).message());
}

QString IoErrorReason()
{
    return QString::fromStdString(std::make_error_code(std::errc::io_error).message());
}

} // namespace

TDiskFullSeam::TDiskFullSeam(qint64 bytesLeft, bool syncFails) : FBytesLeft(bytesLeft), FSyncFails(syncFails)
{
    Seam = this;
}

TDiskFullSeam::~TDiskFullSeam()
{
    Seam = nullptr;
}

bool WriteChecked(QFileDevice &file, QByteArrayView bytes, QString &error)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        qint64 take = bytes.size() - done;
        if (Seam) {
            if (Seam->FBytesLeft <= 0) {
                Seam->FFailed = true;
                error = DiskFullReason();
                return false;
            }
            // With 10 bytes left and 25 to write, the first pass writes 10 and the second, finding
            // 0 left, fails.
            take = qMin(take, Seam->FBytesLeft);
        }
        const qint64 written = file.write(bytes.data() + done, take);
        // Zero counts as a failure too, or the loop might never end.
        if (written <= 0) {
            // A short write leaves no reason of its own: the next one, made here, fails with it.
            error = file.errorString();
            return false;
        }
        if (Seam)
            Seam->FBytesLeft -= written;
        done += written;
    }
    // Buffered, the bytes are on their way only once flushed.
    if (!file.flush()) {
        error = file.errorString();
        return false;
    }
    return true;
}

bool SyncFile(QFileDevice &file, QString &error)
{
    if (Seam && Seam->FSyncFails) {
        Seam->FFailed = true;
        error = IoErrorReason();
        return false;
    }
    return FileSync::SyncHandle(file.handle(), error);
}

bool SyncFolderOf(const QString &fileName, QString &error)
{
    return FileSync::SyncFolder(QFileInfo(fileName).absolutePath(), error);
}
