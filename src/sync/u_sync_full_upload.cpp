#include "sync/u_sync_full_upload.h"

#include "core/u_objet_TContext.h"
#include "core/u_objet_TTableDef.h"
#include "support/u_common.h"
#include "support/u_exceptions.h"
#include "support/u_scope_guard.h"
#include "sync/u_sync_log.h"
#include "sync/u_sync_progress.h"
#include "sync/u_sync_record.h"
#include "sync/u_sync_resume_file.h"
#include "sync/u_sync_row_reader.h"
#include "sync/u_sync_sessions.h"
#include "sync/u_sync_statements.h"
#include "sync/u_sync_table_send.h"
#include "sync/u_sync_upsert_batch.h"

#include <vector>

TFullUpload::TFullUpload(TSessions &sessions, const TOperationContext &context)
    : FSessions(sessions), FContext(context), Query(sessions.IBDatabase, sessions.IBTransaction),
      QueryAll(sessions.IBDatabase, sessions.IBTransaction)
{
}

TOperationResult TFullUpload::Run()
{
    TOperationSteps steps;
    steps.Begin = [this] {
        FContext.Log.OrderHeader(QStringLiteral("Remonter toute la base CliniNova vers Internet"));
        LoadDoneIDs();
    };
    steps.Work = [this] {
        CountRowsToUpload();
        // A connection that failed or was lost ends the upload: the cause was told once.
        for (TTableDef *table : FContext.Settings.Tables)
            if (!FSessions.RemoteGone())
                doUploadTable(*table);
    };
    steps.End = QStringLiteral("FIN : Remonter toute la base CliniNova vers Internet");
    return RunOperation(FSessions, FContext, steps);
}

void TFullUpload::LoadDoneIDs()
{
    FDoneIDs.clear();
    for (const TTableDef *table : FContext.Settings.Tables) {
        if (!table->CanSynchro)
            continue;
        qint64 leftOut = 0;
        FDoneIDs[table] = TResumeFile::LoadDoneIDs(FContext.AppFolder + table->GetResumeFileName(), leftOut);
        if (leftOut > 0)
            FContext.Log.Add(QStringLiteral("%1 : %2 ligne(s) qui ne sont pas des ID laissée(s) de côté ; les "
                                            "fiches qu'elles devaient noter seront envoyées de nouveau")
                                 .arg(table->GetResumeFileName())
                                 .arg(leftOut));
    }
}

void TFullUpload::CountRowsToUpload()
{
    TLocalQuery &query = Query;
    FTotals.clear();
    qint64 total = 0;
    for (const TTableDef *table : FContext.Settings.Tables) {
        if (!table->CanSynchro)
            continue;
        qint64 rows = 0;
        if (IsPlainIdentifier(table->TableName)) {
            try {
                query.Close();
                query.SetSQL(CountRowsSql(*table));
                query.Open();
                rows = query.Field(0).AsInteger();
                query.Close();
            } catch (const std::exception &) {
                query.Close();
            }
        }
        FTotals[table] = rows;
        total += rows;
    }
    FContext.Progress.StartUpload(total);
}

void TFullUpload::doUploadTable(TTableDef &table)
{
    // A table whose section of config.ini is damaged fails with its line instead of being passed over.
    if (!table.CanSynchro && table.Damage.isEmpty())
        return;
    try {
        FContext.Log.Add(QStringLiteral("doSynchro table \"") + table.TableName +
                         QStringLiteral("\" -----------------------------------"));
        DoEvents();
        if (FContext.StopAsked())
            FContext.Log.Add(QStringLiteral("Break"));
        else
            UploadRows(table);
    } catch (...) {
        DoEvents();
        throw;
    }
    DoEvents();
}

void TFullUpload::UploadRows(TTableDef &table)
{
    try {
        CheckMappings(table);
    } catch (const std::exception &error) {
        // Nothing of the table is sent: its mappings would name no key or put foreign text into SQL.
        FContext.Log.AddFailure(QStringLiteral("exception: doUploadTable(") + table.TableName + QStringLiteral("): ") +
                                ErrorMessage(error));
        return;
    }
    // Its mismatches were told as the sessions opened.
    if (!FSessions.MappingsFit(table))
        return;
    TLocalQuery &rows = QueryAll;
    TSessions::CommitTransaction(FSessions.IBTransaction);
    // One ordered pass over the whole rows; a row deleted meanwhile is simply not met.
    rows.Close();
    rows.SetSQL(AllRowsSql(table));
    try {
        rows.Open();
    } catch (const ELocalUnreadableColumn &error) {
        // Nothing of the table can be read; the other tables go on.
        FContext.Log.AddFailure(QStringLiteral("exception: doUploadTable(") + table.TableName + QStringLiteral("): ") +
                                error.Message());
        return;
    }

    static const TResumeFile::TDoneIDs NoneSent;
    const auto done = FDoneIDs.find(&table);
    const TResumeFile::TDoneIDs &sent = done != FDoneIDs.end() ? done->second : NoneSent;
    TSyncLog &log = FContext.Log;
    TResumeFile resume(FContext.AppFolder + table.GetResumeFileName(),
                       [&log](const QString &line) { log.AddFailureNow(line); });
    // A row is recorded only once MySQL has taken it.
    const auto total = FTotals.find(&table);
    TTableSend send(
        FSessions, FContext, table, TSyncOperation::Upload,
        [&resume](const std::vector<qint32> &ids) { resume.Append(ids); }, total != FTotals.end() ? total->second : -1);
    TUpsertBatch &batch = send.Batch();
    const TRowReader reader(table, rows);
    const int idIndex = rows.FieldIndex(QStringLiteral("ID"));
    bool interrupted = false;
    send.Send([&] {
        // The engine reads the next rows while this thread sends these; nothing else of the practice database
        // is used meanwhile.
        rows.ReadAhead();
        const TScopeGuard stopReading([&rows] { rows.StopReadingAhead(); });
        while (!rows.Eof()) {
            const qint32 id = rows.Field(idIndex).AsInteger();
            if (sent.Contains(id)) {
                log.Add(QStringLiteral("upload table\"") + table.TableName + QStringLiteral("\", ID=") +
                        QString::number(id) + QStringLiteral(": déjà fait"));
            } else {
                if (!FSessions.RemoteConnected())
                    batch.Flush(); // what waits is shown before a connection that may take seconds
                if (!FSessions.EnsureDatabaseDistante() || !FSessions.MappingsFit(table))
                    break; // the session told why, once
                doSynchroRecord(batch, reader);
                if (batch.Lost())
                    break;
            }
            FContext.Progress.RowPassed();
            rows.Next();
            // Rows already sent test the stop too, so that a click is seen at once.
            PumpEvents();
            if (FContext.StopAsked()) {
                log.Add(QStringLiteral("Break"));
                interrupted = true;
                break;
            }
        }
    });
    if (!interrupted)
        rows.Close();
}
