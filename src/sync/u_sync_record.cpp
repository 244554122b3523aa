/*
 * Turns a row that cannot be read into queued error lines, so that the caller's loop goes on with
 * the next.
 */
#include "sync/u_sync_record.h"

#include "support/u_exceptions.h"
#include "sync/u_sync_row_reader.h"
#include "sync/u_sync_upsert_batch.h"

bool doSynchroRecord(TUpsertBatch &batch, const TRowReader &reader)
{
    try {
        batch.AddRow(reader.Read());
        return true;
    } catch (const std::exception &error) {
        batch.AddFailedRow(reader.IdText(), ErrorMessage(error));
        return false;
    }
}
