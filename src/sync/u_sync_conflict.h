#pragma once

#include <QString>
#include <exception>
#include <functional>

// A statement that the server rolled back for a conflict with another writer (a deadlock, or on a Galera
// cluster a write of another node certified first) is sent again, a few times after a short wait that grows,
// before it counts as refused: such a conflict passes once the other transaction is through, and a statement
// rolled back changed nothing, so sending it again neither loses nor doubles a row.

// How many times a statement is sent again, at most.
constexpr int ConflictRetries = 3;

// Runs first, then again while it raises a replication conflict, up to ConflictRetries more times; the last
// error goes on. Waits 50 ms before the first new try, twice as long before each later one.
void RetryOnConflict(const std::function<void()> &send);
// The same where the first try differs from the next ones (the outcome of a statement sent before, then the
// statement sent again).
void RetryOnConflict(const std::function<void()> &first, const std::function<void()> &again);

// The message of an error for the log: a replication conflict says so first.
QString ConflictAwareMessage(const std::exception &error);
