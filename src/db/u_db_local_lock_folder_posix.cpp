/*
 * Settles once where the embedded engine's lock files go and keeps the verdict in one string.
 * SetUpLockFolder accepts an inherited FIREBIRD_LOCK or a usable shared folder as it is; failing
 * both, CheckOwnFolder creates and checks a private folder, which is exported only when nothing is
 * wrong with it. RefuseUnsafeLockFolder later turns a stored problem into an exception, so it can
 * refuse nothing until the setup has run.
 */
#include "db/u_db_local_lock_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The one verdict the functions below share. Empty means no objection, which is also its state
// before SetUpLockFolder runs; no lock guards it.
QString &Problem()
{
    static QString problem;
    return problem;
}

// The system's own folder: a real folder of root or of the firebird account, which this user may write.
bool UsableShared(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat info;
    // lstat judges a link as the link itself, so a symbolic link to a suitable folder fails
    // S_ISDIR and is turned down.
    if (lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    const passwd *firebird = getpwnam("firebird");
    const bool system = info.st_uid == 0 || (firebird && info.st_uid == firebird->pw_uid);
    return system && access(path.constData(), W_OK | X_OK) == 0;
}

QString DefaultOwnFolder()
{
    // Qt makes its runtime folder for this user alone, and gives none when the one there is someone else's.
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/tidewell");
    return base + QStringLiteral("/firebird-lock");
}

QString Refusal(const QString &folder, const QString &why)
{
    return QStringLiteral("Le dossier des verrous de Firebird %1 %2 : la base CliniNova n'est pas ouverte, pour "
                          "qu'un autre utilisateur de l'ordinateur ne puisse pas faire écraser vos fichiers. "
                          "Supprimez-le : le programme le recréera pour vous seul")
        .arg(folder, why);
}

} // namespace

QString CheckOwnFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // The folder above it is the user's own (the runtime folder, the cache).
    QDir().mkpath(QFileInfo(folder).absolutePath());
    // An existing entry is no failure here: the checks below decide whether it will do. They also
    // run on a folder just made, so both cases meet the same conditions.
    if (mkdir(path.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return Refusal(folder,
                       QStringLiteral("ne peut pas être créé (%1)").arg(QString::fromLocal8Bit(strerror(errno))));
    struct stat info;
    if (lstat(path.constData(), &info) != 0)
        return Refusal(folder, QStringLiteral("ne peut pas être lu (%1)").arg(QString::fromLocal8Bit(strerror(errno))));
    if (S_ISLNK(info.st_mode))
        return Refusal(folder, QStringLiteral("est un lien symbolique"));
    if (!S_ISDIR(info.st_mode))
        return Refusal(folder, QStringLiteral("n'est pas un dossier"));
    if (info.st_uid != geteuid())
        return Refusal(folder, QStringLiteral("appartient à un autre utilisateur"));
    // A single group or other bit is enough to refuse: mode 0750 leaves 050 after the mask, and
    // the message shows 750.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return Refusal(folder, QStringLiteral("est ouvert à d'autres utilisateurs (droits %1)")
                                   .arg(QString::number(info.st_mode & 0777, 8)));
    return QString();
}

void SetUpLockFolder(const QString &sharedFolder, const QString &ownFolder)
{
    Problem().clear();
    if (qEnvironmentVariableIsSet("FIREBIRD_LOCK") || UsableShared(sharedFolder))
        return;
    const QString folder = ownFolder.isEmpty() ? DefaultOwnFolder() : ownFolder;
    Problem() = CheckOwnFolder(folder);
    if (Problem().isEmpty())
        qputenv("FIREBIRD_LOCK", QFile::encodeName(folder));
}

QString LockFolderProblem()
{
    return Problem();
}

void RefuseUnsafeLockFolder()
{
    if (!Problem().isEmpty())
        throw ELockFolderUnsafe(Problem());
}
