/*
 * Wraps the key with DPAPI on its way to the file and unwraps it on the way back; both results
 * pass through TakeBlob, which releases the system's buffer.
 */
#include "core/u_objet_TSecretBox_key.h"
#include "support/u_exceptions.h"

#include <windows.h>

namespace SecretKeyFile {

namespace {

DATA_BLOB Blob(const QByteArray &bytes)
{
    // Nothing is copied: the blob points into the array, which must outlive it. The const_cast
    // only satisfies the field's type, as DPAPI does not write to its input.
    return DATA_BLOB{DWORD(bytes.size()), reinterpret_cast<BYTE *>(const_cast<char *>(bytes.constData()))};
}

QByteArray TakeBlob(DATA_BLOB &blob)
{
    // Copy first, then wipe, then free: after Open this buffer holds the plain key.
    const QByteArray bytes(reinterpret_cast<const char *>(blob.pbData), qsizetype(blob.cbData));
    SecureZeroMemory(blob.pbData, blob.cbData);
    LocalFree(blob.pbData);
    return bytes;
}

} // namespace

QByteArray Seal(const QByteArray &key)
{
    DATA_BLOB plain = Blob(key);
    DATA_BLOB sealed{};
    // Bound to the user's logon: no prompt, and no other user of the computer can open it.
    if (!CryptProtectData(&plain, L"Tidewell", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &sealed))
        throw EInOutError(QStringLiteral("Protection de la clé de chiffrement impossible : %1")
                              .arg(qt_error_string(int(GetLastError())).trimmed()));
    return TakeBlob(sealed);
}

std::optional<QByteArray> Open(const QByteArray &content)
{
    DATA_BLOB sealed = Blob(content);
    DATA_BLOB plain{};
    if (!CryptUnprotectData(&sealed, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &plain))
        return std::nullopt;
    return TakeBlob(plain);
}

TAccess CheckAccess(const QString &)
{
    return {};
}

} // namespace SecretKeyFile
