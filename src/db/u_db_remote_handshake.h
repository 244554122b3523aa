#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <mysql.h>
#include <optional>

// What a MySQL server said while a session was being opened, read from the bytes the client library
// receives for it: whether its greeting offered TLS, and the login method it asked for last (the
// greeting's, or the one it switched to). Once a connection has failed the client library tells neither,
// and when it refuses a login method it names the greeting's even when the server switched to another.
//
// It also keeps the password from a server that has not proved itself: caching_sha2_password's full
// authentication sends it in clear through TLS, or encrypted to whatever RSA key the server hands out on
// a plain session. When the guard names the one certificate or key it may go to and the server shows
// another, the watch stops the connection before the password is written (the client library then writes
// nothing more on it) and says so.
//
// Watches the connection of one handle while it lives; make it right before mysql_real_connect and let
// it go right after. A watch made while another lives takes over, and gives back on its end.
// User-interface thread only: the client library calls it from inside its reads.
class TRemoteHandshakeWatch
{
public:
    struct TGuard
    {
        // The session asks for TLS, which the client library enforces past the greeting.
        bool Tls = false;
        // Through TLS: the fingerprint of the one certificate the password may go through in clear;
        // none: any.
        std::optional<QString> Certificate;
        // On a plain session: the fingerprint of the one RSA key the password may be encrypted to; empty:
        // any.
        QString RsaKey;
    };
    enum class TStop
    {
        None,
        Certificate, // the full authentication was asked through another certificate
        RsaKey,      // another RSA key was handed out
    };

    TRemoteHandshakeWatch(MYSQL *handle, TGuard guard);
    ~TRemoteHandshakeWatch();
    TRemoteHandshakeWatch(const TRemoteHandshakeWatch &) = delete;
    TRemoteHandshakeWatch &operator=(const TRemoteHandshakeWatch &) = delete;

    // True once the server's greeting has come whole.
    bool GreetingSeen() const { return FGreetingSeen; }
    bool TlsOffered() const { return FTlsOffered; }
    QString LoginMethod() const { return FLoginMethod; }
    // Whether the watch stopped the connection, and why.
    TStop Stopped() const { return FStopped; }
    // The fingerprint of the certificate shown when the full authentication was asked through TLS; empty
    // when it was not.
    const QString &ShownCertificate() const { return FShownCertificate; }
    // The fingerprint of the RSA key the server handed out on a plain session; empty when it handed out
    // none.
    const QString &ShownRsaKey() const { return FShownRsaKey; }

private:
    static void OnBytes(int mode, MYSQL *mysql, const unsigned char *buffer, size_t length);
    void Receive(QByteArrayView bytes);
    void ReadPacket(QByteArrayView payload);
    void ReadGreeting(QByteArrayView payload);
    void ReadLoginPacket(QByteArrayView payload);
    void Stop(TStop why);

    MYSQL *FHandle;
    TGuard FGuard;
    TRemoteHandshakeWatch *FPrevious;
    // Bytes of a packet that has not come whole yet.
    QByteArray FPending;
    bool FGreetingSeen = false;
    bool FTlsOffered = false;
    QString FLoginMethod;
    bool FFullAuthenticationAsked = false;
    TStop FStopped = TStop::None;
    QString FShownCertificate;
    QString FShownRsaKey;
};
