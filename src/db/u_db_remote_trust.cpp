/*
 * Makes upper-case, colon-separated SHA-256 fingerprints, either of raw bytes or of the DER bytes
 * decoded from a PEM public key.
 */
#include "db/u_db_remote_trust.h"

#include <QByteArray>
#include <QCryptographicHash>

QString Sha256Fingerprint(QByteArrayView bytes)
{
    // Even empty input has a SHA-256 digest, so without this test "nothing" would get a
    // real-looking fingerprint.
    if (bytes.isEmpty())
        return QString();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(':')).toUpper();
}

QString PublicKeyFingerprint(QByteArrayView pem)
{
    static constexpr QByteArrayView Begin("-----BEGIN PUBLIC KEY-----");
    static constexpr QByteArrayView End("-----END PUBLIC KEY-----");
    const qsizetype begin = pem.indexOf(Begin);
    const qsizetype end = begin < 0 ? -1 : pem.indexOf(End, begin + Begin.size());
    if (end < 0)
        return QString();
    const QByteArray base64 = pem.sliced(begin + Begin.size(), end - begin - Begin.size()).toByteArray();
    // PEM breaks its base64 into lines, and the strict decoding fails on whitespace, so it is
    // removed first.
    const auto der =
        QByteArray::fromBase64Encoding(base64.simplified().replace(' ', ""), QByteArray::AbortOnBase64DecodingErrors);
    return der ? Sha256Fingerprint(der.decoded) : QString();
}
