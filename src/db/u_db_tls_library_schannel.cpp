#include "db/u_db_tls_library.h"

// windows.h first: the others need its types (so the order is kept as it is).
// clang-format off
#define SECURITY_WIN32
#include <windows.h>
#include <schannel.h>
#include <security.h>
// clang-format on

#include <iterator>

// The security context of the session's TLS, null when it has none (u_db_tls_library_schannel_context.c).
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
    CertFreeCertificateContext(certificate);
    return der;
}

QString TlsCertificateName(const QByteArray &der)
{
    PCCERT_CONTEXT certificate = CertCreateCertificateContext(
        X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, reinterpret_cast<const BYTE *>(der.constData()), DWORD(der.size()));
    if (!certificate)
        return {};
    // The common name, or the subject's first name of another kind when it has none.
    wchar_t name[512] = {};
    CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, DWORD(std::size(name)));
    CertFreeCertificateContext(certificate);
    return QString::fromWCharArray(name);
}

bool NonBlockingKeepsTls()
{
    return false;
}
