#include "sync/u_sync_clearing.h"

#include "core/u_objet_TContext.h"
#include "core/u_objet_TTableDef.h"
#include "support/u_exceptions.h"
#include "support/u_text_file.h"
#include "sync/u_sync_log.h"
#include "sync/u_sync_sessions.h"

QString TClearing::Run()
{
    QString unexpectedError;
    try {
        FContext.Log.OrderHeader(QStringLiteral("vider la base MySQL"));
        FSessions.RunInSessions(
            TSessions::TUse::RemoteOnly,
            [this] {
                if (FSessions.EnsureDatabaseDistante() && FSessions.RenewRemoteQuery())
                    for (TTableDef *table : FContext.Settings.Tables)
                        doClearTableBaseMySQL(*table);
            },
            [this](const std::exception &error) {
                FContext.Log.Add(QStringLiteral("error doClearTableBaseMySQL"));
                FContext.Log.Add(QStringLiteral("exception: ") + ErrorMessage(error));
            });
        FContext.Log.Add(QStringLiteral("FIN : vider la base MySQL"));
    } catch (const std::exception &error) {
        unexpectedError = ErrorMessage(error);
    }
    return unexpectedError;
}

void TClearing::doClearTableBaseMySQL(TTableDef &table)
{
    // The resume file goes first: a delete that fails then only costs rows sent again by the next full
    // upload, whereas a resume file left behind would have it skip rows that MySQL no longer holds.
    RemoveFile(FContext.AppFolder + table.GetResumeFileName());
    TRemoteQuery &query = FSessions.RemoteQuery();
    query.Close();
    query.SetSQL(QStringLiteral("delete from ") + table.TableName);
    // A delete that the client gives up goes on in the server all the same: wait for its end.
    query.ExecSQLWithoutTimeout();
    FContext.Log.Add(QStringLiteral("delete from ") + table.TableName + QStringLiteral(": Ok"));
}
