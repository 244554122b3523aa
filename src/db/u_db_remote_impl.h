#pragma once

#include "db/u_db_remote.h"
#include "db/u_db_remote_handshake.h"
#include "db/u_db_remote_params.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <mysql.h>
#include <optional>
#include <vector>

// The inner state of the remote session objects, shared by their implementation files.

// A table or column name longer than MySQL allows is no column of the database; a warning's level is no
// longer either.
constexpr qsizetype LongestName = 64;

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

// What one try at opening a session asks for: TLS or not, the checks of the TLS handshake (none under
// Required), and what the password may go to.
struct TAttempt
{
    bool Tls = false;
    TSslMode Checks = TSslMode::Required;
    TRemoteHandshakeWatch::TGuard Guard;
};

// The TLS and login policy (u_db_remote_tls.cpp). The client library's options for encrypting the session,
// or for a plain session when tls is false.
void ApplyTls(MYSQL *handle, bool tls, TSslMode checks, const QByteArray &caFile);
// Raises what the watch stopped the connection for, if it did.
void RaiseIfStopped(const TRemoteHandshakeWatch &watch, const TRemoteHandshakeWatch::TGuard &guard);
// The refusals of a connection the library failed, in the log's words.
QString NoTlsOfferedMessage(const QString &mode);
QString LoginMethodMessage(const QString &method, const QString &libraryMessage);

struct TRemotePrepared;

struct TRemoteConnection::TImpl
{
    // Opens a session with the settings as the attempt asks; the handle is kept only once the session is
    // ready.
    void Open(const TRemoteConnection &settings, const TAttempt &attempt);
    void ReadLimits(MYSQL *handle);
    // The attempts that the mode and what the host showed before call for, one after the other
    // (u_db_remote_tls.cpp).
    void OpenTrusted(const TRemoteConnection &settings);
    void OpenFirstContact(const TRemoteConnection &settings);
    void OpenPinned(const TRemoteConnection &settings);
    // Opens through a certificate that verifies for the host's name: false when it does not (nothing is
    // open then); raises when the host offers no TLS, or fails otherwise.
    bool OpenVerified(const TRemoteConnection &settings);
    // Closes the session just opened, before another attempt.
    void CloseAttempt();

    TMysqlHandle Handle;
    // Sessions opened so far: the number of the open one.
    quint64 Sessions = 0;
    // The statements prepared on this connection: they are closed before the session is.
    QList<TRemotePrepared *> Statements;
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

// A server-side prepared statement and its executions, for the named query and the positional statement
// alike (u_db_remote_query.cpp). It registers with its connection, which ends it when the session closes.
struct TRemotePrepared
{
    explicit TRemotePrepared(TRemoteConnection &connection);
    ~TRemotePrepared();
    TRemotePrepared(const TRemotePrepared &) = delete;
    TRemotePrepared &operator=(const TRemotePrepared &) = delete;

    [[noreturn]] void Fail(const QString &message, unsigned int code = 0, bool gaveUp = false) const;
    MYSQL *Handle() const { return Connection ? Connection->d->Handle.get() : nullptr; }
    // The open session, for an execution to begin: raises when a statement is under way or no session is
    // open.
    MYSQL *BeginExecution();
    // Prepares the text, in the "?" form; raises when its places are not as many as expected.
    void Prepare(MYSQL *handle, const QString &positionalText, qsizetype expectedPlaces);
    bool Prepared() const { return Statement != nullptr; }
    unsigned long Places() const;
    // Sends the statement with the binds of PendingBinds; on a session that cannot use the non-blocking
    // calls, also waits for its outcome, bounded as Finish would.
    void Start(MYSQL *handle, int limitMs);
    void Finish(int limitMs);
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
    TStatementHandle Statement;
    // The statement under way and the binds it reads from.
    bool Pending = false;
    int PendingStatus = 0;
    int PendingResult = 0;
    TRemoteBinds PendingBinds;
    // A wait for the statement under way ran out.
    bool PendingGaveUp = false;
    // The failure of a statement that the closing of its session brought to its end.
    std::optional<ERemoteError> ClosedWithError;
    unsigned int Warnings = 0;
    std::vector<TRemoteWarning> WarningList;
    qint64 RowsAffected = 0;
};
