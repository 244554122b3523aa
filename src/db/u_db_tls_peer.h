#pragma once

#include <QByteArray>
#include <mysql.h>

// The certificate the server showed in the TLS handshake of the open session on handle, in DER; empty
// when the session is not encrypted or the certificate cannot be read. The client library gives no call
// for it, so it is read from the TLS library under it: one source file per TLS library, chosen by CMake.
QByteArray TlsPeerCertificate(MYSQL *handle);
