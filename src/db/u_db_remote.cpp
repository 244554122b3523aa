#include "db/u_db_remote.h"

#include "db/u_db_remote_handshake.h"
#include "db/u_db_remote_params.h"
#include "db/u_db_remote_plugin_folder.h"
#include "db/u_db_remote_system_ca.h"
#include "db/u_db_socket.h"
#include "db/u_db_sql_params.h"
#include "db/u_db_tls_library.h"
#include "support/u_exceptions.h"
#include "support/u_scope_guard.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <errmsg.h>
#include <functional>
#include <iterator>
#include <mysql.h>
#include <mysqld_error.h>
#include <optional>
#include <utility>

namespace {

// The limit of a wait on the server: the connection's own time-outs.
constexpr int ConnectionTimeouts = -1;
// The largest packet the client takes from the server: one row of an answer is read at a time, and no row
// the program asks for comes near it.
constexpr size_t LargestAnswerPacket = 16 * 1024 * 1024;
// The rows the session's own selects take at most: the columns of its database, the warnings of a
// statement (whose messages MySQL keeps to 512 characters).
constexpr qint64 MostColumns = 100000;
constexpr qint64 MostWarnings = 1000;
constexpr qsizetype LongestWarning = 512;
// A table or column name longer than MySQL allows is no column of the database.
constexpr qsizetype LongestName = 64;

// The client's messages never quote the password; this keeps it so should one ever do.
QString WithoutPassword(QString message, const QString &password)
{
    if (!password.isEmpty())
        message.replace(password, QStringLiteral("****"));
    return message;
}

QByteArray Utf8OrNull(const QString &text)
{
    return text.isEmpty() ? QByteArray() : text.toUtf8();
}

const char *DataOrNull(const QByteArray &bytes)
{
    return bytes.isNull() ? nullptr : bytes.constData();
}

// Sets the client library's options for encrypting the session, or for a plain session when tls is false.
// With TLS asked, the session is always encrypted: the library refuses a server that offers no TLS at its
// greeting, before it sends any login packet, only when it has a fingerprint to check or an identity to
// verify, and an empty fingerprint asks for that refusal while checking none. The checks of the verifying
// modes are made in the TLS handshake, which also comes before the login.
void ApplyTls(MYSQL *handle, bool tls, TSslMode checks, const QByteArray &caFile)
{
    if (!tls)
        return;
    const my_bool on = 1;
    mysql_optionsv(handle, MYSQL_OPT_SSL_ENFORCE, &on);
    mysql_optionsv(handle, MARIADB_OPT_TLS_PEER_FP, "");
    if (checks < TSslMode::VerifyCa)
        return;
    // A CA to check against makes the library verify the certificate's chain.
    if (caFile.isEmpty())
        VerifyAgainstSystemCas(handle);
    else
        mysql_optionsv(handle, MYSQL_OPT_SSL_CA, caFile.constData());
    if (checks == TSslMode::VerifyIdentity)
        mysql_optionsv(handle, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
}

// The client library waits on the socket in its blocking mode and, for a session through TLS, reads it as
// it is: a statement started there would not return before the server's answer. A statement under way
// therefore has the socket non-blocking, and the blocking mode that the library counts on is given back
// once the statement has ended.
void SetSocketBlocking(MYSQL *handle, bool blocking)
{
    RemoteSocket::SetBlocking(qintptr(mysql_get_socket(handle)), blocking);
}

// The longest that one wait may last by the connection's own time-outs: the read time-out for a read, the
// write time-out for a write, the longer of the two for both; -1 when the connection has none.
int ConnectionTimeoutMs(MYSQL *handle, const RemoteSocket::TEvents &asked)
{
    unsigned int readSeconds = 0;
    unsigned int writeSeconds = 0;
    mysql_get_optionv(handle, MYSQL_OPT_READ_TIMEOUT, &readSeconds);
    mysql_get_optionv(handle, MYSQL_OPT_WRITE_TIMEOUT, &writeSeconds);
    unsigned int seconds = 0;
    if (asked.Read || asked.Except || !asked.Write)
        seconds = readSeconds;
    if (asked.Write)
        seconds = std::max(seconds, writeSeconds);
    return seconds > 0 ? int(seconds * 1000) : -1;
}

int EventsStatus(const RemoteSocket::TEvents &events)
{
    return (events.Read ? MYSQL_WAIT_READ : 0) | (events.Write ? MYSQL_WAIT_WRITE : 0) |
           (events.Except ? MYSQL_WAIT_EXCEPT : 0);
}

// Waits until the connection's socket is ready for what the client library asked, and says what it got.
// Every wait on the server is bounded: by limitMs when it is not negative (a statement's own limit, in
// place of the library's time-out), else by the time-out the library asks for or, where it asks for none
// (through TLS it never does, for reads and writes alike), by the connection's own time-outs. A wait that
// runs out sets gaveUp; where the library did not ask for the time-out it would only wait again, so the
// socket is shut down first: the library then meets the end of the connection and fails.
int WaitForSocket(MYSQL *handle, int status, int limitMs, bool &gaveUp)
{
    const qintptr socket = qintptr(mysql_get_socket(handle));
    RemoteSocket::TEvents asked;
    asked.Read = (status & MYSQL_WAIT_READ) != 0;
    asked.Write = (status & MYSQL_WAIT_WRITE) != 0;
    asked.Except = (status & MYSQL_WAIT_EXCEPT) != 0;
    const bool libraryTimed = (status & MYSQL_WAIT_TIMEOUT) != 0;
    RemoteSocket::TEvents came;
    if (!asked.Read && !asked.Write && !asked.Except) {
        // A pause the library asked for, not a wait on the server.
        RemoteSocket::Wait(socket, asked, libraryTimed ? int(mysql_get_timeout_value_ms(handle)) : 0, came);
        return MYSQL_WAIT_TIMEOUT;
    }
    int timeout = limitMs;
    if (timeout < 0)
        timeout = libraryTimed ? int(mysql_get_timeout_value_ms(handle)) : ConnectionTimeoutMs(handle, asked);
    if (RemoteSocket::Wait(socket, asked, timeout, came))
        return EventsStatus(came);
    gaveUp = true;
    if (libraryTimed)
        return MYSQL_WAIT_TIMEOUT;
    RemoteSocket::Shutdown(socket);
    return EventsStatus(asked);
}

// The waits of a session being opened. Opening may wait for a server that never answers (a listener that
// takes the connection and says nothing, a host that drops the packets): the whole of it is bounded by the
// connection's time-out, and each wait is cut into short ones between which whileWaiting runs (the window's
// event loop), so that the window goes on answering meanwhile. Past the time-out the socket is shut down or
// the wait reported as run out, so that the client library fails; GaveUp then tells why.
class TConnectWait
{
public:
    TConnectWait(int timeoutSeconds, std::function<void()> whileWaiting)
        : FLimitMs(timeoutSeconds > 0 ? qint64(timeoutSeconds) * 1000 : -1), FWhileWaiting(std::move(whileWaiting))
    {
        FElapsed.start();
    }

    // For the non-blocking connect: waits for what the library asked on the socket, at most for the time-out
    // it asked for; the status to continue with.
    int ForLibrary(MYSQL *handle, int status)
    {
        RemoteSocket::TEvents asked;
        asked.Read = (status & MYSQL_WAIT_READ) != 0;
        asked.Write = (status & MYSQL_WAIT_WRITE) != 0;
        asked.Except = (status & MYSQL_WAIT_EXCEPT) != 0;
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
        if (libraryTimed)
            return MYSQL_WAIT_TIMEOUT;
        RemoteSocket::Shutdown(socket);
        return EventsStatus(asked);
    }

    // For the waits that the library makes through its io_wait hook (the TLS handshake): 1 once the socket
    // is ready, 0 when the connection's time-out ran out. The library's own time-out there is not taken: it
    // passes the connect time-out's seconds as milliseconds.
    int ForSocket(qintptr socket, bool read)
    {
        RemoteSocket::TEvents asked;
        asked.Read = read;
        asked.Write = !read;
        RemoteSocket::TEvents came;
        return Wait(socket, asked, -1, came) == TOutcome::Ready ? 1 : 0;
    }

    bool GaveUp() const { return FGaveUp; }
    qint64 LimitMs() const { return FLimitMs; }

private:
    enum class TOutcome
    {
        Ready,
        LibraryTimeOut,
        GaveUp,
    };

    TOutcome Wait(qintptr socket, const RemoteSocket::TEvents &asked, qint64 libraryMs, RemoteSocket::TEvents &came)
    {
        // Short enough that the window answers at once, long enough that a quick answer costs no pass.
        constexpr qint64 SliceMs = 10;
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            std::optional<qint64> ownLeft;
            if (FLimitMs >= 0)
                ownLeft = FLimitMs - FElapsed.elapsed();
            std::optional<qint64> libraryLeft;
            if (libraryMs >= 0)
                libraryLeft = libraryMs - waited.elapsed();
            if (ownLeft && *ownLeft <= 0) {
                FGaveUp = true;
                return TOutcome::GaveUp;
            }
            if (libraryLeft && *libraryLeft <= 0)
                return TOutcome::LibraryTimeOut;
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
            if (FWhileWaiting)
                FWhileWaiting();
        }
    }

    QElapsedTimer FElapsed;
    qint64 FLimitMs;
    std::function<void()> FWhileWaiting;
    bool FGaveUp = false;
};

// The connection being opened on this thread, for the library's io_wait hook, which has no argument of ours.
thread_local TConnectWait *OpeningWait = nullptr;

int IoWaitWhileOpening(my_socket socket, my_bool read, int timeoutMs)
{
    if (OpeningWait)
        return OpeningWait->ForSocket(qintptr(socket), read != 0);
    RemoteSocket::TEvents asked;
    asked.Read = read != 0;
    asked.Write = read == 0;
    RemoteSocket::TEvents came;
    return RemoteSocket::Wait(qintptr(socket), asked, timeoutMs, came) ? 1 : 0;
}

// Sets the connection being opened for the io_wait hook while it lives.
class TOpeningScope
{
public:
    TOpeningScope(MYSQL *handle, TConnectWait &wait) : FHandle(handle), FPrevious(std::exchange(OpeningWait, &wait))
    {
        mysql_optionsv(handle, MARIADB_OPT_IO_WAIT, IoWaitWhileOpening);
    }
    ~TOpeningScope()
    {
        // The statements of the session wait by their own rules (WaitForSocket).
        mysql_optionsv(FHandle, MARIADB_OPT_IO_WAIT, nullptr);
        OpeningWait = FPrevious;
    }
    TOpeningScope(const TOpeningScope &) = delete;
    TOpeningScope &operator=(const TOpeningScope &) = delete;

private:
    MYSQL *FHandle;
    TConnectWait *FPrevious;
};

// Whether the session goes through TLS. Some TLS libraries under the client library do not name the
// cipher (Schannel under Wine), so the protocol's name counts too.
bool Encrypted(MYSQL *handle)
{
    if (mysql_get_ssl_cipher(handle))
        return true;
    const char *version = nullptr;
    return mariadb_get_infov(handle, MARIADB_CONNECTION_TLS_VERSION, &version) == 0 && version && *version;
}

// Whether the session's statements go through the client library's non-blocking calls, as they do
// wherever those keep to TLS (NonBlockingKeepsTls); otherwise through the blocking ones.
bool NonBlocking(MYSQL *handle)
{
    return NonBlockingKeepsTls() || !Encrypted(handle);
}

// An exchange through the blocking calls, on a session that cannot use the non-blocking ones. Each read
// of the socket is bounded by the socket's time-out, which the client library sets to the connection's
// read time-out: limitMs, when not negative, takes its place for the exchange.
class TBlockingExchange
{
public:
    TBlockingExchange(MYSQL *handle, int limitMs) : FSocket(qintptr(mysql_get_socket(handle))), FLimitMs(limitMs)
    {
        unsigned int readSeconds = 0;
        mysql_get_optionv(handle, MYSQL_OPT_READ_TIMEOUT, &readSeconds);
        FConnectionMs = readSeconds > 0 ? int(readSeconds * 1000) : -1;
        if (FLimitMs >= 0)
            RemoteSocket::SetReadTimeout(FSocket, FLimitMs);
        FElapsed.start();
    }
    ~TBlockingExchange()
    {
        if (FLimitMs >= 0)
            RemoteSocket::SetReadTimeout(FSocket, FConnectionMs);
    }
    TBlockingExchange(const TBlockingExchange &) = delete;
    TBlockingExchange &operator=(const TBlockingExchange &) = delete;

    // Whether a failure of the exchange came from a wait that ran out: it lasted the whole time-out.
    bool RanOut() const
    {
        const int timeoutMs = FLimitMs >= 0 ? FLimitMs : FConnectionMs;
        return timeoutMs >= 0 && FElapsed.elapsed() >= timeoutMs;
    }

private:
    qintptr FSocket;
    int FLimitMs;
    int FConnectionMs = -1;
    QElapsedTimer FElapsed;
};

// Raises the failure the client library reported: ERemoteTimeout when it followed a wait that ran out.
[[noreturn]] void RaiseClientError(const QString &message, unsigned int code, bool gaveUp)
{
    if (gaveUp)
        throw ERemoteTimeout(message, int(code));
    throw EDatabaseError(message, int(code));
}

// Raises error again, of the same kind, without the password in its message.
[[noreturn]] void RaiseWithoutPassword(const EDatabaseError &error, const QString &password)
{
    RaiseClientError(WithoutPassword(error.Message(), password), unsigned(error.Code()),
                     dynamic_cast<const ERemoteTimeout *>(&error) != nullptr);
}

// Auto-commit on, and strict for every table engine when the server's mode is strict for transactional
// tables: in that mode a statement of several rows that meets a bad value after its first row would
// otherwise store it altered on a MyISAM table, where the same row sent alone is refused.
const char *const SessionSettingsSql =
    "SET SESSION autocommit = 1, sql_mode = IF(FIND_IN_SET('STRICT_TRANS_TABLES', @@SESSION.sql_mode) > 0 "
    "AND FIND_IN_SET('STRICT_ALL_TABLES', @@SESSION.sql_mode) = 0, "
    "CONCAT(@@SESSION.sql_mode, ',STRICT_ALL_TABLES'), @@SESSION.sql_mode)";
// The packet limit, then every column of the session's database, in one exchange. The schema is named in
// a WHERE clause: the server then reads that database alone.
const char *const LimitsAndColumnsSql =
    "SELECT @@max_allowed_packet, NULL, NULL, NULL, NULL, NULL "
    "UNION ALL SELECT NULL, TABLE_NAME, COLUMN_NAME, DATA_TYPE, DATETIME_PRECISION, IS_NULLABLE "
    "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE()";
// For a server whose information schema has no DATETIME_PRECISION (older than fractional seconds).
const char *const LimitsSql = "SELECT @@max_allowed_packet";

// The client library's handles, each closed by its owner.
struct TMysqlCloser
{
    void operator()(MYSQL *handle) const { mysql_close(handle); }
};
using TMysqlHandle = std::unique_ptr<MYSQL, TMysqlCloser>;
struct TStatementCloser
{
    // Safe after the connection closed too: the client then only frees the statement's memory.
    void operator()(MYSQL_STMT *statement) const { mysql_stmt_close(statement); }
};
using TStatementHandle = std::unique_ptr<MYSQL_STMT, TStatementCloser>;
QString ColumnKey(const QString &table, const QString &column)
{
    return table.toLower() + QLatin1Char('.') + column.toLower();
}

using TRows = QList<QList<QByteArray>>;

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
            const TBlockingExchange exchange(FHandle, ConnectionTimeouts);
            row = mysql_fetch_row(FResult);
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
    return QStringLiteral(
               "Le serveur MySQL a répondu par plus de %1 lignes à une lecture qui en demandait au plus %1 : "
               "la lecture est arrêtée et la session fermée")
        .arg(maxRows);
}

// Runs a statement without parameters and hands each of its rows to onRow as it comes, NULL as a null view:
// the rows are read one at a time (mysql_use_result), so that an answer of any length takes the memory of
// one row. The non-blocking calls, so that a server that stops answering fails it after the time-out
// through TLS too. More than maxRows rows raise ERemoteAnswerTooLarge. An answer left before its end (too
// many rows, or onRow raised) leaves the socket shut down, its rest unread, and abandoned set: the session
// can only be closed.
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
    const TScopeGuard blocking([handle, nonBlocking] {
        if (nonBlocking)
            SetSocketBlocking(handle, true);
    });
    if (failed != 0)
        fail();
    // Takes nothing from the server yet: the rows come one by one below.
    std::unique_ptr<MYSQL_RES, TResultFreer> result(mysql_use_result(handle));
    if (!result) {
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
        if (++rows > maxRows) {
            abandon();
            throw ERemoteAnswerTooLarge(AnswerTooLargeMessage(maxRows), CR_SERVER_LOST);
        }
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

QString NoTlsOfferedMessage(const QString &mode)
{
    return QStringLiteral("Chiffrement MySQL impossible (SslMode=%1) : le serveur ne propose pas TLS").arg(mode);
}

QString LoginMethodMessage(const QString &method, const QString &libraryMessage)
{
    const QString allowed = QString::fromLatin1(TRemoteConnection::LoginMethods).replace(QLatin1Char(','), ", ");
    if (method.isEmpty())
        return QStringLiteral("Connexion MySQL refusée : le serveur demande une méthode de connexion qui n'est pas "
                              "permise (%1) ; méthodes permises : %2")
            .arg(libraryMessage, allowed);
    // What each refused method does, as it is: most of them send the password in clear, one is only unknown
    // to the client library.
    QString why = QStringLiteral("qui n'est pas permise");
    if (method == QLatin1String("mysql_clear_password") || method == QLatin1String("dialog"))
        why = QStringLiteral("qui fait passer le mot de passe en clair");
    else if (method == QLatin1String("parsec"))
        why = QStringLiteral("qui n'envoie pas le mot de passe mais que la bibliothèque MySQL de ce programme ne "
                             "connaît pas (le compte peut utiliser l'une des méthodes permises)");
    return QStringLiteral("Connexion MySQL refusée : le serveur demande la méthode de connexion « %1 », %2 ; "
                          "méthodes permises : %3")
        .arg(method, why, allowed);
}

// The same, the rows returned, at most maxRows of them; on a session that is not open yet.
TRows Select(MYSQL *handle, const char *sql, qint64 maxRows)
{
    TRows rows;
    bool abandoned = false;
    ForEachRow(
        handle, QByteArray(sql),
        [&rows](const TRemoteConnection::TRow &row) {
            QList<QByteArray> values;
            for (const QByteArrayView value : row)
                values.append(value.isNull() ? QByteArray() : value.toByteArray());
            rows.append(values);
        },
        maxRows, abandoned);
    return rows;
}

// What one try at opening a session asks for: TLS or not, the checks of the TLS handshake (none under
// Required), and what the password may go to.
struct TAttempt
{
    bool Tls = false;
    TSslMode Checks = TSslMode::Required;
    TRemoteHandshakeWatch::TGuard Guard;
};

// Raises what the watch stopped the connection for, if it did.
void RaiseIfStopped(const TRemoteHandshakeWatch &watch, const TRemoteHandshakeWatch::TGuard &guard)
{
    switch (watch.Stopped()) {
    case TRemoteHandshakeWatch::TStop::None:
        return;
    case TRemoteHandshakeWatch::TStop::Certificate: {
        const QString pinned = guard.Certificate.value_or(QString());
        throw ERemoteCertificateChanged(
            QStringLiteral("Connexion MySQL refusée : le serveur montre un autre certificat que celui retenu "
                           "(empreinte SHA-256 %1 retenue, %2 montrée) et demande le mot de passe en clair")
                .arg(pinned, watch.ShownCertificate()),
            pinned, watch.ShownCertificate());
    }
    case TRemoteHandshakeWatch::TStop::RsaKey:
        throw ERemoteRsaKeyChanged(
            QStringLiteral("Connexion MySQL refusée : le serveur donne une autre clé RSA que celle retenue (empreinte "
                           "SHA-256 %1 retenue, %2 donnée) pour y chiffrer le mot de passe")
                .arg(guard.RsaKey, watch.ShownRsaKey()),
            guard.RsaKey, watch.ShownRsaKey());
    }
}

TAttempt PlainAttempt(const TRemoteTrust &trust)
{
    return {false, TSslMode::Disabled, {false, std::nullopt, trust.RsaKey}};
}

TAttempt TlsAttempt(TSslMode checks, std::optional<QString> certificate = std::nullopt)
{
    return {true, checks, {true, std::move(certificate), {}}};
}

} // namespace

std::optional<TSslMode> SslModeFromName(const QString &name)
{
    for (TSslMode mode :
         {TSslMode::Disabled, TSslMode::Preferred, TSslMode::Required, TSslMode::VerifyCa, TSslMode::VerifyIdentity})
        if (name.trimmed().compare(SslModeName(mode), Qt::CaseInsensitive) == 0)
            return mode;
    return std::nullopt;
}

QString SslModeName(TSslMode mode)
{
    switch (mode) {
    case TSslMode::Disabled:
        return QStringLiteral("DISABLED");
    case TSslMode::Preferred:
        return QStringLiteral("PREFERRED");
    case TSslMode::Required:
        return QStringLiteral("REQUIRED");
    case TSslMode::VerifyCa:
        return QStringLiteral("VERIFY_CA");
    case TSslMode::VerifyIdentity:
        return QStringLiteral("VERIFY_IDENTITY");
    }
    return QString();
}

struct TRemoteConnection::TImpl
{
    // Opens a session with the settings as the attempt asks; the handle is kept only once the session is
    // ready.
    void Open(const TRemoteConnection &settings, const TAttempt &attempt);
    void ReadLimits(MYSQL *handle);
    // The attempts that the mode and what the host showed before call for, one after the other.
    void OpenTrusted(const TRemoteConnection &settings);
    void OpenFirstContact(const TRemoteConnection &settings);
    void OpenPinned(const TRemoteConnection &settings);
    // Closes the session just opened, before another attempt.
    void CloseAttempt();

    TMysqlHandle Handle;
    // Sessions opened so far: the number of the open one.
    quint64 Sessions = 0;
    // The queries made on this connection: their statements are closed before the session is.
    QList<TRemoteQuery::TImpl *> Queries;
    qint64 MaxAllowedPacket = 0;
    QHash<QString, TRemoteColumn> Columns; // by ColumnKey
    TRemoteServer Server;
    QString TlsFingerprint; // of the certificate the server showed, when the session is encrypted
    bool Verified = false;  // that certificate verified for the host's name
    QString RsaKey;         // of the RSA key the server handed out to the login
    // The certificates shown instead of the one remembered that did not verify for the host's name, this
    // run: told apart from a renewal without trying it again at every session.
    QSet<QString> Unverified;
};

void TRemoteConnection::TImpl::ReadLimits(MYSQL *handle)
{
    Columns.clear();
    TRows rows;
    try {
        rows = Select(handle, LimitsAndColumnsSql, MostColumns);
    } catch (const ERemoteAnswerTooLarge &) {
        throw;
    } catch (const EDatabaseError &) {
        // An older server, without DATETIME_PRECISION, keeps no fraction of a second in any column.
        rows = Select(handle, LimitsSql, 1);
    }
    MaxAllowedPacket = 0;
    for (const QList<QByteArray> &row : std::as_const(rows)) {
        if (row.size() < 6 || row.at(1).isNull()) {
            if (!row.isEmpty() && !row.first().isNull())
                MaxAllowedPacket = row.first().toLongLong();
            continue;
        }
        if (row.at(1).size() > LongestName || row.at(2).size() > LongestName)
            continue;
        const QByteArray type = row.at(3).toLower();
        TRemoteColumn column;
        if (type == "datetime" || type == "timestamp" || type == "time")
            column.FractionDigits = row.at(4).toInt(); // NULL, on a server without fractions, reads 0
        else if (type == "date")
            column.FractionDigits = 0;
        column.NotNull = row.at(5).toUpper() == "NO";
        Columns.insert(ColumnKey(QString::fromUtf8(row.at(1)), QString::fromUtf8(row.at(2))), column);
    }
    if (MaxAllowedPacket <= 0)
        throw EDatabaseError(QStringLiteral("The server did not tell its max_allowed_packet"));
}

TRemoteConnection::TRemoteConnection() : d(std::make_unique<TImpl>()) {}

const char *const TRemoteConnection::LoginMethods = "mysql_native_password,caching_sha2_password,client_ed25519";

void TRemoteConnection::Connect()
{
    if (d->Handle)
        return;
    d->OpenTrusted(*this);
}

void TRemoteConnection::TImpl::OpenTrusted(const TRemoteConnection &settings)
{
    const TRemoteTrust &trust = settings.Trust;
    if (settings.SslMode == TSslMode::Disabled) {
        Open(settings, PlainAttempt(trust));
        return;
    }
    // The verifying modes make their own checks at every session.
    if (settings.SslMode >= TSslMode::VerifyCa) {
        Open(settings, TlsAttempt(settings.SslMode));
        return;
    }
    try {
        if (trust.TlsRemembered && trust.Verified)
            Open(settings, TlsAttempt(TSslMode::VerifyIdentity));
        else if (trust.TlsRemembered && !trust.Certificate.isEmpty())
            OpenPinned(settings);
        else
            OpenFirstContact(settings);
    } catch (const ERemoteTlsError &error) {
        // Under Preferred a server without TLS gets a plain session, asked for as plain: asked for TLS,
        // the client library would take the session for a secure one and let caching_sha2_password send
        // the password in clear over it.
        if (!error.NoTlsOffered() || settings.SslMode != TSslMode::Preferred || trust.TlsRemembered)
            throw;
        Open(settings, PlainAttempt(trust));
    }
}

void TRemoteConnection::TImpl::OpenFirstContact(const TRemoteConnection &settings)
{
    // A certificate that verifies for the host's name is remembered as such; any other is taken as it is.
    try {
        Open(settings, TlsAttempt(TSslMode::VerifyIdentity));
    } catch (const ERemoteTlsError &error) {
        if (error.NoTlsOffered())
            throw;
        Open(settings, TlsAttempt(TSslMode::Required));
    }
}

void TRemoteConnection::TImpl::OpenPinned(const TRemoteConnection &settings)
{
    const QString &pinned = settings.Trust.Certificate;
    // The password goes in clear through the certificate remembered alone; another one still lets the
    // login methods through that prove the password without sending it.
    QString shown;
    try {
        Open(settings, TlsAttempt(TSslMode::Required, pinned));
        if (TlsFingerprint == pinned || Unverified.contains(TlsFingerprint))
            return;
        shown = TlsFingerprint;
        CloseAttempt();
    } catch (const ERemoteCertificateChanged &error) {
        if (Unverified.contains(error.Shown()))
            throw;
        // A host that renewed a real certificate gets the password through it.
        try {
            Open(settings, TlsAttempt(TSslMode::VerifyIdentity));
            return;
        } catch (const ERemoteTlsError &verifying) {
            if (verifying.NoTlsOffered())
                throw;
        }
        Unverified.insert(error.Shown());
        throw;
    }
    try {
        Open(settings, TlsAttempt(TSslMode::VerifyIdentity));
        return;
    } catch (const ERemoteTlsError &verifying) {
        if (verifying.NoTlsOffered())
            throw;
    }
    Unverified.insert(shown);
    Open(settings, TlsAttempt(TSslMode::Required, pinned));
}

void TRemoteConnection::TImpl::CloseAttempt()
{
    Handle.reset();
    TlsFingerprint.clear();
}

void TRemoteConnection::TImpl::Open(const TRemoteConnection &settings, const TAttempt &attempt)
{
    const bool tls = attempt.Tls;
    TMysqlHandle owned(mysql_init(nullptr));
    MYSQL *handle = owned.get();
    if (!handle)
        throw EDatabaseError(QStringLiteral("Not enough memory for a MySQL connection"));

    const unsigned int connectTimeout =
        settings.ConnectTimeoutSeconds > 0 ? unsigned(settings.ConnectTimeoutSeconds) : 0;
    const unsigned int readWriteTimeout =
        settings.ReadWriteTimeoutSeconds > 0 ? unsigned(settings.ReadWriteTimeoutSeconds) : 0;
    const unsigned int noLocalInfile = 0;
    // TCP always, so that the configured port counts even for "localhost".
    const unsigned int protocol = MYSQL_PROTOCOL_TCP;
    const my_bool noReconnect = 0;
    // Statements may then be sent without waiting for their outcome; the blocking calls work as ever.
    mysql_optionsv(handle, MYSQL_OPT_NONBLOCK, 0);
    if (connectTimeout > 0)
        mysql_optionsv(handle, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    if (readWriteTimeout > 0) {
        mysql_optionsv(handle, MYSQL_OPT_READ_TIMEOUT, &readWriteTimeout);
        mysql_optionsv(handle, MYSQL_OPT_WRITE_TIMEOUT, &readWriteTimeout);
    }
    mysql_optionsv(handle, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    mysql_optionsv(handle, MYSQL_OPT_LOCAL_INFILE, &noLocalInfile);
    mysql_optionsv(handle, MYSQL_OPT_PROTOCOL, &protocol);
    mysql_optionsv(handle, MYSQL_OPT_RECONNECT, &noReconnect);
    mysql_optionsv(handle, MARIADB_OPT_RESTRICTED_AUTH, LoginMethods);
    mysql_optionsv(handle, MYSQL_OPT_MAX_ALLOWED_PACKET, &LargestAnswerPacket);
    SetPluginFolder(handle);
    // The library drops the request when the server does not offer compression.
    if (settings.Compression)
        mysql_optionsv(handle, MYSQL_OPT_COMPRESS, nullptr);
    const QByteArray caFile = settings.SslCa.toLocal8Bit();
    ApplyTls(handle, tls, attempt.Checks, caFile);

    const QByteArray host = Utf8OrNull(settings.HostName);
    const QByteArray user = settings.User.toUtf8();
    const QByteArray password = settings.Password.toUtf8();
    const QByteArray database = Utf8OrNull(settings.Database);
    const QString mode = SslModeName(settings.SslMode);
    QString rsaKey;
    {
        TRemoteHandshakeWatch watch(handle, attempt.Guard);
        TConnectWait wait(settings.ConnectTimeoutSeconds, settings.WhileConnecting);
        const TOpeningScope opening(handle, wait);
        const unsigned int port = settings.Port > 0 ? unsigned(settings.Port) : 0;
        MYSQL *opened = nullptr;
        // Where the non-blocking calls would go past TLS, the blocking connect, bounded by the library's
        // time-outs; its waits through the io_wait hook still let the window answer.
        if (!tls || NonBlockingKeepsTls()) {
            int status = mysql_real_connect_start(&opened, handle, DataOrNull(host), user.constData(),
                                                  password.constData(), DataOrNull(database), port, nullptr, 0);
            while (status != 0)
                status = mysql_real_connect_cont(&opened, handle, wait.ForLibrary(handle, status));
        } else {
            opened = mysql_real_connect(handle, DataOrNull(host), user.constData(), password.constData(),
                                        DataOrNull(database), port, nullptr, 0);
        }
        const bool connected = opened != nullptr;
        // Whatever the library made of it: a connection the watch stopped goes no further.
        RaiseIfStopped(watch, attempt.Guard);
        rsaKey = watch.ShownRsaKey();
        if (!connected) {
            const QString message = WithoutPassword(QString::fromUtf8(mysql_error(handle)), settings.Password);
            const int code = int(mysql_errno(handle));
            if (wait.GaveUp())
                throw ERemoteTimeout(QStringLiteral("Le serveur MySQL n'a pas répondu en %1 s (%2)")
                                         .arg(settings.ConnectTimeoutSeconds)
                                         .arg(message),
                                     code);
            if (code == CR_SSL_CONNECTION_ERROR && watch.GreetingSeen() && !watch.TlsOffered())
                throw ERemoteTlsError(NoTlsOfferedMessage(mode), code, true);
            if (code == CR_SSL_CONNECTION_ERROR)
                throw ERemoteTlsError(
                    QStringLiteral("Chiffrement MySQL impossible (SslMode=%1) : %2").arg(mode, message), code);
            if (code == CR_PLUGIN_NOT_ALLOWED)
                throw ERemoteLoginMethodError(LoginMethodMessage(watch.LoginMethod(), message), watch.LoginMethod());
            throw EDatabaseError(message, code);
        }
    }
    // Should a client library ever let a server without TLS through all the same, the session goes no
    // further than this.
    if (tls && !Encrypted(handle))
        throw ERemoteTlsError(NoTlsOfferedMessage(mode), 0, true);
    try {
        Select(handle, SessionSettingsSql, 0);
        ReadLimits(handle);
    } catch (const EDatabaseError &error) {
        RaiseWithoutPassword(error, settings.Password);
    }
    Server = TRemoteServer::FromGreeting(QString::fromUtf8(mysql_get_server_info(handle)));
    TlsFingerprint = tls ? Sha256Fingerprint(TlsPeerCertificate(handle)) : QString();
    Verified = tls && attempt.Checks == TSslMode::VerifyIdentity;
    RsaKey = rsaKey;
    Handle = std::move(owned);
    ++Sessions;
}

bool TRemoteConnection::Connected() const
{
    return d->Handle != nullptr;
}

quint64 TRemoteConnection::SessionNumber() const
{
    return d->Handle ? d->Sessions : 0;
}

QString TRemoteConnection::TlsVersion() const
{
    if (!d->Handle || !Encrypted(d->Handle.get()))
        return QString();
    const char *version = nullptr;
    if (mariadb_get_infov(d->Handle.get(), MARIADB_CONNECTION_TLS_VERSION, &version) || !version)
        return QStringLiteral("TLS");
    return QString::fromLatin1(version);
}

QString TRemoteConnection::TlsFingerprint() const
{
    return d->Handle ? d->TlsFingerprint : QString();
}

bool TRemoteConnection::CertificateVerified() const
{
    return d->Handle && d->Verified;
}

QString TRemoteConnection::RsaKeyFingerprint() const
{
    return d->Handle ? d->RsaKey : QString();
}

bool TRemoteConnection::Compressed() const
{
    return d->Handle && d->Handle->net.compress;
}

const TRemoteServer &TRemoteConnection::Server() const
{
    static const TRemoteServer None;
    return d->Handle ? d->Server : None;
}

qint64 TRemoteConnection::MaxAllowedPacket() const
{
    return d->MaxAllowedPacket;
}

std::optional<TRemoteColumn> TRemoteConnection::Column(const QString &table, const QString &column) const
{
    const auto found = d->Columns.constFind(ColumnKey(table, column));
    if (found == d->Columns.constEnd())
        return std::nullopt;
    return found.value();
}

qint64 RemotePacketBytes(const TRemoteValue &value)
{
    // Two bytes of type and, at most, one of the NULL bitmap, then the value itself.
    constexpr qint64 Header = 3;
    if (const auto *text = std::get_if<QByteArray>(&value)) {
        const qint64 length = text->size();
        const qint64 lengthBytes = length < 251 ? 1 : length < 65536 ? 3 : length < 16777216 ? 4 : 9;
        return Header + lengthBytes + length;
    }
    if (std::holds_alternative<qint64>(value) || std::holds_alternative<double>(value))
        return Header + 8;
    if (std::holds_alternative<TDateTime>(value))
        return Header + 12;
    return Header;
}

bool IsLostConnection(const std::exception &error)
{
    const auto *database = dynamic_cast<const EDatabaseError *>(&error);
    if (!database)
        return false;
    const int code = database->Code();
    return code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST || code == CR_SERVER_LOST_EXTENDED;
}

bool IsNoSuchTable(const std::exception &error)
{
    const auto *database = dynamic_cast<const EDatabaseError *>(&error);
    return database && database->Code() == ER_NO_SUCH_TABLE;
}

bool IsLockWaitTimeout(const std::exception &error)
{
    const auto *database = dynamic_cast<const EDatabaseError *>(&error);
    return database && database->Code() == ER_LOCK_WAIT_TIMEOUT;
}

bool IsValueRefused(const std::exception &error)
{
    const auto *database = dynamic_cast<const EDatabaseError *>(&error);
    if (!database)
        return false;
    // MySQL's own number for a failed CHECK constraint, which MariaDB's headers do not name.
    constexpr int MySQLCheckConstraintViolated = 3819;
    static constexpr int Codes[] = {
        ER_WARN_DATA_OUT_OF_RANGE,
        ER_DATA_OUT_OF_RANGE,
        ER_DATA_TOO_LONG,
        ER_TRUNCATED_WRONG_VALUE,
        ER_TRUNCATED_WRONG_VALUE_FOR_FIELD,
        WARN_DATA_TRUNCATED,
        ER_ILLEGAL_VALUE_FOR_TYPE,
        ER_WRONG_VALUE_FOR_TYPE,
        ER_INVALID_CHARACTER_STRING,
        ER_BAD_NULL_ERROR,
        ER_WARN_NULL_TO_NOTNULL,
        ER_NO_DEFAULT_FOR_FIELD,
        ER_DUP_ENTRY,
        ER_NO_REFERENCED_ROW_2,
        ER_ROW_IS_REFERENCED_2,
        ER_CONSTRAINT_FAILED,
        MySQLCheckConstraintViolated,
    };
    return std::find(std::begin(Codes), std::end(Codes), database->Code()) != std::end(Codes);
}

bool IsReplicationConflict(const std::exception &error)
{
    // A Galera node reports a certification failure as a deadlock, with a message of its own.
    const auto *database = dynamic_cast<const EDatabaseError *>(&error);
    return database && database->Code() == ER_LOCK_DEADLOCK;
}

bool IsWriteSetTooLarge(const std::exception &error)
{
    // wsrep_max_ws_rows fails the commit; wsrep_max_ws_size has no code of its own, only its message.
    const auto *database = dynamic_cast<const EDatabaseError *>(&error);
    if (!database)
        return false;
    return (database->Code() == ER_ERROR_DURING_COMMIT && database->Message().contains(QLatin1String("wsrep"))) ||
           (database->Code() == ER_UNKNOWN_ERROR && database->Message().contains(QLatin1String("writeset size")));
}

bool IsAccessDenied(const std::exception &error)
{
    const auto *database = dynamic_cast<const EDatabaseError *>(&error);
    if (!database)
        return false;
    const int code = database->Code();
    return code == ER_TABLEACCESS_DENIED_ERROR || code == ER_COLUMNACCESS_DENIED_ERROR ||
           code == ER_DBACCESS_DENIED_ERROR || code == ER_SPECIFIC_ACCESS_DENIED_ERROR;
}

struct TRemoteQuery::TImpl
{
    [[noreturn]] void Fail(const QString &message, unsigned int code = 0, bool gaveUp = false) const
    {
        RaiseClientError(WithoutPassword(message, Connection ? Connection->Password : QString()), code, gaveUp);
    }
    MYSQL *Handle() const { return Connection ? Connection->d->Handle.get() : nullptr; }
    void Prepare(MYSQL *handle, const QString &text);
    void Execute(const std::function<void(TRemoteBinds &)> &bind, int limitMs = ConnectionTimeouts);
    // Sends the statement; on a session that cannot use the non-blocking calls, also waits for its outcome,
    // bounded as Finish would.
    void Start(const std::function<void(TRemoteBinds &)> &bind, int limitMs = ConnectionTimeouts);
    void Finish(int limitMs = ConnectionTimeouts);
    // Reads the list of the warnings the last execution left, right after it.
    void ListWarnings();
    // The statement under way, if any, brought to the end of its exchange with the server, each wait
    // bounded by limitMs (ConnectionTimeouts: the connection's own), and the socket given its blocking mode
    // back; false when one was under way and the session is gone.
    bool EndExchange(int limitMs);
    // The session is closing: a statement under way is brought to its end, its outcome kept for
    // FinishExecSQL, and the statement closed.
    void SessionClosing();
    void Release();

    TRemoteConnection *Connection = nullptr; // null once the connection is destroyed
    QStringList Lines;
    TRemoteParams Params;
    TStatementHandle Statement;
    QString PreparedText;
    QStringList PreparedNames;
    // The statement under way and the binds it reads from.
    bool Pending = false;
    int PendingStatus = 0;
    int PendingResult = 0;
    TRemoteBinds PendingBinds;
    // A wait for the statement under way ran out.
    bool PendingGaveUp = false;
    // The failure of a statement that the closing of its session brought to its end.
    std::optional<EDatabaseError> ClosedWithError;
    unsigned int Warnings = 0;
    std::vector<TRemoteWarning> WarningList;
    qint64 RowsAffected = 0;
};

void TRemoteQuery::TImpl::Prepare(MYSQL *handle, const QString &text)
{
    TStatementHandle statement(mysql_stmt_init(handle));
    if (!statement)
        Fail(QString::fromUtf8(mysql_error(handle)), mysql_errno(handle));
    const TPositionalSql positional = ToPositionalSql(text);
    const QByteArray utf8 = positional.Text.toUtf8();
    if (mysql_stmt_prepare(statement.get(), utf8.constData(), static_cast<unsigned long>(utf8.size())))
        Fail(QString::fromUtf8(mysql_stmt_error(statement.get())), mysql_stmt_errno(statement.get()));
    const unsigned long markers = mysql_stmt_param_count(statement.get());
    if (markers != static_cast<unsigned long>(positional.Names.size()))
        Fail(QStringLiteral("The statement has %1 parameter markers for %2 named parameters")
                 .arg(markers)
                 .arg(positional.Names.size()));
    Statement = std::move(statement);
    PreparedText = text;
    PreparedNames = positional.Names;
}

TRemoteConnection::~TRemoteConnection()
{
    Disconnect();
    for (TRemoteQuery::TImpl *query : std::as_const(d->Queries))
        query->Connection = nullptr;
}

void TRemoteConnection::Disconnect()
{
    if (!d->Handle)
        return;
    // No statement outlives the session it was prepared on.
    for (TRemoteQuery::TImpl *query : std::as_const(d->Queries))
        query->SessionClosing();
    d->Handle.reset();
}

TRemoteQuery::TRemoteQuery(TRemoteConnection &connection) : d(std::make_unique<TImpl>())
{
    d->Connection = &connection;
    connection.d->Queries.append(d.get());
}

TRemoteQuery::~TRemoteQuery()
{
    d->Release();
    if (d->Connection)
        d->Connection->d->Queries.removeOne(d.get());
}

void TRemoteQuery::SetSQL(const QString &text)
{
    d->Lines = text.isEmpty() ? QStringList() : QStringList{text};
}

void TRemoteQuery::ClearSQL()
{
    d->Lines.clear();
}

void TRemoteQuery::AddSQL(const QString &line)
{
    d->Lines.append(line);
}

QString TRemoteQuery::SQL() const
{
    return d->Lines.join(QLatin1Char('\n'));
}

void TRemoteQuery::SetParamText(const QString &name, const QString &value)
{
    d->Params.Set(name, value.toUtf8());
}

void TRemoteQuery::SetParamInteger(const QString &name, qint64 value)
{
    d->Params.Set(name, value);
}

void TRemoteQuery::SetParamFloat(const QString &name, double value)
{
    d->Params.Set(name, value);
}

void TRemoteQuery::SetParamDateTime(const QString &name, const TDateTime &value)
{
    d->Params.Set(name, value);
}

void TRemoteQuery::SetParamNull(const QString &name)
{
    d->Params.Set(name, TRemoteValue());
}

void TRemoteQuery::SetParam(const QString &name, const TRemoteValue &value)
{
    d->Params.Set(name, value);
}

void TRemoteQuery::ClearParams()
{
    d->Params.Clear();
}

void TRemoteQuery::ExecSQL()
{
    d->Execute([this](TRemoteBinds &binds) { d->Params.Bind(d->PreparedNames, binds); });
}

void TRemoteQuery::ExecSQLWithLimit(int limitSeconds)
{
    d->Execute([this](TRemoteBinds &binds) { d->Params.Bind(d->PreparedNames, binds); },
               std::max(limitSeconds, 0) * 1000);
}

void TRemoteQuery::ExecSQL(const std::vector<TRemoteValue> &values)
{
    StartExecSQL(values);
    FinishExecSQL();
}

void TRemoteQuery::StartExecSQL(const std::vector<TRemoteValue> &values)
{
    d->Start([this, &values](TRemoteBinds &binds) {
        if (values.size() != size_t(d->PreparedNames.size()))
            d->Fail(
                QStringLiteral("%1 values for %2 parameter places").arg(values.size()).arg(d->PreparedNames.size()));
        TRemoteParams::Bind(values, binds);
    });
}

void TRemoteQuery::FinishExecSQL()
{
    d->Finish();
}

void TRemoteQuery::TImpl::Execute(const std::function<void(TRemoteBinds &)> &bind, int limitMs)
{
    Start(bind, limitMs);
    Finish(limitMs);
}

void TRemoteQuery::TImpl::Start(const std::function<void(TRemoteBinds &)> &bind, int limitMs)
{
    if (Pending)
        Fail(QStringLiteral("A statement is already under way on this query"));
    ClosedWithError.reset();
    MYSQL *handle = Handle();
    if (!handle)
        Fail(QStringLiteral("Not connected to the MySQL server"));
    const QString text = Lines.join(QLatin1Char('\n'));
    if (Statement && text != PreparedText)
        Release();
    if (!Statement)
        Prepare(handle, text);

    bind(PendingBinds);
    if (!PendingBinds.IsEmpty() && mysql_stmt_bind_param(Statement.get(), PendingBinds.Data())) {
        const QString message = QString::fromUtf8(mysql_stmt_error(Statement.get()));
        const unsigned int code = mysql_stmt_errno(Statement.get());
        Release();
        Fail(message, code);
    }
    Warnings = 0;
    WarningList.clear();
    RowsAffected = 0;
    PendingResult = 0;
    PendingGaveUp = false;
    if (!NonBlocking(handle)) {
        const TBlockingExchange exchange(handle, limitMs);
        PendingResult = mysql_stmt_execute(Statement.get());
        PendingGaveUp = PendingResult != 0 && exchange.RanOut();
        PendingStatus = 0;
        Pending = true;
        return;
    }
    SetSocketBlocking(handle, false);
    PendingStatus = mysql_stmt_execute_start(&PendingResult, Statement.get());
    Pending = true;
    if (PendingStatus == 0)
        SetSocketBlocking(handle, true);
}

void TRemoteQuery::TImpl::Finish(int limitMs)
{
    if (!Pending) {
        if (ClosedWithError)
            throw *std::exchange(ClosedWithError, std::nullopt);
        return;
    }
    if (!EndExchange(limitMs))
        Fail(QStringLiteral("Not connected to the MySQL server"));
    if (PendingResult != 0) {
        const QString message = QString::fromUtf8(mysql_stmt_error(Statement.get()));
        const unsigned int code = mysql_stmt_errno(Statement.get());
        // Prepared afresh next time: after a lost connection the server no longer knows this statement.
        Release();
        Fail(message, code, PendingGaveUp);
    }
    Warnings = unsigned(mysql_stmt_warning_count(Statement.get()));
    RowsAffected = qint64(mysql_stmt_affected_rows(Statement.get()));
    // A statement that does return rows must not leave them pending on the connection: they are read and
    // dropped one by one, never held.
    if (mysql_stmt_field_count(Statement.get()) > 0)
        mysql_stmt_free_result(Statement.get());
    if (Warnings > 0)
        ListWarnings();
}

void TRemoteQuery::TImpl::ListWarnings()
{
    try {
        bool abandoned = false;
        ForEachRow(
            Handle(), QByteArrayLiteral("SHOW WARNINGS LIMIT ") + QByteArray::number(MostWarnings),
            [this](const TRemoteConnection::TRow &row) {
                if (row.size() >= 3)
                    WarningList.push_back({QString::fromUtf8(row[0].first(std::min(row[0].size(), LongestName))),
                                           row[1].toByteArray().toInt(),
                                           QString::fromUtf8(row[2].first(std::min(row[2].size(), LongestWarning)))});
            },
            MostWarnings, abandoned);
    } catch (const EDatabaseError &) {
        // The statement itself was taken; a list left short says so to whoever reads it, and a session
        // lost meanwhile fails the next statement.
    }
}

bool TRemoteQuery::TImpl::EndExchange(int limitMs)
{
    MYSQL *handle = Handle();
    const bool ended = !Pending || handle;
    if (Pending && handle) {
        while (PendingStatus != 0)
            PendingStatus = mysql_stmt_execute_cont(&PendingResult, Statement.get(),
                                                    WaitForSocket(handle, PendingStatus, limitMs, PendingGaveUp));
        SetSocketBlocking(handle, true);
    }
    Pending = false;
    return ended;
}

void TRemoteQuery::TImpl::SessionClosing()
{
    if (Pending) {
        try {
            Finish();
        } catch (const EDatabaseError &error) {
            ClosedWithError = error;
        }
    }
    Release();
}

unsigned int TRemoteQuery::Warnings() const
{
    return d->Warnings;
}

const std::vector<TRemoteWarning> &TRemoteQuery::WarningList() const
{
    return d->WarningList;
}

qint64 TRemoteQuery::RowsAffected() const
{
    return d->RowsAffected;
}

void TRemoteQuery::Close()
{
    d->Release();
}

void TRemoteQuery::TImpl::Release()
{
    if (!Statement)
        return;
    // A statement under way is first brought to its end, whatever it was, so that the connection can
    // go on with the next one.
    EndExchange(ConnectionTimeouts);
    Statement.reset();
    PreparedText.clear();
    PreparedNames.clear();
}

void TRemoteConnection::SelectRows(const QString &sql, const TOnRow &onRow, qint64 maxRows)
{
    MYSQL *handle = d->Handle.get();
    if (!handle)
        throw EDatabaseError(QStringLiteral("Not connected to the MySQL server"));
    bool abandoned = false;
    try {
        ForEachRow(handle, sql.toUtf8(), onRow, maxRows, abandoned);
    } catch (const ERemoteAnswerTooLarge &) {
        Disconnect();
        throw;
    } catch (const EDatabaseError &error) {
        if (abandoned)
            Disconnect();
        RaiseWithoutPassword(error, Password);
    } catch (...) {
        if (abandoned)
            Disconnect();
        throw;
    }
}
