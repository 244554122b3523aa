#include "sync/u_sync_record.h"

#include "support/u_exceptions.h"
#include "sync/u_sync_row_reader.h"
#include "sync/u_sync_upsert_batch.h"

bool doSynchroRecord(TUpsertBatch &batch, const TRowReader &reader)
{
    try {
        batch.AddRow(reader);
        return true;
    } catch (const std::exception &error) {
        // A value that does not fit its conversion is the row's own; a column the result lacks, every row's.
        batch.AddFailedRow(reader.IdText(), ErrorMessage(error), dynamic_cast<const EConvertError *>(&error));
        return false;
    }
}
