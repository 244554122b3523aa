#pragma once

#include "sync/u_sync_operation.h"

#include <QString>

class TSessions;
class TTableDef;

// Empties every remote table, after removing its resume file, through the remote session alone. It does
// not run the event loop: nothing else runs meanwhile.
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

private:
    TSessions &FSessions;
    const TOperationContext &FContext;
};
