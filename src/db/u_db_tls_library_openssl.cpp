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

bool NonBlockingKeepsTls()
{
    return true;
}
