#include "db/u_db_remote_handshake.h"

#include "db/u_db_remote_trust.h"
#include "db/u_db_tls_library.h"

#include <mariadb_com.h>
#include <utility>

// Exported by the client library for tracing its traffic (its trace plugin uses it), though no header
// declares it: the function is called with every read and every write of every connection, the bytes
// as the MySQL protocol carries them (decrypted, under TLS). Mode 0 is a read.
extern "C" int ma_pvio_register_callback(my_bool registerCallback,
                                         void (*callback)(int mode, MYSQL *mysql, const unsigned char *buffer,
                                                          size_t length));

namespace {

TRemoteHandshakeWatch *CurrentWatch = nullptr;

// A text that ends at a NUL byte, or at the end of the payload.
QString TextUntilNul(QByteArrayView bytes)
{
    const qsizetype end = bytes.indexOf('\0');
    return QString::fromLatin1(end < 0 ? bytes : bytes.first(end));
}

} // namespace

TRemoteHandshakeWatch::TRemoteHandshakeWatch(MYSQL *handle, TGuard guard)
    : FHandle(handle), FGuard(std::move(guard)), FPrevious(CurrentWatch)
{
    if (!FPrevious)
        ma_pvio_register_callback(1, &TRemoteHandshakeWatch::OnBytes);
    CurrentWatch = this;
}

TRemoteHandshakeWatch::~TRemoteHandshakeWatch()
{
    CurrentWatch = FPrevious;
    if (!FPrevious)
        ma_pvio_register_callback(0, &TRemoteHandshakeWatch::OnBytes);
}

void TRemoteHandshakeWatch::OnBytes(int mode, MYSQL *mysql, const unsigned char *buffer, size_t length)
{
    // A failed read comes with a length of -1.
    if (mode != 0 || !CurrentWatch || mysql != CurrentWatch->FHandle || !buffer || qsizetype(length) <= 0)
        return;
    CurrentWatch->Receive(QByteArrayView(buffer, qsizetype(length)));
}

void TRemoteHandshakeWatch::Receive(QByteArrayView bytes)
{
    // The library reads ahead by chunks, which may cut a packet or hold several: the packets are put back
    // together from their headers (three bytes of length, one of sequence).
    FPending.append(bytes);
    while (FPending.size() >= 4) {
        const qsizetype length = qsizetype(uchar(FPending.at(0))) | qsizetype(uchar(FPending.at(1))) << 8 |
                                 qsizetype(uchar(FPending.at(2))) << 16;
        if (FPending.size() < 4 + length)
            return;
        ReadPacket(QByteArrayView(FPending).sliced(4, length));
        FPending.remove(0, 4 + length);
    }
}

void TRemoteHandshakeWatch::ReadPacket(QByteArrayView payload)
{
    if (!FGreetingSeen) {
        FGreetingSeen = true;
        ReadGreeting(payload);
        return;
    }
    // An authentication switch: 0xFE, then the method's name; 0xFE alone asks for the old short scramble.
    if (!payload.isEmpty() && uchar(payload.front()) == 0xFE)
        FLoginMethod = payload.size() == 1 ? QStringLiteral("mysql_old_password") : TextUntilNul(payload.sliced(1));
    else if (!payload.isEmpty() && uchar(payload.front()) == 0x01)
        ReadLoginPacket(payload.sliced(1));
}

void TRemoteHandshakeWatch::ReadLoginPacket(QByteArrayView payload)
{
    // More data of the login method: for caching_sha2_password, 4 asks for the full authentication, after
    // which a plain session asks for the server's RSA key and gets it in PEM. Any packet that may come
    // before the client has sent what it answers is read here first, since the library hands it to the
    // method only once it has been read.
    if (payload == QByteArrayView("\x04", 1)) {
        FFullAuthenticationAsked = true;
        if (!FGuard.Tls)
            return;
        // Before the TLS handshake there is no certificate: the password never goes through none.
        FShownCertificate = Sha256Fingerprint(TlsPeerCertificate(FHandle));
        if (FGuard.Certificate && FShownCertificate != *FGuard.Certificate)
            Stop(TStop::Certificate);
        return;
    }
    if (FGuard.Tls || !FFullAuthenticationAsked)
        return;
    const QString key = PublicKeyFingerprint(payload);
    if (key.isEmpty())
        return;
    FShownRsaKey = key;
    if (!FGuard.RsaKey.isEmpty() && key != FGuard.RsaKey)
        Stop(TStop::RsaKey);
}

void TRemoteHandshakeWatch::Stop(TStop why)
{
    if (FStopped == TStop::None)
        FStopped = why;
    // The client library writes nothing more on a connection whose network layer says it cannot be used:
    // the packet the method builds next, the password, never reaches the socket.
    FHandle->net.error = 2;
}

void TRemoteHandshakeWatch::ReadGreeting(QByteArrayView payload)
{
    // Protocol 10: its version, the server's version text, a connection ID, the first 8 bytes of the
    // scramble, a filler, then the low half of the capabilities. An error packet instead (0xFF: a host
    // that may not connect, too many connections) offers nothing.
    if (payload.isEmpty() || uchar(payload.front()) != 10)
        return;
    const qsizetype versionEnd = payload.indexOf('\0', 1);
    if (versionEnd < 0)
        return;
    qsizetype at = versionEnd + 1 + 4 + 8 + 1;
    if (payload.size() < at + 2)
        return;
    quint32 capabilities = quint32(uchar(payload.at(at))) | quint32(uchar(payload.at(at + 1))) << 8;
    at += 2;
    FTlsOffered = (capabilities & CLIENT_SSL) != 0;
    // Then the character set, the status, the high half of the capabilities, the scramble's length, ten
    // reserved bytes, the rest of the scramble (13 bytes at least) and the login method's name.
    if (payload.size() < at + 1 + 2 + 2 + 1 + 10)
        return;
    capabilities |= (quint32(uchar(payload.at(at + 3))) | quint32(uchar(payload.at(at + 4))) << 8) << 16;
    const qsizetype scrambleLength = uchar(payload.at(at + 5));
    at += 1 + 2 + 2 + 1 + 10;
    if (!(capabilities & CLIENT_PLUGIN_AUTH))
        return;
    at += qMax<qsizetype>(13, scrambleLength - 8);
    if (at < payload.size())
        FLoginMethod = TextUntilNul(payload.sliced(at));
}
