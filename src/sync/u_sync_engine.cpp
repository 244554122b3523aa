#include "sync/u_sync_engine.h"

#include "core/u_objet_TContext.h"
#include "core/u_objet_THistory.h"
#include "core/u_objet_TTableDef.h"
#include "support/u_clock.h"
#include "support/u_exceptions.h"
#include "sync/u_sync_statements.h"
#include "sync/u_sync_upsert_batch.h"

namespace {

// The lines that report a failure: "exception: …", "error …", and "…: error" of a connection.
bool IsErrorLine(const QString &line)
{
    return line.startsWith(QLatin1String("exception: ")) || line.startsWith(QLatin1String("error ")) ||
           line.endsWith(QLatin1String(": error"));
}

} // namespace

TSyncEngine::TSyncEngine(TContext &context, THistory &history, const QString &appFolder, ISyncView &view,
                         QObject *parent)
    : QObject(parent), FContext(context), FHistory(history), FAppFolder(appFolder), FView(view),
      IBTransaction(IBDatabase.DefaultTransaction()), Query(IBDatabase, IBTransaction),
      QueryAll(IBDatabase, IBTransaction)
{
    connect(&FTimer, &QTimer::timeout, this, &TSyncEngine::TimerTimer);
}

TSyncEngine::~TSyncEngine()
{
    FTimer.stop();
    CloseSession(FConnection, FRemoteQuery);
}

void TSyncEngine::ShowRestingState()
{
    FShownFrequency = FContext.FrequenceSynchroInMinutes;
    ShowState(TSyncState::Idle);
}

void TSyncEngine::AddToLog(const QString &message)
{
    if (FOpenBatch)
        FOpenBatch->AddLines({message});
    else
        ShowLine(message);
}

void TSyncEngine::ShowLine(const QString &message)
{
    if (FFirstError.isEmpty() && IsErrorLine(message))
        FFirstError = message;
    FView.AddToLog(message);
}

void TSyncEngine::StartOperation()
{
    FFirstError.clear();
    FProgress = TSyncProgress();
    FUploadTotals.clear();
}

TSyncOutcome TSyncEngine::OutcomeSoFar(bool interrupted) const
{
    if (!FFirstError.isEmpty())
        return TSyncOutcome::Failed;
    return interrupted ? TSyncOutcome::Interrupted : TSyncOutcome::Completed;
}

void TSyncEngine::EndOperation(TSyncOperation operation, TSyncOutcome outcome)
{
    TSyncEnd end;
    end.Operation = operation;
    end.Outcome = outcome;
    end.At = Now();
    end.FirstError = FFirstError;
    FView.OperationEnded(end);
}

void TSyncEngine::EndOperation(TSyncOperation operation, bool interrupted, const QString &unexpectedError)
{
    if (!unexpectedError.isEmpty())
        AddToLog(QStringLiteral("exception: ") + unexpectedError);
    EndOperation(operation, OutcomeSoFar(interrupted));
    if (!unexpectedError.isEmpty())
        FView.ShowUnexpectedError(unexpectedError);
}

void TSyncEngine::CountRowsToUpload()
{
    FProgress.Operation = TSyncOperation::Upload;
    for (const TTableDef *table : FContext.Tables) {
        if (!table->CanSynchro)
            continue;
        qint64 rows = 0;
        if (IsPlainIdentifier(table->TableName)) {
            try {
                Query.Close();
                Query.SetSQL(CountRowsSql(*table));
                Query.Open();
                rows = Query.Field(0).AsInteger();
                Query.Close();
            } catch (const std::exception &) {
                Query.Close();
            }
        }
        FUploadTotals[table] = rows;
        FProgress.Total += rows;
    }
    FView.ShowProgress(FProgress);
}

void TSyncEngine::StartTableProgress(TSyncOperation operation, const TTableDef &table)
{
    FProgress.Operation = operation;
    FProgress.Table = table.TableName;
    FProgress.TableRows = 0;
    const auto total = FUploadTotals.find(&table);
    FProgress.TableTotal = operation == TSyncOperation::Upload && total != FUploadTotals.end() ? total->second : -1;
    FView.ShowProgress(FProgress);
}

void TSyncEngine::RowPassed()
{
    ++FProgress.TableRows;
    if (FProgress.Operation == TSyncOperation::Upload)
        ++FProgress.Rows;
    FView.ShowProgress(FProgress);
}
