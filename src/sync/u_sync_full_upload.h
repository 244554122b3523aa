#pragma once

#include "db/u_db_local.h"
#include "sync/u_sync_operation.h"
#include "sync/u_sync_resume_file.h"

#include <QString>
#include <QtGlobal>
#include <map>

class TSessions;
class TTableDef;

// The full upload: every row of every synchronised table, in ID order, written into MySQL with the
// upsert of the cycle. The IDs that MySQL took are appended to each table's resume file, so that an
// upload interrupted or started again skips them ("déjà fait") and goes on where it stopped. It leaves
// after the row in progress once a stop is asked, the rows already sent included. A MySQL connection that
// cannot be opened, or is lost, ends it: the cause is told once, and the rows not sent stay out of the
// resume files, for the next upload. An error of the local database that it does not expect ends it
// without its "FIN : " line, as an unexpected error.
//
// Threading: user-interface thread only; re-entered only through the event loop it runs between rows.
class TFullUpload
{
public:
    // Everything given must outlive the upload.
    TFullUpload(TSessions &sessions, const TOperationContext &context);
    TFullUpload(const TFullUpload &) = delete;
    TFullUpload &operator=(const TFullUpload &) = delete;

    // From the order's header to its "FIN : " line.
    TOperationResult Run();

    // The upload of one table, with its header line.
    void doUploadTable(TTableDef &table);

private:
    // Reads the IDs already sent of every synchronised table.
    void LoadDoneIDs();
    // The rows of each synchronised table, counted before the upload (silently: a table that cannot be
    // counted counts 0, and its upload logs the error).
    void CountRowsToUpload();
    void UploadRows(TTableDef &table);

    TSessions &FSessions;
    const TOperationContext &FContext;
    // Query counts the rows of a table, QueryAll reads them.
    TLocalQuery Query;
    TLocalQuery QueryAll;
    std::map<const TTableDef *, qint64> FTotals;
    std::map<const TTableDef *, TResumeFile::TDoneIDs> FDoneIDs;
};
