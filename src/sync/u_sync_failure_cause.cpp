/*
 * Turns the exception met when a session could not be opened into one TSyncCause, with a function
 * for MySQL and another for Firebird because the two number their errors differently. Both switch
 * on the code of an EDatabaseError and fall back to K::Other; the MySQL one first sorts timeouts,
 * TLS errors and a changed proof by their class.
 */
#include "sync/u_sync_failure_cause.h"

#include "db/u_db_remote_errors.h"
#include "support/u_exceptions.h"

namespace {

using K = TSyncCause::TKind;

// MySQL's and the client library's codes.
constexpr int AccessDenied = 1045;
constexpr int DatabaseAccessDenied = 1044;
constexpr int UnknownDatabase = 1049;
constexpr int ConnectionError = 2002;
constexpr int ConnHostError = 2003;
constexpr int UnknownHost = 2005;
constexpr int ServerGone = 2006;
constexpr int ServerLost = 2013;

// Firebird's status codes.
constexpr int IscLogin = 335544472;
constexpr int IscNetworkError = 335544721;
// What the client says when what answers at the address is no Firebird server, or none in time.
constexpr int IscConnectReject = 335544421;
constexpr int IscIoError = 335544344;

} // namespace

TSyncCause RemoteFailureCause(const std::exception &error)
{
    // The dedicated classes are tested before any code, so a timeout is MySQLUnreachable whatever
    // number it may carry.
    if (dynamic_cast<const ERemoteTimeout *>(&error))
        return {K::MySQLUnreachable, {}, 0};
    if (const auto *tls = dynamic_cast<const ERemoteTlsError *>(&error))
        return {tls->NoTlsOffered() ? K::MySQLEncryption : K::MySQLCertificate, {}, 0};
    if (dynamic_cast<const ERemoteProofChanged *>(&error))
        return {K::MySQLCertificate, {}, 0};
    if (const auto *database = dynamic_cast<const EDatabaseError *>(&error)) {
        switch (database->Code()) {
        case AccessDenied:
            return {K::MySQLLoginRefused, {}, 0};
        case DatabaseAccessDenied:
        case UnknownDatabase:
            return {K::MySQLNoDatabase, {}, 0};
        case ConnectionError:
        case ConnHostError:
        case UnknownHost:
            return {K::MySQLUnreachable, {}, 0};
        // 2002, 2003 and 2005 arise while connecting; 2006 and 2013 tell of a connection that
        // broke, hence a kind of their own.
        case ServerGone:
        case ServerLost:
            return {K::MySQLLost, {}, 0};
        default:
            break;
        }
    }
    // Reached by an exception that is no EDatabaseError and by an unlisted code: 1205, for
    // instance, leaves the switch through default and ends here.
    return {K::Other, {}, 0};
}

TSyncCause LocalFailureCause(const std::exception &error)
{
    if (const auto *database = dynamic_cast<const EDatabaseError *>(&error)) {
        switch (database->Code()) {
        case IscLogin:
            return {K::LocalLoginRefused, {}, 0};
        case IscNetworkError:
        case IscConnectReject:
            return {K::LocalUnreachable, {}, 0};
        case IscIoError:
            return {K::LocalMissing, {}, 0};
        default:
            break;
        }
    }
    return {K::Other, {}, 0};
}
