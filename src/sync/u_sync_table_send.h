#pragma once

#include "sync/u_sync_operation.h"
#include "sync/u_sync_upsert_batch.h"
#include "sync/u_sync_view.h"

#include <QtGlobal>
#include <functional>

class TSessions;
class TTableDef;

// The rows one operation sends of one table, through a batch of their own: the table's start told to the
// progress, the rows MySQL took counted once the table is done, and a session lost meanwhile told to the
// sessions, which then end the operation's use of MySQL. The one way the table loops of the cycle, the full
// upload and the verification send their rows.
//
// Threading: user-interface thread only.
class TTableSend
{
public:
    // accepted: as the batch's. tableTotal: the table's rows counted before, -1 when they were not.
    TTableSend(TSessions &sessions, const TOperationContext &context, const TTableDef &table, TSyncOperation operation,
               TUpsertBatch::TAccepted accepted = {}, qint64 tableTotal = -1);
    // Counts the rows MySQL took.
    ~TTableSend();
    TTableSend(const TTableSend &) = delete;
    TTableSend &operator=(const TTableSend &) = delete;

    TUpsertBatch &Batch() { return FBatch; }
    // Tells the table's start, runs rows, which adds them, then flushes the batch, on rows' error path too
    // (the error then goes on). False when the session was lost.
    bool Send(const std::function<void()> &rows);

private:
    TSessions &FSessions;
    const TOperationContext &FContext;
    const TTableDef &FTable;
    TSyncOperation FOperation;
    qint64 FTableTotal;
    TUpsertBatch FBatch;
};
