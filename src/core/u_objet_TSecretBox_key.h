#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// How the key of TSecretBox is kept in its file, which each system protects in its own way (one source
// file per system, chosen by CMake): on Linux the file is readable by its owner alone and holds the key
// as it is; on Windows, where such rights are not the rule, it holds the key sealed by the system's
// per-user data protection (DPAPI), which only the same user on the same computer can open.
namespace SecretKeyFile {

// The file's content for a key.
QByteArray Seal(const QByteArray &key);
// The key in a file's content; nothing when it cannot be opened (another user, another computer, a
// damaged file).
std::optional<QByteArray> Open(const QByteArray &content);

// Who may reach an existing key file, checked before its key is read. On Linux a file that belongs to
// another user is not used (its key may be one they chose, to read what it protects), and one that others
// may read or write is made its owner's alone; both are told. Windows' sealed file needs no such check.
struct TAccess
{
    bool Usable = true;
    QString Notice; // for the log; empty when there is nothing to tell
};
TAccess CheckAccess(const QString &fileName);

} // namespace SecretKeyFile
