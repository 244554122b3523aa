#pragma once

#include <QString>
#include <functional>

class TLocalQuery;

// Runs a select on a practice database file and hands over each row, as the engine reads it: the same
// session layer, one read-committed transaction. Raises EDatabaseError on failure.
void ForEachLocalRow(const QString &path, const QString &user, const QString &password, const QString &sql,
                     const std::function<void(const TLocalQuery &row)> &visit);
