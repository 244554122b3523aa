/*
 * Keeps one row per machine in a MySQL table, telling its last operation and how that ended. Write
 * holds the row as pending and tries to send it; WritePending sends what waits, so a row held back
 * by a dead connection can leave at a later call. Each attempt opens and closes a connection of
 * its own, and creates the table when MySQL reports it absent. Once FOff is set, neither method
 * writes.
 */
#include "sync/u_sync_health.h"

#include "core/u_objet_TContext.h"
#include "support/u_exceptions.h"
#include "sync/u_sync_log.h"
#include "sync/u_sync_sessions.h"
#include "sync/u_sync_statements.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <utility>

THealthReport::THealthReport(const TContext &settings, TSessions &sessions, TSyncLog &log)
    : FSettings(settings), FSessions(sessions), FLog(log)
{
}

THealthReport::~THealthReport()
{
    TSessions::CloseSession(FConnection, FQuery);
}

QString THealthReport::CreateTableSql(const QString &table)
{
    // The primary key on poste is what lets Replace overwrite the machine's row; without it each
    // operation would add another.
    return QStringLiteral("create table if not exists %1 (poste varchar(64) not null primary key, "
                          "derniere_synchro datetime null, operation varchar(32) not null, "
                          "debut datetime not null, fin datetime not null, resultat varchar(16) not null, "
                          "erreur text null, fiches_envoyees bigint not null, version varchar(32) not null) "
                          "default character set utf8mb4")
        .arg(table);
}

void THealthReport::Write(const TRow &row)
{
    const QString &table = FSettings.TableEtat;
    if (table.isEmpty() || FOff)
        return;
    // The name is pasted into the SQL text, as a table name cannot be a bound parameter, so
    // anything but a plain identifier is refused. Setting FOff keeps the line below from being
    // logged again at the next operation.
    if (!IsPlainIdentifier(table)) {
        FOff = true;
        FLog.Add(QStringLiteral("TableEtat=%1 dans config.ini n'est pas un nom de table (lettres, chiffres, _ et $) : "
                                "l'état n'est pas écrit dans MySQL")
                     .arg(table));
        return;
    }
    // A newer row takes the place of one still waiting: after three operations without MySQL, only
    // the third is written.
    FPending = row;
    // An operation whose connection failed or was lost told why already: trying once more would only wait
    // as long for the same answer. The row waits for the next session that opens.
    if (FSessions.RemoteGone())
        return;
    WritePending();
}

void THealthReport::WritePending()
{
    if (!FPending || FOff)
        return;
    // The row is dropped only once written; after a failure that may pass, it stays for the next
    // call.
    if (WriteThroughOwnSession(*FPending))
        FPending.reset();
}

bool THealthReport::WriteThroughOwnSession(const TRow &row)
{
    const QString &table = FSettings.TableEtat;
    if (!FSessions.OpenSession(FConnection, FQuery))
        return false; // the operation told already why MySQL cannot be reached
    bool written = false;
    try {
        try {
            Replace(row);
        } catch (const EDatabaseError &error) {
            // Only a missing table is dealt with here, by creating it and replacing once more. Any
            // other error, or a failure of that second try, goes to the outer handler.
            if (!IsNoSuchTable(error))
                throw;
            FQuery->SetSQL(CreateTableSql(table));
            FQuery->ExecSQL();
            Replace(row);
        }
        written = true;
        // A success rearms the failure line, so a later run of failures is told again.
        FFailureTold = false;
    } catch (const std::exception &error) {
        if (IsAccessDenied(error)) {
            FOff = true;
            // When called from WritePending, row refers to the value FPending holds, so it must
            // not be read after this reset.
            FPending.reset();
            FLog.AddFailure(
                QStringLiteral("error TableEtat=%1 : l'état ne peut pas être écrit dans MySQL (%2) ; il ne le "
                               "sera plus jusqu'au prochain démarrage")
                    .arg(table, ErrorMessage(error)));
        } else if (!std::exchange(FFailureTold, true)) {
            // The exchange sets the flag and returns its former value: of several failures in a
            // row, only the first is logged.
            FLog.AddFailure(
                QStringLiteral("error TableEtat=%1 : l'état ne peut pas être écrit dans MySQL (%2) ; il le sera "
                               "dès que le serveur le permettra, à l'une des prochaines opérations")
                    .arg(table, ErrorMessage(error)));
        }
    }
    TSessions::CloseSession(FConnection, FQuery);
    return written;
}

void THealthReport::Replace(const TRow &row)
{
    FQuery->SetSQL(QStringLiteral("replace into %1 (poste, derniere_synchro, operation, debut, fin, resultat, erreur, "
                                  "fiches_envoyees, version) values (:poste, :derniere_synchro, :operation, :debut, "
                                  ":fin, :resultat, :erreur, :fiches_envoyees, :version)")
                       .arg(FSettings.TableEtat));
    FQuery->SetParamText(QStringLiteral("poste"), QSysInfo::machineHostName());
    // The datetime columns keep no fraction and MySQL would round 10:00:00.7 up to 10:00:01, so
    // whole seconds are passed.
    FQuery->SetParamDateTime(QStringLiteral("derniere_synchro"), row.LastComplete.WholeSeconds());
    FQuery->SetParamText(QStringLiteral("operation"), row.Operation);
    FQuery->SetParamDateTime(QStringLiteral("debut"), row.Start.WholeSeconds());
    FQuery->SetParamDateTime(QStringLiteral("fin"), row.End.WholeSeconds());
    FQuery->SetParamText(QStringLiteral("resultat"), row.Outcome);
    if (row.FirstError.isEmpty())
        FQuery->SetParamNull(QStringLiteral("erreur"));
    else
        FQuery->SetParamText(QStringLiteral("erreur"), row.FirstError);
    FQuery->SetParamInteger(QStringLiteral("fiches_envoyees"), row.RowsSent);
    FQuery->SetParamText(QStringLiteral("version"), QCoreApplication::applicationVersion());
    FQuery->ExecSQL();
}
