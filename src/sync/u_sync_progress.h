#pragma once

#include "sync/u_sync_view.h"

// How far the running operation has got, told to the view at the start of each table and at each row.
//
// Threading: user-interface thread only.
class TSyncProgressReport
{
public:
    explicit TSyncProgressReport(ISyncView &view) : FView(view) {}
    TSyncProgressReport(const TSyncProgressReport &) = delete;
    TSyncProgressReport &operator=(const TSyncProgressReport &) = delete;

    // Nothing passed yet: the start of an operation.
    void BeginOperation()
    {
        FProgress = TSyncProgress();
        FRowsSent = 0;
    }
    // The rows of every synchronised table, counted before a full upload.
    void StartUpload(qint64 total);
    // The start of a table; tableTotal is -1 when the rows were not counted.
    void StartTable(TSyncOperation operation, const QString &table, qint64 tableTotal = -1);
    void RowPassed();
    // Rows that MySQL took since the operation began.
    void RowsSent(qint64 rows) { FRowsSent += rows; }
    qint64 RowsSent() const { return FRowsSent; }

private:
    ISyncView &FView;
    TSyncProgress FProgress;
    qint64 FRowsSent = 0;
};
