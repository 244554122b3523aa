#pragma once

#include "sync/u_sync_view.h"

// The progress the engine reports during a full upload: rows of the table under way out of its total
// (-1 when unknown), and rows of the whole upload out of its total.
inline TSyncProgress UploadProgress(const QString &table, qint64 tableRows, qint64 tableTotal, qint64 rows,
                                    qint64 total)
{
    TSyncProgress progress;
    progress.Operation = TSyncOperation::Upload;
    progress.Table = table;
    progress.TableRows = tableRows;
    progress.TableTotal = tableTotal;
    progress.Rows = rows;
    progress.Total = total;
    return progress;
}
