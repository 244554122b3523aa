#include "support/u_file_sync.h"

#include <io.h>
#include <windows.h>

namespace FileSync {

bool SyncHandle(int fileHandle, QString &error)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fileHandle));
    if (handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle))
        return true;
    error = qt_error_string(int(GetLastError()));
    return false;
}

bool SyncFolder(const QString &, QString &)
{
    // NTFS journals the entries of a folder that a rename changes: nothing to put on the disk by hand.
    return true;
}

} // namespace FileSync
