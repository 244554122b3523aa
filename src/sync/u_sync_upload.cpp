#include "u_sync_engine.h"

#include "u_common.h"
#include "u_exceptions.h"
#include "u_objet_TContext.h"
#include "u_objet_TTableDef.h"
#include "u_sync_statements.h"

#include <QFile>

void TSyncEngine::btnUploadAllClick()
{
    if (FUploading) {
        // A click handled inside the running upload asks it to stop; a further one while it is still
        // unwinding is not taken for a new start.
        if (FRunning) {
            FRunning = false;
            DoEvents();
            DoEvents();
        }
        return;
    }
    if (FRunning)
        return; // periodic synchronisation runs: the button is disabled then

    FRunning = true;
    FUploading = true;
    QString unexpectedError;
    try {
        ShowButtons(TButtonsState::UploadRunning);
        LogOrderHeader(QStringLiteral("Remonter toute la base CliniNova vers Internet"));
        for (TTableDef *table : FContext.Tables)
            table->LoadDoneIDs(FAppFolder);
        if (doConnectDatabaseLocale()) {
            FRemoteConnected = false;
            try {
                for (TTableDef *table : FContext.Tables)
                    doUploadTable(*table);
            } catch (const std::exception &error) {
                unexpectedError = ErrorMessage(error);
            }
            CloseRemoteSessionIfOpen();
            doDisconnectDatabaseLocale();
        }
        if (unexpectedError.isEmpty())
            AddToLog(QStringLiteral("FIN : Remonter toute la base CliniNova vers Internet"));
    } catch (const std::exception &error) {
        unexpectedError = ErrorMessage(error);
    }
    ShowButtons(TButtonsState::Rest);
    FUploading = false;
    FRunning = false;
    if (!unexpectedError.isEmpty()) {
        AddToLog(QStringLiteral("exception: ") + unexpectedError);
        FView.ShowUnexpectedError(unexpectedError);
    }
}

void TSyncEngine::doUploadTable(TTableDef &table)
{
    if (!table.CanSynchro)
        return;
    FChange.BeginChange();
    try {
        AddToLog(QStringLiteral("doSynchro table \"") + table.TableName +
                 QStringLiteral("\" -----------------------------------"));
        DoEvents();
        if (!FRunning)
            AddToLog(QStringLiteral("Break"));
        else
            UploadRows(table);
    } catch (...) {
        FChange.EndChange();
        DoEvents();
        throw;
    }
    FChange.EndChange();
    DoEvents();
}

bool TSyncEngine::UploadRows(TTableDef &table)
{
    try {
        CheckMappings(table);
    } catch (const std::exception &error) {
        // Nothing of the table is sent: its mappings would name no key or put foreign text into SQL.
        AddToLog(QStringLiteral("exception: doUploadTable(") + table.TableName + QStringLiteral("): ") +
                 ErrorMessage(error));
        return false;
    }
    CommitTransaction(IBTransaction);
    Query.Close();
    Query.SetSQL(OneRowSql(table));
    QueryAll.Close();
    QueryAll.SetSQL(IdListSql(table));
    QueryAll.Open();
    while (!QueryAll.Eof()) {
        bool interrupted = false;
        const qint32 id = QueryAll.FieldByName(QStringLiteral("ID")).AsInteger();
        if (table.DoneIDs.IndexOf(id) != -1) {
            AddToLog(QStringLiteral("upload table\"") + table.TableName + QStringLiteral("\", ID=") +
                     QString::number(id) + QStringLiteral(": déjà fait"));
        } else {
            Query.Close();
            Query.SetParamInteger(QStringLiteral("ID"), id);
            Query.Open();
            // Recorded only once MySQL has accepted the row, so that a later run sends it again otherwise.
            if (!Query.IsEmpty() && EnsureDatabaseDistante() && doSynchroRecord(table, Query))
                AppendToResumeFile(table, id);
            Query.Close();
            CommitTransaction(IBTransaction);
            DoEvents();
            if (!FRunning) {
                AddToLog(QStringLiteral("Break"));
                interrupted = true;
            }
        }
        QueryAll.Next();
        DoEvents();
        if (interrupted)
            return true;
    }
    QueryAll.Close();
    return true;
}

void TSyncEngine::AppendToResumeFile(const TTableDef &table, qint32 id) const
{
    // A failure here only costs sending the row again next time.
    QFile file(FAppFolder + table.GetResumeFileName());
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        file.write(QByteArray::number(id) + "\r\n");
        file.flush();
    }
}
