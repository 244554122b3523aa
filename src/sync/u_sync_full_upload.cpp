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
#include "sync/u_sync_upsert_batch.h"

#include <algorithm>
#include <vector>

QString TFullUpload::Run()
{
    QString unexpectedError;
    try {
        FContext.Log.OrderHeader(QStringLiteral("Remonter toute la base CliniNova vers Internet"));
        for (TTableDef *table : FContext.Settings.Tables) {
            if (table->CanSynchro)
                TResumeFile::CutUnfinishedLine(FContext.AppFolder + table->GetResumeFileName());
            if (const qint64 leftOut = table->LoadDoneIDs(FContext.AppFolder); leftOut > 0)
                FContext.Log.Add(QStringLiteral("%1 : %2 ligne(s) qui ne sont pas des ID laissée(s) de côté ; les "
                                                "fiches qu'elles devaient noter seront envoyées de nouveau")
                                     .arg(table->GetResumeFileName())
                                     .arg(leftOut));
        }
        FSessions.RunInSessions(
            TSessions::TUse::LocalAndRemote,
            [this] {
                CountRowsToUpload();
                // A connection that failed or was lost ends the upload: the cause was told once.
                for (TTableDef *table : FContext.Settings.Tables)
                    if (!FSessions.RemoteGone())
                        doUploadTable(*table);
            },
            [&unexpectedError](const std::exception &error) { unexpectedError = ErrorMessage(error); });
        if (unexpectedError.isEmpty())
            FContext.Log.Add(QStringLiteral("FIN : Remonter toute la base CliniNova vers Internet"));
    } catch (const std::exception &error) {
        unexpectedError = ErrorMessage(error);
    }
    return unexpectedError;
}

void TFullUpload::CountRowsToUpload()
{
    TLocalQuery &query = FSessions.Query;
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

namespace {

// The IDs already sent, sorted once so that each row is looked up in logarithmic time.
class TSentIds
{
public:
    explicit TSentIds(const TIntegerList &list)
    {
        FIds.reserve(size_t(list.Count()));
        for (qint32 i = 0; i < list.Count(); ++i)
            FIds.push_back(list[i]);
        std::sort(FIds.begin(), FIds.end());
    }
    bool Contains(qint32 id) const { return std::binary_search(FIds.begin(), FIds.end(), id); }

private:
    std::vector<qint32> FIds;
};

} // namespace

void TFullUpload::UploadRows(TTableDef &table)
{
    try {
        CheckMappings(table);
    } catch (const std::exception &error) {
        // Nothing of the table is sent: its mappings would name no key or put foreign text into SQL.
        FContext.Log.Add(QStringLiteral("exception: doUploadTable(") + table.TableName + QStringLiteral("): ") +
                         ErrorMessage(error));
        return;
    }
    TLocalQuery &rows = FSessions.QueryAll;
    TSessions::CommitTransaction(FSessions.IBTransaction);
    // One ordered pass over the whole rows; a row deleted meanwhile is simply not met.
    rows.Close();
    rows.SetSQL(AllRowsSql(table));
    try {
        rows.Open();
    } catch (const ELocalUnreadableColumn &error) {
        // Nothing of the table can be read; the other tables go on.
        FContext.Log.Add(QStringLiteral("exception: doUploadTable(") + table.TableName + QStringLiteral("): ") +
                         error.Message());
        return;
    }

    const TSentIds sent(table.DoneIDs);
    TSyncLog &log = FContext.Log;
    TResumeFile resume(FContext.AppFolder + table.GetResumeFileName(), [&log](const QString &line) { log.Show(line); });
    // A row is recorded only once MySQL has taken it.
    TUpsertBatch batch(
        table, FSessions.Connection(), [&log](const QString &line) { log.Show(line); },
        [&resume](const std::vector<qint32> &ids) { resume.Append(ids); });
    const TSyncLog::TBatchScope scope(log, batch);
    const TScopeGuard countSent([&] { FContext.Progress.RowsSent(batch.Taken()); });
    const TRowReader reader(table, rows);
    const int idIndex = rows.FieldIndex(QStringLiteral("ID"));
    bool interrupted = false;
    const auto total = FTotals.find(&table);
    FContext.Progress.StartTable(TSyncOperation::Upload, table.TableName, total != FTotals.end() ? total->second : -1);
    batch.FlushAfter([&] {
        while (!rows.Eof()) {
            const qint32 id = rows.Field(idIndex).AsInteger();
            if (sent.Contains(id)) {
                log.Add(QStringLiteral("upload table\"") + table.TableName + QStringLiteral("\", ID=") +
                        QString::number(id) + QStringLiteral(": déjà fait"));
            } else {
                if (!FSessions.RemoteConnected())
                    batch.Flush(); // what waits is shown before a connection that may take seconds
                if (!FSessions.EnsureDatabaseDistante())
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
    if (batch.Lost())
        FSessions.RemoteLost();
    if (!interrupted)
        rows.Close();
}
