#include "sync/u_sync_cycle.h"

#include "core/u_objet_TContext.h"
#include "core/u_objet_THistory.h"
#include "core/u_objet_TTableDef.h"
#include "support/u_common.h"
#include "support/u_exceptions.h"
#include "sync/u_sync_log.h"
#include "sync/u_sync_progress.h"
#include "sync/u_sync_record.h"
#include "sync/u_sync_row_reader.h"
#include "sync/u_sync_sessions.h"
#include "sync/u_sync_statements.h"
#include "sync/u_sync_upsert_batch.h"

TCycle::TCycle(TSessions &sessions, const TOperationContext &context, THistory &history)
    : FSessions(sessions), FContext(context), FHistory(history)
{
}

TCycle::TResult TCycle::Run()
{
    TResult result;
    try {
        const TDateTime now = FContext.Now();
        result.Start = now;
        const qint64 steadyNow = FContext.SteadyMs();
        const TDateTime from = FWindow.From(FHistory.LastDateTimeSynchroFrom, now, steadyNow);
        FContext.Log.Add(QStringLiteral("doSynchro -----------------------------------"));
        FContext.Log.Add(QStringLiteral("    entre : ") + FormatDateTimeFr(from));
        FContext.Log.Add(QStringLiteral("    et    : ") + FormatDateTimeFr(now));
        FSessions.RunInSessions(
            TSessions::TUse::LocalAndRemote, [&] { result.Completed = SynchroniseTables(from, now, steadyNow); },
            [this](const std::exception &error) {
                FContext.Log.Add(QStringLiteral("exception: ") + ErrorMessage(error));
            });
    } catch (const std::exception &error) {
        FContext.Log.Add(QStringLiteral("exception: ") + ErrorMessage(error));
    }
    return result;
}

bool TCycle::SynchroniseTables(const TDateTime &from, const TDateTime &now, qint64 steadyNow)
{
    DoEvents();
    if (FContext.StopAsked()) {
        FContext.Log.Add(QStringLiteral("Break"));
        return false;
    }
    for (TTableDef *table : FContext.Settings.TablesInFileOrder())
        if (!doSelectRecordChangedOnDatabaseLocale(*table, from, now))
            return false; // the window stays where it was, so the next cycle reads it again
    if (FContext.StopAsked())
        return false;
    FHistory.LastDateTimeSynchroFrom = now;
    FWindow.Completed(now, steadyNow);
    try {
        FHistory.Save();
    } catch (const std::exception &error) {
        // The run goes on with the new window; a restart would read the previous one again.
        FContext.Log.Add(QStringLiteral("exception: ") + ErrorMessage(error));
        return false;
    }
    return true;
}

bool TCycle::doSelectRecordChangedOnDatabaseLocale(TTableDef &table, const TDateTime &dateTimeFrom,
                                                   const TDateTime &dateTimeNow)
{
    TLocalQuery &query = FSessions.Query;
    bool result = true;
    try {
        if (!table.CanSynchro)
            return true;
        CheckMappings(table);
        query.Close();
        query.ClearSQL();
        for (const QString &line : ChangeScanLines(table))
            query.AddSQL(line);
        query.SetParamDateTime(QStringLiteral("DT_EDIT_LAST_DATETIME"), dateTimeFrom);
        query.SetParamDateTime(QStringLiteral("DT_EDIT_NOW"), dateTimeNow);
        query.Open();
        DoEvents();
        if (FContext.StopAsked()) {
            FContext.Log.Add(QStringLiteral("Break"));
            return result;
        }
        if (!query.IsEmpty()) {
            if (!FSessions.EnsureDatabaseDistante()) {
                result = false;
            } else {
                DoEvents();
                if (FContext.StopAsked()) {
                    FContext.Log.Add(QStringLiteral("Break"));
                    return result;
                }
                result = SendChangedRows(table);
            }
        }
        query.Close();
    } catch (const std::exception &error) {
        result = false;
        FContext.Log.Add(QStringLiteral("exception: doSelectRecordChangedOnDatabaseLocale(") + table.TableName +
                         QStringLiteral("): ") + ErrorMessage(error));
    }
    return result;
}

bool TCycle::SendChangedRows(TTableDef &table)
{
    TLocalQuery &query = FSessions.Query;
    TSyncLog &log = FContext.Log;
    TUpsertBatch batch(table, FSessions.Connection(), [&log](const QString &line) { log.Show(line); });
    const TSyncLog::TBatchScope scope(log, batch);
    FContext.Progress.StartTable(TSyncOperation::Cycle, table.TableName);
    const TRowReader reader(table, query);
    return batch.FlushAfter([&] {
        while (!query.Eof()) {
            PumpEvents();
            if (FContext.StopAsked()) {
                log.Add(QStringLiteral("Break"));
                query.Next();
                break;
            }
            doSynchroRecord(batch, reader); // a failed row does not stop the others
            FContext.Progress.RowPassed();
            query.Next();
        }
    });
}
