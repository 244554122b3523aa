/* trust-ca <ca.pem>: adds a CA certificate to the current user's store of trusted roots, as a user who
 * trusts it would. scripts/test-windows runs it under Wine for the test CA of the MariaDB server: Wine's
 * certificate functions cannot build a chain against a CA file of the program's own (which the program
 * would use with SslCa), so the CA is given the way the system's own CAs are. */
#include <stdio.h>
/* windows.h first: wincrypt.h needs its types. */
/* clang-format off */
#include <windows.h>
#include <wincrypt.h>
/* clang-format on */

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: trust-ca <ca.pem>\n");
        return 2;
    }
    FILE *file = fopen(argv[1], "rb");
    if (!file) {
        fprintf(stderr, "trust-ca: cannot read %s\n", argv[1]);
        return 1;
    }
    static char pem[65536];
    const size_t length = fread(pem, 1, sizeof pem - 1, file);
    fclose(file);
    static BYTE der[65536];
    DWORD size = sizeof der;
    if (!CryptStringToBinaryA(pem, (DWORD)length, CRYPT_STRING_BASE64HEADER, der, &size, NULL, NULL)) {
        fprintf(stderr, "trust-ca: %s holds no PEM certificate\n", argv[1]);
        return 1;
    }
    HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
    if (!root ||
        !CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der, size, CERT_STORE_ADD_REPLACE_EXISTING, NULL)) {
        fprintf(stderr, "trust-ca: cannot add the certificate (error %lu)\n", GetLastError());
        return 1;
    }
    CertCloseStore(root, 0);
    return 0;
}
