#pragma once

#include "db/u_db_remote.h"
#include "db/u_db_socket.h"
#include "support/u_exceptions.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <mysql.h>

// The bounded exchange with the server on the session's socket: every wait of the client library goes
// through here, so that none lasts without a limit. Private to the remote session's files.

// The limit of a wait on the server: the connection's own time-outs.
constexpr int ConnectionTimeouts = -1;

// The client library waits on the socket in its blocking mode and, for a session through TLS, reads it as
// it is: a statement started there would not return before the server's answer. A statement under way
// therefore has the socket non-blocking, and the blocking mode that the library counts on is given back
// once the statement has ended.
void SetSocketBlocking(MYSQL *handle, bool blocking);

// Waits until the connection's socket is ready for what the client library asked, and says what it got.
// Every wait on the server is bounded: by limitMs when it is not negative (a statement's own limit, in
// place of the library's time-out), else by the time-out the library asks for or, where it asks for none
// (through TLS it never does, for reads and writes alike), by the connection's own time-outs. A wait that
// runs out sets gaveUp; where the library did not ask for the time-out it would only wait again, so the
// socket is shut down first: the library then meets the end of the connection and fails.
int WaitForSocket(MYSQL *handle, int status, int limitMs, bool &gaveUp);

// Whether the session goes through TLS. Some TLS libraries under the client library do not name the
// cipher (Schannel under Wine), so the protocol's name counts too.
bool Encrypted(MYSQL *handle);
// Whether the session's statements go through the client library's non-blocking calls, as they do
// wherever those keep to TLS (NonBlockingKeepsTls); otherwise through the blocking ones.
bool NonBlocking(MYSQL *handle);

// The waits of a session being opened. Opening may wait for a server that never answers (a listener that
// takes the connection and says nothing, a host that drops the packets): the whole of it is bounded by the
// connection's time-out, and each wait is cut into short ones between which whileWaiting runs (the window's
// event loop), so that the window goes on answering meanwhile. Past the time-out the socket is shut down or
// the wait reported as run out, so that the client library fails; GaveUp then tells why.
class TConnectWait
{
public:
    TConnectWait(int timeoutSeconds, std::function<void()> whileWaiting);

    // For the non-blocking connect: waits for what the library asked on the socket, at most for the time-out
    // it asked for; the status to continue with.
    int ForLibrary(MYSQL *handle, int status);
    // For the waits that the library makes through its io_wait hook (the TLS handshake): 1 once the socket
    // is ready, 0 when the connection's time-out ran out. The library's own time-out there is not taken: it
    // passes the connect time-out's seconds as milliseconds.
    int ForSocket(qintptr socket, bool read);

    bool GaveUp() const { return FGaveUp; }

private:
    enum class TOutcome
    {
        Ready,
        LibraryTimeOut,
        GaveUp,
    };
    TOutcome Wait(qintptr socket, const RemoteSocket::TEvents &asked, qint64 libraryMs, RemoteSocket::TEvents &came);

    QElapsedTimer FElapsed;
    qint64 FLimitMs;
    std::function<void()> FWhileWaiting;
    bool FGaveUp = false;
};

// Hands the library's io_wait hook to the wait of the connection being opened while it lives.
class TOpeningScope
{
public:
    TOpeningScope(MYSQL *handle, TConnectWait &wait);
    ~TOpeningScope();
    TOpeningScope(const TOpeningScope &) = delete;
    TOpeningScope &operator=(const TOpeningScope &) = delete;

private:
    MYSQL *FHandle;
    TConnectWait *FPrevious;
};

// An exchange through the blocking calls, on a session that cannot use the non-blocking ones. Each read
// of the socket is bounded by the socket's time-out, which the client library sets to the connection's
// read time-out: limitMs, when not negative, takes its place for the exchange.
class TBlockingExchange
{
public:
    TBlockingExchange(MYSQL *handle, int limitMs);
    ~TBlockingExchange();
    TBlockingExchange(const TBlockingExchange &) = delete;
    TBlockingExchange &operator=(const TBlockingExchange &) = delete;

    // Whether a failure of the exchange came from a wait that ran out: it lasted the whole time-out.
    bool RanOut() const;

private:
    qintptr FSocket;
    int FLimitMs;
    int FConnectionMs = -1;
    QElapsedTimer FElapsed;
};

// Raises the failure the client library reported: ERemoteTimeout when it followed a wait that ran out.
[[noreturn]] void RaiseClientError(const QString &message, unsigned int code, bool gaveUp);
// The client's messages never quote the password; this keeps it so should one ever do.
QString WithoutPassword(QString message, const QString &password);
// Raises error again, of the same kind, without the password in its message.
[[noreturn]] void RaiseWithoutPassword(const EDatabaseError &error, const QString &password);

// Runs a statement without parameters and hands each of its rows to onRow as it comes, NULL as a null view:
// the rows are read one at a time (mysql_use_result), so that an answer of any length takes the memory of
// one row. The non-blocking calls, so that a server that stops answering fails it after the time-out
// through TLS too. More than maxRows rows raise ERemoteAnswerTooLarge. An answer left before its end (too
// many rows, or onRow raised) leaves the socket shut down, its rest unread, and abandoned set: the session
// can only be closed.
void ForEachRow(MYSQL *handle, const QByteArray &sql, const TRemoteConnection::TOnRow &onRow, qint64 maxRows,
                bool &abandoned);

// The same, the rows returned, at most maxRows of them; on a session that is not open yet.
using TRows = QList<QList<QByteArray>>;
TRows Select(MYSQL *handle, const char *sql, qint64 maxRows);
