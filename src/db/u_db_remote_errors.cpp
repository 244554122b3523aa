/*
 * Turns the error number of a remote failure, with the words of its message where the number says
 * too little, into one of the categories that callers act on. The constructor of ERemoteError
 * classifies once and keeps the result. RemoteErrorCategory reads it back from a caught exception,
 * and the tests by name in the header (IsLostConnection and the like) rest on that.
 */
#include "db/u_db_remote_errors.h"

#include <algorithm>
#include <errmsg.h>
#include <iterator>
#include <mysqld_error.h>

namespace {

bool IsValueRefusedCode(int code)
{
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
    return std::find(std::begin(Codes), std::end(Codes), code) != std::end(Codes);
}

TRemoteErrorCategory Classify(int code, const QString &message)
{
    switch (code) {
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
        return TRemoteErrorCategory::LostConnection;
    case ER_NO_SUCH_TABLE:
        return TRemoteErrorCategory::NoSuchTable;
    case ER_LOCK_WAIT_TIMEOUT:
        return TRemoteErrorCategory::LockWaitTimeout;
    // A Galera node reports a certification failure as a deadlock, with a message of its own.
    case ER_LOCK_DEADLOCK:
        return TRemoteErrorCategory::ReplicationConflict;
    case ER_TABLEACCESS_DENIED_ERROR:
    case ER_COLUMNACCESS_DENIED_ERROR:
    case ER_DBACCESS_DENIED_ERROR:
    case ER_SPECIFIC_ACCESS_DENIED_ERROR:
        return TRemoteErrorCategory::AccessDenied;
    // wsrep_max_ws_rows fails the commit; wsrep_max_ws_size has no code of its own, only its message.
    case ER_ERROR_DURING_COMMIT:
        // Without the word, the code goes on to the list of refused values, is not found there and
        // ends as Other, since a commit may fail for reasons that have nothing to do with size.
        if (message.contains(QLatin1String("wsrep")))
            return TRemoteErrorCategory::WriteSetTooLarge;
        break;
    case ER_UNKNOWN_ERROR:
        if (message.contains(QLatin1String("writeset size")))
            return TRemoteErrorCategory::WriteSetTooLarge;
        break;
    default:
        break;
    }
    return IsValueRefusedCode(code) ? TRemoteErrorCategory::ValueRefused : TRemoteErrorCategory::Other;
}

} // namespace

// The base class is built first and has taken the moved message, so the text is read back through
// Message(). The default code 0 matches no case and gives Other.
ERemoteError::ERemoteError(QString message, int code)
    : EDatabaseError(std::move(message), code), FCategory(Classify(code, Message()))
{
}

TRemoteErrorCategory RemoteErrorCategory(const std::exception &error)
{
    // The pointer cast gives null for an unrelated exception instead of throwing, and also finds
    // derived classes such as ERemoteTimeout.
    const auto *remote = dynamic_cast<const ERemoteError *>(&error);
    return remote ? remote->Category() : TRemoteErrorCategory::Other;
}
