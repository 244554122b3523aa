#pragma once

#include <QByteArray>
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

} // namespace SecretKeyFile
