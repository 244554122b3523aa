#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <mysql.h>

// What a MySQL server said while a session was being opened, read from the bytes the client library
// receives for it: whether its greeting offered TLS, and the login method it asked for last (the
// greeting's, or the one it switched to). Once a connection has failed the client library tells neither,
// and when it refuses a login method it names the greeting's even when the server switched to another.
//
// Watches the connection of one handle while it lives; make it right before mysql_real_connect and let
// it go right after. A watch made while another lives takes over, and gives back on its end.
// User-interface thread only: the client library calls it from inside its reads.
class TRemoteHandshakeWatch
{
public:
    explicit TRemoteHandshakeWatch(MYSQL *handle);
    ~TRemoteHandshakeWatch();
    TRemoteHandshakeWatch(const TRemoteHandshakeWatch &) = delete;
    TRemoteHandshakeWatch &operator=(const TRemoteHandshakeWatch &) = delete;

    // True once the server's greeting has come whole.
    bool GreetingSeen() const { return FGreetingSeen; }
    bool TlsOffered() const { return FTlsOffered; }
    QString LoginMethod() const { return FLoginMethod; }

private:
    static void OnBytes(int mode, MYSQL *mysql, const unsigned char *buffer, size_t length);
    void Receive(QByteArrayView bytes);
    void ReadPacket(QByteArrayView payload);
    void ReadGreeting(QByteArrayView payload);

    MYSQL *FHandle;
    TRemoteHandshakeWatch *FPrevious;
    // Bytes of a packet that has not come whole yet.
    QByteArray FPending;
    bool FGreetingSeen = false;
    bool FTlsOffered = false;
    QString FLoginMethod;
};
