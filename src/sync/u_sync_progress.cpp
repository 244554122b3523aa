/*
 * Keeps the running counts of an operation and passes the whole record to the view at each change.
 */
#include "sync/u_sync_progress.h"

void TSyncProgressReport::StartUpload(qint64 total)
{
    FProgress.Operation = TSyncOperation::Upload;
    FProgress.Total = total;
    FView.ShowProgress(FProgress);
}

void TSyncProgressReport::StartTable(TSyncOperation operation, const QString &table, qint64 tableTotal)
{
    FProgress.Operation = operation;
    FProgress.Table = table;
    // Only the table's count restarts. In an upload of tables of 3 and 2 rows, the second table's
    // first row gives TableRows 1 and Rows 4.
    FProgress.TableRows = 0;
    FProgress.TableTotal = tableTotal;
    FView.ShowProgress(FProgress);
}

void TSyncProgressReport::RowPassed()
{
    ++FProgress.TableRows;
    if (FProgress.Operation == TSyncOperation::Upload)
        ++FProgress.Rows;
    FView.ShowProgress(FProgress);
}
