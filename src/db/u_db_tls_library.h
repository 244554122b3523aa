#pragma once

#include <QByteArray>
#include <QString>
#include <mysql.h>

// What the remote session needs to know of the TLS library under the client library (OpenSSL, or
// Windows' Schannel), which the client library's own calls do not tell: one source file per TLS library,
// chosen by CMake.

// The certificate the server showed in the TLS handshake of the open session on handle, in DER; empty
// when the session is not encrypted or the certificate cannot be read.
QByteArray TlsPeerCertificate(MYSQL *handle);

// The name a certificate (in DER) is made out to, for a user to recognise it: its subject's common name, or
// the whole subject when it has none; empty when the bytes are no certificate.
QString TlsCertificateName(const QByteArray &der);

// Whether the client library's non-blocking calls keep to the session's TLS. Over Schannel they do not:
// they read and write the socket past it. An encrypted session there runs its statements through the
// blocking calls, whose waits the socket's own time-out for reads bounds (RemoteSocket::SetReadTimeout).
bool NonBlockingKeepsTls();
