#pragma once

#include "sync/u_sync_operation.h"

#include <QString>
#include <exception>

class TSessions;
class TTableDef;

// Empties every remote table, after removing its resume file, through the remote session alone. It does
// not run the event loop: nothing else runs meanwhile. Each delete has a limit of its own (a table can
// rightly take longer than a statement's time-out) and the server is asked to give up a delete that waits
// for a lock before that limit: a table locked by the web host's backup ends the clearing with a line.
//
// Threading: user-interface thread only.
class TClearing
{
public:
    // Everything given must outlive the clearing.
    TClearing(TSessions &sessions, const TOperationContext &context) : FSessions(sessions), FContext(context) {}
    TClearing(const TClearing &) = delete;
    TClearing &operator=(const TClearing &) = delete;

    // From the order's header to its "FIN : " line. Returns the message of an error that escaped the
    // clearing, empty when none did.
    QString Run();

    // Empties one remote table; raises on failure.
    void doClearTableBaseMySQL(TTableDef &table);

    // How long the server may let a delete wait for a lock (5 minutes; tests shorten it). The client
    // itself waits a fifth longer, at least a second, for the end of a delete.
    void SetLockWaitSeconds(int seconds) { FLockWaitSeconds = seconds; }

private:
    int ClientLimitSeconds() const;
    // Sets the session's lock waits to the limit.
    void LimitLockWaits();
    // The line that tells what a failure of the delete of the table means, and what to do; empty for
    // other failures.
    QString FailureAdvice(const std::exception &error) const;

    TSessions &FSessions;
    const TOperationContext &FContext;
    int FLockWaitSeconds = 300;
    // The table whose delete is under way.
    QString FClearingTable;
};
