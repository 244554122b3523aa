#pragma once

#include "db/u_db_remote_errors.h"
#include "db/u_db_remote_server.h"
#include "db/u_db_remote_ssl_mode.h"
#include "db/u_db_remote_trust.h"
#include "support/u_datetime.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

// A session on the remote MySQL or MariaDB database through MariaDB Connector/C: character set
// utf8mb4, auto-commit on, a connect time-out. Every failure raises ERemoteError with the server's
// message (which never contains the password), classified by its code (u_db_remote_errors.h). Not
// thread-safe.

// One value sent to MySQL: NULL, text (already UTF-8), a 64-bit integer, a double or a date-time.
using TRemoteValue = std::variant<std::monostate, QByteArray, qint64, double, TDateTime>;

// What the session found out about a column of its database when it opened.
struct TRemoteColumn
{
    // The digits of a second that the column keeps when it holds a date or a time; -1 for other columns.
    int FractionDigits = -1;
    bool NotNull = false;
};

// A session on the remote database, and the one owner of the client library's handles: the connection
// and the statements prepared on it, which it closes before it closes the session. It outlives the
// queries made on it or, destroyed first, leaves them failing as unconnected. Opening it also makes a
// session whose sql_mode holds STRICT_TRANS_TABLES hold STRICT_ALL_TABLES: a statement of several rows
// then stops at a value that does not fit, on tables of every engine, as a statement of one row does.
class TRemoteConnection
{
public:
    // A row of a select: each value as the server's text, NULL as a null view.
    using TRow = std::vector<QByteArrayView>;
    using TOnRow = std::function<void(const TRow &row)>;

    TRemoteConnection();
    ~TRemoteConnection();
    TRemoteConnection(const TRemoteConnection &) = delete;
    TRemoteConnection &operator=(const TRemoteConnection &) = delete;

    QString HostName;
    qint32 Port = 0;
    QString Database;
    QString User;
    QString Password;
    // How long a server that does not answer is waited for at Connect, the whole opening of the session
    // included.
    int ConnectTimeoutSeconds = 7;
    // Run over and over while Connect waits for the server (every few milliseconds), so that the caller's
    // window goes on answering: the event loop, most often. It must not use this connection.
    std::function<void()> WhileConnecting;
    TSslMode SslMode = TSslMode::Preferred;
    QString SslCa; // a CA file for the verifying modes; empty: the system's store
    // Asks for the compressed protocol, which the session then uses if the server offers it.
    bool Compression = true;
    // A server that stops answering or taking what is sent, in the middle of a statement, fails the
    // statement after this long (ERemoteTimeout) instead of hanging the window, through TLS too. Taken at
    // Connect.
    int ReadWriteTimeoutSeconds = 30;
    // What the host showed at its earlier sessions. Under Preferred, a host that gave an encrypted session
    // before and offers no TLS now is refused as under Required (someone on the way may have taken TLS out
    // of the greeting). Under Preferred and Required, a host whose certificate verified for its name is
    // held to VERIFY_IDENTITY; the password goes in clear through no other certificate than the one
    // remembered, unless the new one verifies for the host's name. On a plain session, it is encrypted to
    // no other RSA key than the one remembered.
    TRemoteTrust Trust;

    // The login methods a session may use, in every mode: none of them sends the password in clear, and
    // caching_sha2_password sends it only through TLS or encrypted with the server's RSA key.
    static const char *const LoginMethods;

    // Nothing reaches the server before TLS is in place where the mode asks for it: a server that offers
    // no TLS, or whose certificate does not verify under the verifying modes, is refused at its greeting,
    // before any login packet. Raises ERemoteTlsError then, ERemoteLoginMethodError for a login method
    // outside LoginMethods, ERemoteCertificateChanged and ERemoteRsaKeyChanged when the server is not the
    // one Trust remembers and asks for the password itself, ERemoteTimeout once ConnectTimeoutSeconds have
    // passed, ERemoteError for any other failure. Does nothing when a session is open. Nothing waits
    // without WhileConnecting running: the client library's non-blocking connect, or where that would go
    // past TLS (Schannel), its blocking one, whose waits go through the same hook where the library makes
    // them through it.
    //
    // Under Preferred and Required the first contact tries a certificate that verifies for the host's
    // name first (CertificateVerified tells), and takes any certificate after; a host remembered with a
    // certificate that did not verify is tried with it, and once more with a check of its name when it
    // shows another.
    void Connect();
    // Closes the statements of every query and statement made on this connection (one under way is first
    // brought to its end, its outcome kept for FinishExecSQL), then the session. They stay usable: they
    // prepare their statements again on the next session.
    void Disconnect();
    bool Connected() const;
    // Changes with each session opened, 0 while none is: tells whoever keeps what a session said (its
    // columns, its packet limit) that the session is another one.
    quint64 SessionNumber() const;
    // The TLS protocol of the open session ("TLSv1.3"); empty when it is not encrypted.
    QString TlsVersion() const;
    // The SHA-256 fingerprint of the certificate the server showed to the open session, as openssl prints
    // it ("5F:3A:…", 32 bytes); empty when the session is not encrypted or the certificate cannot be read.
    QString TlsFingerprint() const;
    // Whether the certificate of the open session verified against the CAs (SslCa, or the system's) for
    // the host's name.
    bool CertificateVerified() const;
    // The name the certificate of the open session is made out to (TlsCertificateName); empty when the
    // session is not encrypted or the certificate cannot be read.
    QString CertificateName() const;
    // The fingerprint of the RSA key the server handed out to the login of the open session, on a plain
    // session with caching_sha2_password's full authentication; empty when it handed out none.
    QString RsaKeyFingerprint() const;
    // True when the open session goes through the compressed protocol.
    bool Compressed() const;
    // The family and version of the server of the open session, read from its greeting; MySQL 0.0.0
    // while none is open.
    const TRemoteServer &Server() const;

    // Read when the session opens: the largest packet the server takes, in bytes.
    qint64 MaxAllowedPacket() const;
    // The column of a table of the session's database (names match without regard to case), or nothing
    // when the server did not say.
    std::optional<TRemoteColumn> Column(const QString &table, const QString &column) const;

    // Runs a select without parameters and hands its rows to onRow one by one as they come, each value as
    // the server's text (NULL as a null view, valid during the call only), within a fixed memory: onRow
    // must not run a statement on this connection. No statement of a query may be under way. The
    // time-out of a statement holds; raises ERemoteError, and ERemoteAnswerTooLarge, closing the
    // session, when more than maxRows rows come (the LIMIT the select asks for).
    void SelectRows(const QString &sql, const TOnRow &onRow, qint64 maxRows);

private:
    friend struct TRemotePrepared;
    struct TImpl;
    std::unique_ptr<TImpl> d;
};

// A warning or note that the server recorded for a statement, as SHOW WARNINGS lists it.
struct TRemoteWarning
{
    QString Level; // "Note", "Warning"
    int Code = 0;
    QString Message;
};

// A statement that returns no rows, sent as a server-side prepared statement on a connection, which owns
// the statement's handle and closes it with its session. The text is set whole or line by line; ":name"
// parameters are set by name (a name used several times binds every place) and a parameter given no
// value is sent as NULL.
class TRemoteQuery
{
public:
    explicit TRemoteQuery(TRemoteConnection &connection);
    ~TRemoteQuery();
    TRemoteQuery(const TRemoteQuery &) = delete;
    TRemoteQuery &operator=(const TRemoteQuery &) = delete;

    void SetSQL(const QString &text);
    void ClearSQL();
    void AddSQL(const QString &line);
    QString SQL() const;

    void SetParamText(const QString &name, const QString &value);
    void SetParamInteger(const QString &name, qint64 value);
    void SetParamFloat(const QString &name, double value);
    void SetParamDateTime(const QString &name, const TDateTime &value);
    void SetParamNull(const QString &name);
    void SetParam(const QString &name, const TRemoteValue &value);
    // Forgets every parameter value.
    void ClearParams();

    void ExecSQL();
    // The same, each wait for the server bounded by a limit of its own in place of the connection's
    // time-outs: for a statement that the server may rightly take longer over (the delete of a whole
    // table). Past it the session is lost and ERemoteTimeout raised; the server may still carry the
    // statement out, so a server-side limit a little shorter is the way to have it give up first.
    void ExecSQLWithLimit(int limitSeconds);
    // The rows the last execution changed (for a delete, those it removed).
    qint64 RowsAffected() const;
    // Releases the prepared statement; the text and the parameter values stay.
    void Close();

private:
    struct TImpl;
    std::unique_ptr<TImpl> d;
};

// A statement whose values are bound to the "?" places of its text by position, in order: the way to send
// many rows in one statement without naming each value. Like the query, it returns no rows and is a
// server-side prepared statement owned by the connection; it is prepared at its first execution on each
// session and executed again as long as that session lasts.
class TRemoteStatement
{
public:
    TRemoteStatement(TRemoteConnection &connection, QString text);
    ~TRemoteStatement();
    TRemoteStatement(const TRemoteStatement &) = delete;
    TRemoteStatement &operator=(const TRemoteStatement &) = delete;

    const QString &SQL() const;

    // Raises when the values are not as many as the places. The values are bound where they are, never
    // copied.
    void ExecSQL(const TRemoteValue *values, size_t count);
    void ExecSQL(const std::vector<TRemoteValue> &values) { ExecSQL(values.data(), values.size()); }
    // The same in two steps: StartExecSQL returns once the statement is on its way, so that the caller
    // can prepare what comes next while the server works; FinishExecSQL waits for the outcome and
    // raises as ExecSQL does. Nothing else may run on the connection in between, and the values must
    // stay as they are, where they are. FinishExecSQL does nothing when no statement is under way.
    void StartExecSQL(const TRemoteValue *values, size_t count);
    void StartExecSQL(const std::vector<TRemoteValue> &values) { StartExecSQL(values.data(), values.size()); }
    void FinishExecSQL();
    // The warnings (and notes) the server counted for the last execution that succeeded.
    unsigned int Warnings() const;
    // Those of them the server listed, read right after that execution when it counted any: fewer than
    // it counted when it keeps fewer (max_error_count) or when the list could not be read.
    const std::vector<TRemoteWarning> &WarningList() const;
    // The rows that execution changed.
    qint64 RowsAffected() const;
    // Releases the prepared statement.
    void Close();

private:
    struct TImpl;
    std::unique_ptr<TImpl> d;
};

// The bytes a value takes in the packet that executes a prepared statement (its type and null flag
// included), and the bytes of that packet besides its values: the size a statement sends, to keep below
// the server's max_allowed_packet.
qint64 RemotePacketBytes(const TRemoteValue &value);
constexpr qint64 RemotePacketOverhead = 16;
