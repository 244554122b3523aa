#include "db/u_db_local_lock_folder.h"

// The engine keeps no lock files where other users write.

void SetUpLockFolder(const QString &, const QString &) {}

QString LockFolderProblem()
{
    return QString();
}

void RefuseUnsafeLockFolder() {}

QString CheckOwnFolder(const QString &)
{
    return QString();
}
