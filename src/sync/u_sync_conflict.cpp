/*
 * Runs a statement through a callback and repeats it while the error it raises is a replication
 * conflict, sleeping on the calling thread between tries. The message function then words the
 * error that is left, saying first that it was a conflict and how many new sends were made.
 */
#include "sync/u_sync_conflict.h"

#include "db/u_db_remote.h"
#include "support/u_exceptions.h"

#include <QThread>

namespace {

constexpr int FirstWaitMs = 50;

} // namespace

void RetryOnConflict(const std::function<void()> &send)
{
    RetryOnConflict(send, send);
}

void RetryOnConflict(const std::function<void()> &first, const std::function<void()> &again)
{
    int waitMs = FirstWaitMs;
    for (int retry = 0;; ++retry) {
        try {
            (retry == 0 ? first : again)();
            return;
        } catch (const std::exception &error) {
            // With ConflictRetries at 3, the fourth failure (retry = 3) goes on to the caller,
            // after sleeps of 50, 100 and 200 ms. An error of another kind goes on at once.
            if (retry >= ConflictRetries || !IsReplicationConflict(error))
                throw;
        }
        // Short and bounded: the other writer's transaction is one statement, replicated in milliseconds.
        QThread::msleep(unsigned(waitMs));
        waitMs *= 2;
    }
}

QString ConflictAwareMessage(const std::exception &error)
{
    if (IsReplicationConflict(error))
        return QStringLiteral("conflit de réplication, toujours refusée après %1 nouveaux envois : %2")
            .arg(ConflictRetries)
            .arg(ErrorMessage(error));
    return ErrorMessage(error);
}
