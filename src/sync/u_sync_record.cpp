#include "core/u_objet_TTableDef.h"
#include "support/u_common.h"
#include "support/u_exceptions.h"
#include "sync/u_sync_engine.h"
#include "sync/u_sync_statements.h"
#include "sync/u_sync_upsert_batch.h"

bool TSyncEngine::doSelectRecordChangedOnDatabaseLocale(TTableDef &table, const TDateTime &dateTimeFrom,
                                                        const TDateTime &dateTimeNow)
{
    bool result = true;
    try {
        if (!table.CanSynchro)
            return true;
        CheckMappings(table);
        Query.Close();
        Query.ClearSQL();
        for (const QString &line : ChangeScanLines(table))
            Query.AddSQL(line);
        Query.SetParamDateTime(QStringLiteral("DT_EDIT_LAST_DATETIME"), dateTimeFrom);
        Query.SetParamDateTime(QStringLiteral("DT_EDIT_NOW"), dateTimeNow);
        Query.Open();
        DoEvents();
        if (!FRunning) {
            AddToLog(QStringLiteral("Break"));
            return result;
        }
        if (!Query.IsEmpty()) {
            if (!EnsureDatabaseDistante()) {
                result = false;
            } else {
                DoEvents();
                if (!FRunning) {
                    AddToLog(QStringLiteral("Break"));
                    return result;
                }
                result = SendChangedRows(table);
            }
        }
        Query.Close();
    } catch (const std::exception &error) {
        result = false;
        AddToLog(QStringLiteral("exception: doSelectRecordChangedOnDatabaseLocale(") + table.TableName +
                 QStringLiteral("): ") + ErrorMessage(error));
    }
    return result;
}

bool TSyncEngine::SendChangedRows(TTableDef &table)
{
    TUpsertBatch batch(table, FConnection, [this](const QString &line) { ShowLine(line); });
    const TBatchScope scope(*this, batch);
    StartTableProgress(TSyncOperation::Cycle, table);
    const TRowReader reader(table, Query);
    return batch.FlushAfter([&] {
        while (!Query.Eof()) {
            PumpEvents();
            if (!FRunning) {
                AddToLog(QStringLiteral("Break"));
                Query.Next();
                break;
            }
            doSynchroRecord(batch, reader); // a failed row does not stop the others
            RowPassed();
            Query.Next();
        }
    });
}

bool TSyncEngine::doSynchroRecord(TUpsertBatch &batch, const TRowReader &reader)
{
    try {
        batch.AddRow(reader.Read());
        return true;
    } catch (const std::exception &error) {
        batch.AddFailedRow(reader.IdText(), ErrorMessage(error));
        return false;
    }
}
