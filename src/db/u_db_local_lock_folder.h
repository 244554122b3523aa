#pragma once

#include "support/u_exceptions.h"

#include <QString>

// The folder where the embedded Firebird engine keeps its lock files (FIREBIRD_LOCK). Each file there is
// opened, truncated and mapped under a name anyone can work out from the database's device and inode: a
// folder that another user of the computer may write would let them have the engine truncate a file of
// this user's through a symbolic link of that name. One source file per system, chosen by CMake; Windows
// needs none, its engine keeps no such files where others write.

// A database opened by its path refused because its lock folder is not this user's own: the message says
// which folder, what is wrong and how to mend it.
class ELockFolderUnsafe : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

// Chooses the folder, once at start, before the client library is loaded: FIREBIRD_LOCK as the
// environment gives it; else the shared folder (the engine's own, /tmp/firebird) when this user may
// write it and it belongs to the system (root or the firebird account); else ownFolder, which must be a
// folder of this user's alone (0700, not a symbolic link, created so when it is missing), and which
// FIREBIRD_LOCK then names. An empty ownFolder stands for Qt's runtime folder or, without one, the
// user's cache. What is wrong is kept for LockFolderProblem.
void SetUpLockFolder(const QString &sharedFolder, const QString &ownFolder = QString());
// Why the lock folder chosen cannot be used; empty when it can.
QString LockFolderProblem();
// Raises ELockFolderUnsafe when LockFolderProblem is not empty: called before a database is opened by its
// path.
void RefuseUnsafeLockFolder();

// Creates folder for this user alone (0700) when it is missing, and checks it: a folder, not a symbolic
// link, owned by this user, which no one else may enter. Returns what is wrong, for the log; empty when
// nothing is.
QString CheckOwnFolder(const QString &folder);
