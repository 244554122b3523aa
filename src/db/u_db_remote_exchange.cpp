/*
 * Carries out the client library's exchanges with the server under the configured time-outs, and
 * keeps track of whether a wait ran out. While a session opens, TOpeningScope routes the library's
 * io_wait hook to a TConnectWait, which holds one deadline for the whole opening. Later,
 * ForEachRow sends a statement and reads its rows, either through start/cont calls paced by
 * WaitForSocket or through blocking calls timed by TBlockingExchange, as NonBlocking decides.
 * Failures reported by the library end in RaiseClientError, where the gaveUp flag picks the
 * exception type.
 */
#include "db/u_db_remote_exchange.h"

#include "db/u_db_remote_errors.h"
#include "db/u_db_tls_library.h"
#include "support/u_scope_guard.h"

#include <algorithm>
#include <errmsg.h>
#include <memory>
#include <optional>
#include <utility>

namespace {

// The longest that one wait may last by the connection's own time-outs: the read time-out for a read, the
// write time-out for a write, the longer of the two for both; -1 when the connection has none.
int ConnectionTimeoutMs(MYSQL *handle, const RemoteSocket::TEvents &asked)
{
    unsigned int readSeconds = 0;
    unsigned int writeSeconds = 0;
    mysql_get_optionv(handle, MYSQL_OPT_READ_TIMEOUT, &readSeconds);
    mysql_get_optionv(handle, MYSQL_OPT_WRITE_TIMEOUT, &writeSeconds);
    unsigned int seconds = 0;
    // With a read time-out of 10 s and a write time-out of 30 s, a wait for both gives 30000 and a
    // wait for reading alone 10000. An exceptional condition counts as a read. Seconds left at 0
    // give -1.
    if (asked.Read || asked.Except || !asked.Write)
        seconds = readSeconds;
    if (asked.Write)
        seconds = std::max(seconds, writeSeconds);
    return seconds > 0 ? int(seconds * 1000) : -1;
}

RemoteSocket::TEvents AskedEvents(int status)
{
    RemoteSocket::TEvents asked;
    asked.Read = (status & MYSQL_WAIT_READ) != 0;
    asked.Write = (status & MYSQL_WAIT_WRITE) != 0;
    asked.Except = (status & MYSQL_WAIT_EXCEPT) != 0;
    return asked;
}

int EventsStatus(const RemoteSocket::TEvents &events)
{
    return (events.Read ? MYSQL_WAIT_READ : 0) | (events.Write ? MYSQL_WAIT_WRITE : 0) |
           (events.Except ? MYSQL_WAIT_EXCEPT : 0);
}

// The connection being opened on this thread, for the library's io_wait hook, which has no argument of ours.
thread_local TConnectWait *OpeningWait = nullptr;

int IoWaitWhileOpening(my_socket socket, my_bool read, int timeoutMs)
{
    // The deadline of the opening replaces timeoutMs, which is used only when no opening is
    // registered on this thread.
    if (OpeningWait)
        return OpeningWait->ForSocket(qintptr(socket), read != 0);
    RemoteSocket::TEvents asked;
    asked.Read = read != 0;
    asked.Write = read == 0;
    RemoteSocket::TEvents came;
    return RemoteSocket::Wait(qintptr(socket), asked, timeoutMs, came) ? 1 : 0;
}

} // namespace

void SetSocketBlocking(MYSQL *handle, bool blocking)
{
    RemoteSocket::SetBlocking(qintptr(mysql_get_socket(handle)), blocking);
}

int WaitForSocket(MYSQL *handle, int status, int limitMs, bool &gaveUp)
{
    const qintptr socket = qintptr(mysql_get_socket(handle));
    const RemoteSocket::TEvents asked = AskedEvents(status);
    const bool libraryTimed = (status & MYSQL_WAIT_TIMEOUT) != 0;
    RemoteSocket::TEvents came;
    if (!asked.Read && !asked.Write && !asked.Except) {
        // A pause the library asked for, not a wait on the server.
        RemoteSocket::Wait(socket, asked, libraryTimed ? int(mysql_get_timeout_value_ms(handle)) : 0, came);
        return MYSQL_WAIT_TIMEOUT;
    }
    int timeout = limitMs;
    // A statement's own limit wins even over a time-out that the library asked for: with limitMs
    // at 2000 and a library value of 30000, the wait ends after 2 s.
    if (timeout < 0)
        timeout = libraryTimed ? int(mysql_get_timeout_value_ms(handle)) : ConnectionTimeoutMs(handle, asked);
    if (RemoteSocket::Wait(socket, asked, timeout, came))
        return EventsStatus(came);
    // Set here but never cleared, so the caller starts it at false and one flag can serve all the
    // waits of a statement.
    gaveUp = true;
    if (libraryTimed)
        return MYSQL_WAIT_TIMEOUT;
    RemoteSocket::Shutdown(socket);
    // Claims that the awaited events came, so that the library goes back to the socket and finds
    // it shut down.
    return EventsStatus(asked);
}

bool Encrypted(MYSQL *handle)
{
    if (mysql_get_ssl_cipher(handle))
        return true;
    const char *version = nullptr;
    // The call returns 0 on success. A null or empty protocol name counts as a plain session.
    return mariadb_get_infov(handle, MARIADB_CONNECTION_TLS_VERSION, &version) == 0 && version && *version;
}

bool NonBlocking(MYSQL *handle)
{
    // A plain session takes the non-blocking calls in any case; only one through TLS depends on
    // NonBlockingKeepsTls.
    return NonBlockingKeepsTls() || !Encrypted(handle);
}

TConnectWait::TConnectWait(int timeoutSeconds, std::function<void()> whileWaiting)
    : FLimitMs(timeoutSeconds > 0 ? qint64(timeoutSeconds) * 1000 : -1), FWhileWaiting(std::move(whileWaiting))
{
    // The clock starts with the object, not with the first wait, so time spent between waits and
    // in whileWaiting counts against the limit too.
    FElapsed.start();
}

int TConnectWait::ForLibrary(MYSQL *handle, int status)
{
    const RemoteSocket::TEvents asked = AskedEvents(status);
    const bool libraryTimed = (status & MYSQL_WAIT_TIMEOUT) != 0;
    const qint64 libraryMs = libraryTimed ? qint64(mysql_get_timeout_value_ms(handle)) : -1;
    const qintptr socket = qintptr(mysql_get_socket(handle));
    RemoteSocket::TEvents came;
    switch (Wait(socket, asked, libraryMs, came)) {
    case TOutcome::Ready:
        return EventsStatus(came);
    case TOutcome::LibraryTimeOut:
        return MYSQL_WAIT_TIMEOUT;
    case TOutcome::GaveUp:
        break;
    }
    // The deadline of the opening has passed. A library that asked for a time-out can be told of
    // one; otherwise the socket is shut down, for the same reason as in WaitForSocket.
    if (libraryTimed)
        return MYSQL_WAIT_TIMEOUT;
    RemoteSocket::Shutdown(socket);
    return EventsStatus(asked);
}

int TConnectWait::ForSocket(qintptr socket, bool read)
{
    RemoteSocket::TEvents asked;
    asked.Read = read;
    asked.Write = !read;
    RemoteSocket::TEvents came;
    // The -1 leaves the opening's deadline as the only limit, so a result other than Ready means
    // that it has run out.
    return Wait(socket, asked, -1, came) == TOutcome::Ready ? 1 : 0;
}

TConnectWait::TOutcome TConnectWait::Wait(qintptr socket, const RemoteSocket::TEvents &asked, qint64 libraryMs,
                                          RemoteSocket::TEvents &came)
{
    // Short enough that the window answers at once, long enough that a quick answer costs no pass.
    constexpr qint64 SliceMs = 10;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // Both remainders are worked out again on each pass: the connection's from the start of
        // the opening, the library's from the start of this wait.
        std::optional<qint64> ownLeft;
        if (FLimitMs >= 0)
            ownLeft = FLimitMs - FElapsed.elapsed();
        std::optional<qint64> libraryLeft;
        if (libraryMs >= 0)
            libraryLeft = libraryMs - waited.elapsed();
        // Tested before the library's limit, so that when both have run out the opening counts as
        // given up.
        if (ownLeft && *ownLeft <= 0) {
            FGaveUp = true;
            return TOutcome::GaveUp;
        }
        if (libraryLeft && *libraryLeft <= 0)
            return TOutcome::LibraryTimeOut;
        // The slice is the shortest of what applies. With a callback, 4 ms left of the
        // connection's limit and 500 ms of the library's, it is 4; with 300 ms left it is 10.
        // Without a callback or a limit it stays -1.
        qint64 slice = FWhileWaiting ? SliceMs : -1;
        for (const std::optional<qint64> &left : {ownLeft, libraryLeft})
            if (left)
                slice = slice < 0 ? *left : std::min(slice, *left);
        if (asked.Read || asked.Write || asked.Except) {
            if (RemoteSocket::Wait(socket, asked, int(slice), came))
                return TOutcome::Ready;
        } else {
            RemoteSocket::Wait(socket, asked, int(slice), came); // a pause the library asked for
        }
        // Runs only after a slice that brought no event; a socket that is ready within the first
        // slice returns without it.
        if (FWhileWaiting)
            FWhileWaiting();
    }
}

// The former pointer is kept because whileWaiting may run an event loop, in which another opening
// could start on this thread. Nested scopes must therefore end in reverse order, and both handle
// and wait must outlive the scope.
TOpeningScope::TOpeningScope(MYSQL *handle, TConnectWait &wait)
    : FHandle(handle), FPrevious(std::exchange(OpeningWait, &wait))
{
    mysql_optionsv(handle, MARIADB_OPT_IO_WAIT, IoWaitWhileOpening);
}

TOpeningScope::~TOpeningScope()
{
    // The statements of the session wait by their own rules (WaitForSocket).
    mysql_optionsv(FHandle, MARIADB_OPT_IO_WAIT, nullptr);
    OpeningWait = FPrevious;
}

TBlockingExchange::TBlockingExchange(MYSQL *handle, int limitMs)
    : FSocket(qintptr(mysql_get_socket(handle))), FLimitMs(limitMs)
{
    unsigned int readSeconds = 0;
    mysql_get_optionv(handle, MYSQL_OPT_READ_TIMEOUT, &readSeconds);
    // Kept even when limitMs takes its place, because the destructor needs it to restore the
    // socket: 30 s is kept as 30000, and no time-out as -1.
    FConnectionMs = readSeconds > 0 ? int(readSeconds * 1000) : -1;
    if (FLimitMs >= 0)
        RemoteSocket::SetReadTimeout(FSocket, FLimitMs);
    FElapsed.start();
}

TBlockingExchange::~TBlockingExchange()
{
    if (FLimitMs >= 0)
        RemoteSocket::SetReadTimeout(FSocket, FConnectionMs);
}

bool TBlockingExchange::RanOut() const
{
    const int timeoutMs = FLimitMs >= 0 ? FLimitMs : FConnectionMs;
    // The library does not say why a blocking read failed, so the duration decides: with a limit
    // of 30000, a failure after 30000 ms counts as run out, one after 200 ms does not. Without a
    // limit the answer is false.
    return timeoutMs >= 0 && FElapsed.elapsed() >= timeoutMs;
}

[[noreturn]] void RaiseClientError(const QString &message, unsigned int code, bool gaveUp)
{
    if (gaveUp)
        throw ERemoteTimeout(message, int(code));
    throw ERemoteError(message, int(code));
}

QString WithoutPassword(QString message, const QString &password)
{
    // Replacing an empty string would match at every position and scatter asterisks through the
    // text.
    if (!password.isEmpty())
        message.replace(password, QStringLiteral("****"));
    return message;
}

[[noreturn]] void RaiseWithoutPassword(const EDatabaseError &error, const QString &password)
{
    // The type of the error stands in for the gaveUp flag, so a time-out is raised again as
    // ERemoteTimeout. The category is worked out anew from the same code and the cleaned message.
    RaiseClientError(WithoutPassword(error.Message(), password), unsigned(error.Code()),
                     dynamic_cast<const ERemoteTimeout *>(&error) != nullptr);
}

namespace {

struct TResultFreer
{
    void operator()(MYSQL_RES *result) const { mysql_free_result(result); }
};

// Reads the rows of a result one by one, through the non-blocking calls or, on a session that cannot use
// them, through the blocking ones, bounded alike.
class TRowFetch
{
public:
    TRowFetch(MYSQL *handle, MYSQL_RES *result, bool nonBlocking, bool &gaveUp)
        : FHandle(handle), FResult(result), FNonBlocking(nonBlocking), FGaveUp(gaveUp)
    {
    }
    MYSQL_ROW Next()
    {
        MYSQL_ROW row = nullptr;
        if (!FNonBlocking) {
            // A new exchange for each row starts the clock again, so the time that onRow takes
            // between two reads is not counted as waiting.
            const TBlockingExchange exchange(FHandle, ConnectionTimeouts);
            row = mysql_fetch_row(FResult);
            // A null row is also the normal end of the rows. The flag matters only if mysql_errno
            // then reports a failure, which ForEachRow checks after its loop.
            FGaveUp = FGaveUp || (!row && exchange.RanOut());
            return row;
        }
        int status = mysql_fetch_row_start(&row, FResult);
        while (status != 0)
            status = mysql_fetch_row_cont(&row, FResult, WaitForSocket(FHandle, status, ConnectionTimeouts, FGaveUp));
        return row;
    }

private:
    MYSQL *FHandle;
    MYSQL_RES *FResult;
    bool FNonBlocking;
    bool &FGaveUp;
};

QString AnswerTooLargeMessage(qint64 maxRows)
{
    // A single arg fills both places, since QString replaces each occurrence of the same marker.
    return QStringLiteral(
               "Le serveur MySQL a répondu par plus de %1 lignes à une lecture qui en demandait au plus %1 : "
               "la lecture est arrêtée et la session fermée")
        .arg(maxRows);
}

} // namespace

void ForEachRow(MYSQL *handle, const QByteArray &sql, const TRemoteConnection::TOnRow &onRow, qint64 maxRows,
                bool &abandoned)
{
    bool gaveUp = false;
    const auto fail = [handle, &gaveUp] {
        RaiseClientError(QString::fromUtf8(mysql_error(handle)), mysql_errno(handle), gaveUp);
    };
    const bool nonBlocking = NonBlocking(handle);
    int failed = 0;
    if (nonBlocking) {
        SetSocketBlocking(handle, false);
        int status = mysql_real_query_start(&failed, handle, sql.constData(), static_cast<unsigned long>(sql.size()));
        while (status != 0)
            status = mysql_real_query_cont(&failed, handle, WaitForSocket(handle, status, ConnectionTimeouts, gaveUp));
    } else {
        const TBlockingExchange exchange(handle, ConnectionTimeouts);
        failed = mysql_real_query(handle, sql.constData(), static_cast<unsigned long>(sql.size()));
        gaveUp = exchange.RanOut();
    }
    // Stands before the first fail(), so that a refused statement gives the blocking mode back
    // too, and before the result, so that the result is freed first.
    const TScopeGuard blocking([handle, nonBlocking] {
        if (nonBlocking)
            SetSocketBlocking(handle, true);
    });
    if (failed != 0)
        fail();
    // Takes nothing from the server yet: the rows come one by one below.
    std::unique_ptr<MYSQL_RES, TResultFreer> result(mysql_use_result(handle));
    if (!result) {
        // No result means either a statement that returns no rows, where the error number is 0, or
        // a failure.
        if (mysql_errno(handle))
            fail();
        return;
    }
    const auto abandon = [&] {
        // Freeing a result read in part reads its rest first: the socket is shut down before, so that
        // nothing more is read.
        abandoned = true;
        RemoteSocket::Shutdown(qintptr(mysql_get_socket(handle)));
        result.reset();
    };
    const unsigned int columns = mysql_num_fields(result.get());
    TRemoteConnection::TRow values(columns);
    TRowFetch fetch(handle, result.get(), nonBlocking, gaveUp);
    qint64 rows = 0;
    while (MYSQL_ROW row = fetch.Next()) {
        // With maxRows at 2, two rows pass and the third stops the reading before onRow sees it.
        if (++rows > maxRows) {
            abandon();
            // This code makes Classify answer LostConnection, so IsLostConnection holds for the
            // error.
            throw ERemoteAnswerTooLarge(AnswerTooLargeMessage(maxRows), CR_SERVER_LOST);
        }
        // The lengths belong to the current row and are asked for again after each fetch. They are
        // needed because a value may contain zero bytes. The views point into the library's row,
        // so onRow must copy whatever it keeps.
        const unsigned long *lengths = mysql_fetch_lengths(result.get());
        for (unsigned int i = 0; i < columns; ++i)
            values[i] = row[i] ? QByteArrayView(row[i], qsizetype(lengths[i])) : QByteArrayView();
        try {
            onRow(values);
        } catch (...) {
            abandon();
            throw;
        }
    }
    // A failed read ends the rows as their end does.
    if (mysql_errno(handle)) {
        abandoned = true;
        fail();
    }
}

TRows Select(MYSQL *handle, const char *sql, qint64 maxRows)
{
    TRows rows;
    bool abandoned = false;
    ForEachRow(
        handle, QByteArray(sql),
        [&rows](const TRemoteConnection::TRow &row) {
            QList<QByteArray> values;
            // Copies each value, since the views do not outlast the row. NULL becomes a null
            // QByteArray.
            for (const QByteArrayView value : row)
                values.append(value.isNull() ? QByteArray() : value.toByteArray());
            rows.append(values);
        },
        maxRows, abandoned);
    return rows;
}
