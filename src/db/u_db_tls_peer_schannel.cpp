/*
 * Asks Schannel for the server's certificate through the session's security context and returns a
 * copy of its DER bytes, or an empty array when either is missing.
 */
#include "db/u_db_tls_peer.h"

#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>
#include <wincrypt.h>
#include <windows.h>

// The security context of the session's TLS, null when it has none (u_db_tls_peer_schannel_context.c).
extern "C" CtxtHandle *TlsSchannelContext(MYSQL *handle);

QByteArray TlsPeerCertificate(MYSQL *handle)
{
    CtxtHandle *context = TlsSchannelContext(handle);
    PCCERT_CONTEXT certificate = nullptr;
    if (!context || QueryContextAttributesA(context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate) != SEC_E_OK ||
        !certificate)
        return {};
    const QByteArray der(reinterpret_cast<const char *>(certificate->pbCertEncoded),
                         qsizetype(certificate->cbCertEncoded));
    // The query handed over a reference that must be released; der has its own copy by then.
    CertFreeCertificateContext(certificate);
    return der;
}
