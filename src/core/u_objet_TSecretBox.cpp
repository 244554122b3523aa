/*
 * Encrypts short texts with libsodium's secretbox into prefixed base64, and decrypts them again.
 * Both directions use one key file, whose content passes through SecretKeyFile, so the cipher code
 * is the same on each system. Protect may create the key, while Unprotect only looks for it. The
 * key is not cached: the file is checked and read again whenever it is needed.
 */
#include "core/u_objet_TSecretBox.h"

#include "core/u_objet_TSecretBox_key.h"
#include "support/u_exceptions.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sodium.h>

namespace {

const QString Prefix = QStringLiteral("{protected}");

void InitSodium()
{
    // Returns 1 when the library is already initialised, so calling this before each operation is
    // fine; only a negative result is a failure.
    if (sodium_init() < 0)
        throw Exception(QStringLiteral("Bibliothèque de chiffrement indisponible"));
}

std::optional<QByteArray> ReadKey()
{
    // Must come before the open, since it can refuse the file or tighten its rights. A missing
    // file passes here and fails at the open.
    if (!SecretKeyFile::CheckAccess(TSecretBox::KeyFileName()).Usable)
        return std::nullopt;
    QFile file(TSecretBox::KeyFileName());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<QByteArray> key = SecretKeyFile::Open(file.readAll());
    // libsodium reads exactly KEYBYTES (32) bytes from the pointer it gets, so a key of another
    // length must not go further.
    if (!key || key->size() != crypto_secretbox_KEYBYTES)
        return std::nullopt;
    return key;
}

QByteArray ReadOrCreateKey()
{
    if (auto key = ReadKey())
        return *key;
    const QString fileName = TSecretBox::KeyFileName();
    // A key file that exists but gave no key is never replaced: a new key would make every value
    // sealed with the old one unreadable.
    if (QFileInfo::exists(fileName))
        throw EInOutError(QStringLiteral("Clé de chiffrement illisible : %1").arg(fileName));

    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QDir().mkpath(folder))
        throw EInOutError(QStringLiteral("Impossible de créer le dossier %1").arg(folder));
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QByteArray key(crypto_secretbox_KEYBYTES, '\0');
    crypto_secretbox_keygen(reinterpret_cast<unsigned char *>(key.data()));
    // Sealed first, so that a failure leaves no empty key file behind.
    const QByteArray content = SecretKeyFile::Seal(key);
    // Created with the owner's rights only, never readable by others even for a moment.
    QFile file(fileName);
    const QString error = QStringLiteral("Impossible d'écrire la clé de chiffrement %1").arg(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw EInOutError(error);
    // The flush brings out a delayed write error before anything is sealed with this key. A
    // partial file left behind would block every later call at the existence check above.
    if (file.write(content) != content.size() || !file.flush()) {
        file.remove();
        throw EInOutError(error);
    }
    return key;
}

const unsigned char *Bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

} // namespace

QString TSecretBox::KeyFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tidewell/secret.key");
}

QString TSecretBox::CheckKeyFile()
{
    return SecretKeyFile::CheckAccess(KeyFileName()).Notice;
}

bool TSecretBox::IsProtected(const QString &stored)
{
    return stored.startsWith(Prefix);
}

QString TSecretBox::Protect(const QString &plain)
{
    if (plain.isEmpty())
        return QString();
    InitSodium();
    const QByteArray key = ReadOrCreateKey();
    const QByteArray message = plain.toUtf8();
    // Layout: 24 bytes of nonce, 16 of authentication tag, then the ciphertext. A 5-byte password
    // gives 45 bytes, so 60 base64 characters.
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    // A nonce must not serve twice under one key, so each call draws a new one; the same password
    // therefore gives a different text each time.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, Bytes(message), quint64(message.size()), nonce,
                          Bytes(key));
    return Prefix + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> TSecretBox::Unprotect(const QString &stored)
{
    if (!IsProtected(stored))
        return stored;
    InitSodium();
    const auto key = ReadKey();
    if (!key)
        return std::nullopt;
    const auto decoded =
        QByteArray::fromBase64Encoding(stored.mid(Prefix.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray &sealed = decoded.decoded;
    // Below 40 bytes the message size computed next would be negative; exactly 40 is an empty
    // message.
    if (!decoded || sealed.size() < qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return std::nullopt;
    QByteArray message(sealed.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(
            reinterpret_cast<unsigned char *>(message.data()), Bytes(sealed) + crypto_secretbox_NONCEBYTES,
            quint64(sealed.size()) - crypto_secretbox_NONCEBYTES, Bytes(sealed), Bytes(*key)) != 0)
        return std::nullopt;
    return QString::fromUtf8(message);
}
