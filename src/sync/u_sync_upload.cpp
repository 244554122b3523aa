#include "core/u_objet_TContext.h"
#include "core/u_objet_TTableDef.h"
#include "support/u_common.h"
#include "support/u_exceptions.h"
#include "support/u_scope_guard.h"
#include "sync/u_sync_engine.h"
#include "sync/u_sync_resume_file.h"
#include "sync/u_sync_row_reader.h"
#include "sync/u_sync_statements.h"
#include "sync/u_sync_upsert_batch.h"

#include <algorithm>
#include <vector>

void TSyncEngine::btnUploadAllClick()
{
    if (FUploading) {
        // A click handled inside the running upload asks it to stop; a further one while it is still
        // unwinding is not taken for a new start.
        if (FRunning) {
            FRunning = false;
            ShowState(TSyncState::InterruptionRequested);
            DoEvents();
            DoEvents();
        }
        return;
    }
    if (FRunning || FVerifying)
        return; // periodic synchronisation or a verification runs: the button is disabled then

    QString unexpectedError;
    bool interrupted = false;
    {
        FRunning = true;
        FUploading = true;
        // Lowered before the end is reported: a click during the error box may start another operation.
        const TScopeGuard lowerFlags([this] {
            FUploading = false;
            FRunning = false;
        });
        StartOperation();
        try {
            ShowState(TSyncState::FullUpload);
            LogOrderHeader(QStringLiteral("Remonter toute la base CliniNova vers Internet"));
            for (TTableDef *table : FContext.Tables) {
                if (table->CanSynchro)
                    TResumeFile::CutUnfinishedLine(FAppFolder + table->GetResumeFileName());
                table->LoadDoneIDs(FAppFolder);
            }
            RunInSessions(
                TSessions::LocalAndRemote,
                [this] {
                    CountRowsToUpload();
                    for (TTableDef *table : FContext.Tables)
                        doUploadTable(*table);
                },
                [&unexpectedError](const std::exception &error) { unexpectedError = ErrorMessage(error); });
            if (unexpectedError.isEmpty())
                AddToLog(QStringLiteral("FIN : Remonter toute la base CliniNova vers Internet"));
        } catch (const std::exception &error) {
            unexpectedError = ErrorMessage(error);
        }
        ShowState(TSyncState::Idle);
        interrupted = !FRunning;
    }
    EndOperation(TSyncOperation::Upload, interrupted, unexpectedError);
}

void TSyncEngine::doUploadTable(TTableDef &table)
{
    if (!table.CanSynchro)
        return;
    try {
        FChange.BeginChange();
        const TScopeGuard endChange([this] { FChange.EndChange(); });
        AddToLog(QStringLiteral("doSynchro table \"") + table.TableName +
                 QStringLiteral("\" -----------------------------------"));
        DoEvents();
        if (!FRunning)
            AddToLog(QStringLiteral("Break"));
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

void TSyncEngine::UploadRows(TTableDef &table)
{
    try {
        CheckMappings(table);
    } catch (const std::exception &error) {
        // Nothing of the table is sent: its mappings would name no key or put foreign text into SQL.
        AddToLog(QStringLiteral("exception: doUploadTable(") + table.TableName + QStringLiteral("): ") +
                 ErrorMessage(error));
        return;
    }
    CommitTransaction(IBTransaction);
    // One ordered pass over the whole rows; a row deleted meanwhile is simply not met.
    QueryAll.Close();
    QueryAll.SetSQL(AllRowsSql(table));
    QueryAll.Open();

    const TSentIds sent(table.DoneIDs);
    TResumeFile resume(FAppFolder + table.GetResumeFileName());
    // A row is recorded only once MySQL has taken it.
    TUpsertBatch batch(
        table, FConnection, [this](const QString &line) { ShowLine(line); },
        [&resume](const std::vector<qint32> &ids) { resume.Append(ids); });
    const TBatchScope scope(*this, batch);
    const TRowReader reader(table, QueryAll);
    const int idIndex = QueryAll.FieldIndex(QStringLiteral("ID"));
    bool interrupted = false;
    StartTableProgress(TSyncOperation::Upload, table);
    batch.FlushAfter([&] {
        while (!interrupted && !QueryAll.Eof()) {
            const qint32 id = QueryAll.Field(idIndex).AsInteger();
            if (sent.Contains(id)) {
                AddToLog(QStringLiteral("upload table\"") + table.TableName + QStringLiteral("\", ID=") +
                         QString::number(id) + QStringLiteral(": déjà fait"));
            } else {
                if (!FRemoteConnected)
                    batch.Flush(); // what waits is shown before a connection that may take seconds
                if (EnsureDatabaseDistante())
                    doSynchroRecord(batch, reader);
                PumpEvents();
                if (!FRunning) {
                    AddToLog(QStringLiteral("Break"));
                    interrupted = true;
                }
            }
            RowPassed();
            QueryAll.Next();
            PumpEvents();
        }
    });
    if (!interrupted)
        QueryAll.Close();
}
