/*
 * Puts a file or a folder on the disk with fsync, repeating a call that a signal interrupted and
 * handing the system's reason back through error, which is left untouched on success.
 */
#include "support/u_file_sync.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace FileSync {

bool SyncHandle(int fileHandle, QString &error)
{
    int result = 0;
    do {
        result = ::fsync(fileHandle);
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        return true;
    error = qt_error_string(errno);
    return false;
}

bool SyncFolder(const QString &folder, QString &error)
{
    // O_DIRECTORY makes the open fail on a path that is not a folder.
    const int handle = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) {
        error = qt_error_string(errno);
        return false;
    }
    int result = 0;
    do {
        result = ::fsync(handle);
    } while (result != 0 && errno == EINTR);
    // A file system that cannot sync a folder says EINVAL: there is nothing more to do there.
    const int failure = result == 0 || errno == EINVAL || errno == ENOTSUP ? 0 : errno;
    ::close(handle);
    // The code was copied before close, which may itself change errno.
    if (failure == 0)
        return true;
    error = qt_error_string(failure);
    return false;
}

} // namespace FileSync
