#pragma once

#include <QString>
#include <optional>

// Protects the passwords kept in config.ini. A protected value is "{protected}" followed by the base64
// of a random nonce and the authenticated ciphertext, sealed with a 256-bit key that belongs to the
// user and lives outside the program folder, readable by the user alone; the key is created the
// first time a value is protected. Without that key (another user, another computer) a value cannot
// be read back, and a damaged value is detected instead of yielding a different password.
class TSecretBox
{
public:
    static bool IsProtected(const QString &stored);
    // The empty text stays empty. Raises EInOutError when the key cannot be created or read.
    static QString Protect(const QString &plain);
    // No value when the text is protected but cannot be opened with this user's key.
    static std::optional<QString> Unprotect(const QString &stored);
    // Where the key lives: the user's configuration folder, tidewell/secret.key.
    static QString KeyFileName();
    // Checks who may reach the key file: one that others may read is made its owner's alone, one of
    // another user's is not used (its protected values then cannot be read). Returns what it found, for the
    // log; empty when there is nothing to tell, or no file.
    static QString CheckKeyFile();
};
