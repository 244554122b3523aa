#pragma once

#include "support/u_exceptions.h"

#include <QString>
#include <exception>
#include <utility>

// What a failure of a statement or of the session means to whoever goes on: one of the few cases the
// engine acts on, or any other.
enum class TRemoteErrorCategory
{
    Other,
    // The session with the server is lost.
    LostConnection,
    // The table of the statement does not exist.
    NoSuchTable,
    // The server gave the statement up after waiting longer than its limit for a lock (of a table, of the
    // metadata, or of a row) that another session held: nothing of the statement was carried out.
    LockWaitTimeout,
    // The server refused the values of a row: one that does not fit its column (out of range, too long,
    // not of its type, NULL where none may be), or that a key or a constraint refuses. Another row of the
    // same table may pass; any other refusal (a table, a column or a right missing, a server that takes no
    // writes) may meet every row.
    ValueRefused,
    // The server rolled the statement back for a conflict with another transaction: a deadlock, or on a
    // Galera cluster a write of another node certified first. Nothing of it was carried out; sent again, it
    // may pass.
    ReplicationConflict,
    // A Galera cluster refused the statement's transaction as larger than it replicates (wsrep_max_ws_rows,
    // wsrep_max_ws_size): nothing of it was carried out.
    WriteSetTooLarge,
    // The server refused the statement for want of a right (CREATE, INSERT, ...) of the user.
    AccessDenied,
};

// Every failure of the remote session: the message is the server's or the client library's own text
// (never with the password), the code the error number that came with it. The error is classified once,
// where it is raised, from that number (and, where the server gives no number of its own, its words).
class ERemoteError : public EDatabaseError
{
public:
    explicit ERemoteError(QString message, int code = 0);
    TRemoteErrorCategory Category() const noexcept { return FCategory; }

private:
    TRemoteErrorCategory FCategory;
};

// A connection that the program refuses on its own, before any login packet is sent: the message says why,
// for the log.
class ERemoteRefused : public ERemoteError
{
public:
    using ERemoteError::ERemoteError;
};

// A connection refused because the encryption its mode asks for could not be had (the server offers no
// TLS, its certificate does not verify, the mode is unknown).
class ERemoteTlsError : public ERemoteRefused
{
public:
    explicit ERemoteTlsError(QString message, int code = 0, bool noTlsOffered = false)
        : ERemoteRefused(std::move(message), code), FNoTlsOffered(noTlsOffered)
    {
    }
    // True when the server's greeting offered no TLS at all.
    bool NoTlsOffered() const { return FNoTlsOffered; }

private:
    bool FNoTlsOffered;
};

// A connection refused because the server asked for a login method that is not one of LoginMethods: the
// password could go out in clear (mysql_clear_password, dialog) or be read by whoever answers in its place.
class ERemoteLoginMethodError : public ERemoteRefused
{
public:
    ERemoteLoginMethodError(QString message, QString method)
        : ERemoteRefused(std::move(message)), FMethod(std::move(method))
    {
    }
    // The method the server asked for; empty when it could not be read.
    const QString &Method() const { return FMethod; }

private:
    QString FMethod;
};

// A connection refused before the password went: the server showed another proof of who it is (a
// certificate, an RSA key) than the one remembered for its host.
class ERemoteProofChanged : public ERemoteRefused
{
public:
    ERemoteProofChanged(QString message, QString pinned, QString shown)
        : ERemoteRefused(std::move(message)), FPinned(std::move(pinned)), FShown(std::move(shown))
    {
    }
    // The fingerprints of the proof remembered and of the one shown.
    const QString &Pinned() const { return FPinned; }
    const QString &Shown() const { return FShown; }

private:
    QString FPinned;
    QString FShown;
};

// A host remembered with another certificate (that does not verify for its name) asked for
// caching_sha2_password's full authentication, which sends the password in clear through TLS. Only the
// login methods that prove the password without sending it go through such a certificate.
class ERemoteCertificateChanged : public ERemoteProofChanged
{
public:
    using ERemoteProofChanged::ERemoteProofChanged;
};

// On a plain session the server handed out another RSA key than the one it gave at the first contact, to
// which caching_sha2_password would encrypt the password.
class ERemoteRsaKeyChanged : public ERemoteProofChanged
{
public:
    using ERemoteProofChanged::ERemoteProofChanged;
};

// A select answered with more rows than it asked for (a server that does not keep to its LIMIT, or one
// that plays an attacker filling memory): the reading stopped there and the session is closed, since the
// rest of the answer is still on its way. It counts as a lost session.
class ERemoteAnswerTooLarge : public ERemoteError
{
public:
    using ERemoteError::ERemoteError;
};

// The client stopped waiting for the server, past the connection's time-out or a statement's own limit: the
// session is lost. A statement under way may still be carried out by the server, which does not know that
// the client gave up. The message and code are the client library's.
class ERemoteTimeout : public ERemoteError
{
public:
    using ERemoteError::ERemoteError;
};

// The category of any error: Other for one that is no failure of the remote session.
TRemoteErrorCategory RemoteErrorCategory(const std::exception &error);

// The categories the callers test, by name.
inline bool IsLostConnection(const std::exception &error)
{
    return RemoteErrorCategory(error) == TRemoteErrorCategory::LostConnection;
}
inline bool IsNoSuchTable(const std::exception &error)
{
    return RemoteErrorCategory(error) == TRemoteErrorCategory::NoSuchTable;
}
inline bool IsLockWaitTimeout(const std::exception &error)
{
    return RemoteErrorCategory(error) == TRemoteErrorCategory::LockWaitTimeout;
}
inline bool IsValueRefused(const std::exception &error)
{
    return RemoteErrorCategory(error) == TRemoteErrorCategory::ValueRefused;
}
inline bool IsReplicationConflict(const std::exception &error)
{
    return RemoteErrorCategory(error) == TRemoteErrorCategory::ReplicationConflict;
}
inline bool IsWriteSetTooLarge(const std::exception &error)
{
    return RemoteErrorCategory(error) == TRemoteErrorCategory::WriteSetTooLarge;
}
inline bool IsAccessDenied(const std::exception &error)
{
    return RemoteErrorCategory(error) == TRemoteErrorCategory::AccessDenied;
}
