#pragma once

class TRowReader;
class TUpsertBatch;

// The upsert of one local row: the current row of the reader's query, queued in the batch that writes its
// table. False, with the row's two error lines queued in its place, when the row cannot be read; a failed
// row never stops the others. Shared by every operation that sends rows.
bool doSynchroRecord(TUpsertBatch &batch, const TRowReader &reader);
