#include "core/u_objet_TContext.h"
#include "core/u_objet_TTableDef.h"
#include "support/u_exceptions.h"
#include "support/u_text_file.h"
#include "sync/u_sync_engine.h"

void TSyncEngine::btnClearDatabaseClick()
{
    if (FRunning || FUploading || FVerifying)
        return; // the button is disabled while another operation runs
    if (FView.AskConfirmation(TSyncQuestion::ClearRemoteTables))
        doClearBaseMySQL();
}

void TSyncEngine::doClearBaseMySQL()
{
    ShowState(TSyncState::Clearing);
    StartOperation();
    QString unexpectedError;
    try {
        LogOrderHeader(QStringLiteral("vider la base MySQL"));
        RunInSessions(
            TSessions::RemoteOnly,
            [this] {
                if (EnsureDatabaseDistante() && CreateQuery(FConnection, FRemoteQuery))
                    for (TTableDef *table : FContext.Tables)
                        doClearTableBaseMySQL(*table);
            },
            [this](const std::exception &error) {
                AddToLog(QStringLiteral("error doClearTableBaseMySQL"));
                AddToLog(QStringLiteral("exception: ") + ErrorMessage(error));
            });
        AddToLog(QStringLiteral("FIN : vider la base MySQL"));
    } catch (const std::exception &error) {
        unexpectedError = ErrorMessage(error);
    }
    ShowState(TSyncState::Idle);
    EndOperation(TSyncOperation::Clearing, false, unexpectedError);
}

void TSyncEngine::doClearTableBaseMySQL(TTableDef &table)
{
    // The resume file goes first: a delete that fails then only costs rows sent again by the next full
    // upload, whereas a resume file left behind would have it skip rows that MySQL no longer holds.
    RemoveFile(FAppFolder + table.GetResumeFileName());
    FRemoteQuery->Close();
    FRemoteQuery->SetSQL(QStringLiteral("delete from ") + table.TableName);
    // A delete that the client gives up goes on in the server all the same: wait for its end.
    FRemoteQuery->ExecSQLWithoutTimeout();
    AddToLog(QStringLiteral("delete from ") + table.TableName + QStringLiteral(": Ok"));
}
