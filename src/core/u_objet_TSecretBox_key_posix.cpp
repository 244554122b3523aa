/*
 * Stores the key bytes unchanged, so its secrecy rests on the file's owner and mode bits, which
 * CheckAccess examines before the key is read.
 */
#include "core/u_objet_TSecretBox_key.h"

#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace SecretKeyFile {

QByteArray Seal(const QByteArray &key)
{
    return key;
}

std::optional<QByteArray> Open(const QByteArray &content)
{
    return content;
}

TAccess CheckAccess(const QString &fileName)
{
    TAccess access;
    const QByteArray path = QFile::encodeName(fileName);
    struct stat info;
    // When stat fails, for instance because no key exists yet, the file counts as usable without a
    // notice, and the caller's own open decides.
    if (stat(path.constData(), &info) != 0)
        return access;
    if (info.st_uid != geteuid()) {
        access.Usable = false;
        access.Notice = QStringLiteral("La clé de chiffrement des mots de passe %1 appartient à un autre utilisateur : "
                                       "elle n'est pas utilisée. Supprimez ce fichier, puis saisissez de nouveau les "
                                       "mots de passe dans Paramétrage")
                            .arg(fileName);
        return access;
    }
    // Any group or other bit counts: 0640 leaves 040 and goes on, 0600 leaves 0 and returns.
    const mode_t others = info.st_mode & (S_IRWXG | S_IRWXO);
    if (others == 0)
        return access;
    // The file stays usable even if chmod fails; only the notice differs. It shows the rights
    // found before the change, in octal.
    const bool tightened = chmod(path.constData(), S_IRUSR | S_IWUSR) == 0;
    access.Notice = QStringLiteral("La clé de chiffrement des mots de passe %1 était ouverte à d'autres utilisateurs "
                                   "(droits %2) : %3. Les mots de passe qu'elle protège ont pu être lus : changez-les "
                                   "si d'autres personnes utilisent cet ordinateur")
                        .arg(fileName, QString::number(info.st_mode & 0777, 8),
                             tightened ? QStringLiteral("elle est désormais réservée à son propriétaire (600)")
                                       : QStringLiteral("ses droits n'ont pas pu être restreints"));
    return access;
}

} // namespace SecretKeyFile
