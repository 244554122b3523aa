#pragma once

#include <QString>

// What the system offers to put a file on the disk, one source file per system (chosen by CMake).
namespace FileSync {

// fsync(2) or FlushFileBuffers on the file's handle; false, with the reason, when it fails.
bool SyncHandle(int fileHandle, QString &error);
// The folder that holds the file, synced where the system can (POSIX: fsync on the folder, whose entries
// a rename changed; Windows writes them through by itself); false, with the reason, when it fails.
bool SyncFolder(const QString &folder, QString &error);

} // namespace FileSync
