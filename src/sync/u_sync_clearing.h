#pragma once

#include "sync/u_sync_operation.h"

#include <QString>
#include <exception>
#include <memory>

class TRemoteQuery;
class TSessions;
class TTableDef;
struct TClusterLimits;

// Empties every remote table, after removing its resume file, through the remote session alone. It does
// not run the event loop: nothing else runs meanwhile. Each delete has a limit of its own (a table can
// rightly take longer than a statement's time-out) and the server is asked to give up a delete that waits
// for a lock before that limit: a table locked by the web host's backup ends the clearing with a line.
// A table is emptied by one "delete from", except on a node of a Galera cluster, which replicates each
// transaction whole and refuses one beyond its bounds (wsrep_max_ws_rows, wsrep_max_ws_size): there by
// deletes of a bounded number of rows, repeated until none is left. A table that fails is named in a line
// of its own, after the error's.
//
// Threading: user-interface thread only.
class TClearing
{
public:
    // Everything given must outlive the clearing.
    TClearing(TSessions &sessions, const TOperationContext &context);
    ~TClearing();
    TClearing(const TClearing &) = delete;
    TClearing &operator=(const TClearing &) = delete;

    // From the order's header to its "FIN : " line.
    TOperationResult Run();

    // Empties one remote table; raises on failure.
    void doClearTableBaseMySQL(TTableDef &table);

    // How long the server may let a delete wait for a lock (5 minutes; tests shorten it). The client
    // itself waits a fifth longer, at least a second, for the end of a delete.
    void SetLockWaitSeconds(int seconds) { FLockWaitSeconds = seconds; }

private:
    int ClientLimitSeconds() const;
    void DeleteInBoundedParts(const TTableDef &table, const TClusterLimits &limits);
    // Sets the session's lock waits to the limit.
    void LimitLockWaits();
    // The three lines of a table that could not be emptied: its error line, the error's, what it means.
    void TellFailure(const std::exception &error);
    // The line that tells what a failure of the delete of the table means, and what to do; empty for
    // other failures.
    QString FailureAdvice(const std::exception &error) const;

    TSessions &FSessions;
    const TOperationContext &FContext;
    // The statements of the clearing, made afresh on each session (CreateQuery).
    std::unique_ptr<TRemoteQuery> FRemoteQuery;
    int FLockWaitSeconds = 300;
    // The table whose delete is under way, and the rows removed from it so far where it goes by parts.
    QString FClearingTable;
    qint64 FDeletedRows = 0;
};
