#include "db/u_db_tls_library.h"

// The layout of the session's transport, which the client library's headers give to its plugins: they
// need the TLS switch on and the byte type of its own sources.
typedef unsigned char uchar;
#define HAVE_TLS
#include <ma_pvio.h>
#undef HAVE_TLS

#include <openssl/ssl.h>
#include <openssl/x509.h>

QByteArray TlsPeerCertificate(MYSQL *handle)
{
    // Built against OpenSSL, the client library keeps the session's SSL object there.
    if (!handle || !handle->net.pvio || !handle->net.pvio->ctls || !handle->net.pvio->ctls->ssl)
        return {};
    X509 *certificate = SSL_get1_peer_certificate(static_cast<SSL *>(handle->net.pvio->ctls->ssl));
    if (!certificate)
        return {};
    QByteArray der;
    const int length = i2d_X509(certificate, nullptr);
    if (length > 0) {
        der.resize(length);
        unsigned char *end = reinterpret_cast<unsigned char *>(der.data());
        if (i2d_X509(certificate, &end) != length)
            der.clear();
    }
    X509_free(certificate);
    return der;
}

QString TlsCertificateName(const QByteArray &der)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(der.constData());
    X509 *certificate = d2i_X509(nullptr, &bytes, long(der.size()));
    if (!certificate)
        return {};
    QString name;
    const X509_NAME *subject = X509_get_subject_name(certificate);
    const int at = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (at >= 0) {
        unsigned char *text = nullptr;
        const int length = ASN1_STRING_to_UTF8(&text, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at)));
        if (length >= 0)
            name = QString::fromUtf8(reinterpret_cast<const char *>(text), length);
        OPENSSL_free(text);
    } else if (char *line = X509_NAME_oneline(subject, nullptr, 0)) {
        name = QString::fromUtf8(line);
        OPENSSL_free(line);
    }
    X509_free(certificate);
    return name;
}

bool NonBlockingKeepsTls()
{
    return true;
}
