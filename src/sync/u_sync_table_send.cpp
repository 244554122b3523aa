/*
 * Sends one table's rows for one operation: Send announces the table, then has the batch run the
 * caller's function and flush, and the destructor reports the count.
 */
#include "sync/u_sync_table_send.h"

#include "core/u_objet_TTableDef.h"
#include "sync/u_sync_progress.h"
#include "sync/u_sync_sessions.h"

#include <utility>

TTableSend::TTableSend(TSessions &sessions, const TOperationContext &context, const TTableDef &table,
                       TSyncOperation operation, TUpsertBatch::TAccepted accepted, qint64 tableTotal)
    : FSessions(sessions), FContext(context), FTable(table), FOperation(operation), FTableTotal(tableTotal),
      FBatch(table, sessions.Connection(), context.Log, std::move(accepted))
{
}

TTableSend::~TTableSend()
{
    // Runs when Send raised too, so rows taken before an error are counted.
    FContext.Progress.RowsSent(FBatch.Taken());
}

bool TTableSend::Send(const std::function<void()> &rows)
{
    FContext.Progress.StartTable(FOperation, FTable.TableName, FTableTotal);
    FBatch.FlushAfter(rows);
    if (!FBatch.Lost())
        return true;
    FSessions.RemoteLost();
    return false;
}
