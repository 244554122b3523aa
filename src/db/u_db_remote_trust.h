#pragma once

#include <QByteArrayView>
#include <QString>

// What the program learnt of a MySQL host at its earlier sessions, which the next session holds the
// server to before the password goes (SSH's accept-new): the certificate it showed, and the RSA key it
// handed out for caching_sha2_password on a plain session.
struct TRemoteTrust
{
    // The host gave an encrypted session before: under Preferred, one without TLS is refused.
    bool TlsRemembered = false;
    // The SHA-256 fingerprint of the certificate it showed then; empty when none could be read. Under
    // Preferred and Required the password goes only through that certificate, or through one that
    // verifies for the host's name.
    QString Certificate;
    // That certificate verified against the CAs (SslCa, or the system's) for the host's name: the host is
    // held to VERIFY_IDENTITY from then on.
    bool Verified = false;
    // The fingerprint of the RSA key it handed out on a plain session; empty when none is known. A plain
    // session encrypts the password to that key alone.
    QString RsaKey;
};

// SHA-256 of the bytes as openssl prints a fingerprint: "5F:3A:…" (32 bytes); empty for no bytes.
QString Sha256Fingerprint(QByteArrayView bytes);
// The fingerprint of a public key in PEM ("-----BEGIN PUBLIC KEY-----"): that of its DER bytes; empty
// when the text holds no key in that form.
QString PublicKeyFingerprint(QByteArrayView pem);
