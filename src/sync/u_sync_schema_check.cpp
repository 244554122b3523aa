/*
 * Compares the table mappings with the local schema, then with the MySQL schema, and remembers
 * which tables do not fit. Each operation starts with Reset; ReadLocal and ReadRemote collect
 * lines, and Tell logs them after each read. The local schema is kept between the two reads
 * because the remote comparison also uses it.
 */
#include "sync/u_sync_schema_check.h"

#include "core/u_objet_TContext.h"
#include "core/u_objet_TTableDef.h"
#include "db/u_db_remote_schema.h"
#include "support/u_exceptions.h"
#include "sync/u_sync_log.h"
#include "sync/u_sync_mapping_check.h"
#include "sync/u_sync_statements.h"

TSchemaCheck::TSchemaCheck(const TContext &settings, TSyncLog &log) : FSettings(settings), FLog(log) {}

void TSchemaCheck::Reset()
{
    FLocal.reset();
    FMismatched.clear();
    FLines.clear();
    FUnread.clear();
}

QStringList TSchemaCheck::CheckedTables() const
{
    QStringList names;
    for (const TTableDef *table : UsableTables(FSettings))
        names.append(table->TableName);
    return names;
}

void TSchemaCheck::ReadLocal(TLocalDatabase &database, TLocalTransaction &transaction)
{
    const QStringList names = CheckedTables();
    if (names.isEmpty())
        return;
    try {
        FLocal = ReadLocalSchema(database, transaction, names);
    } catch (const std::exception &error) {
        // FLocal stays empty here, so the remote comparison later runs without a local schema.
        FUnread = QStringLiteral("Les correspondances n'ont pas pu être vérifiées dans la base CliniNova : ") +
                  ErrorMessage(error);
        return;
    }
    // Walking the settings' tables, rather than the names, gives the lines in file order.
    for (const TTableDef *table : FSettings.TablesInFileOrder()) {
        if (!names.contains(table->TableName))
            continue;
        const QStringList lines = LocalMismatches(*table, *FLocal);
        for (const QString &line : lines)
            FLines.append({table->TableName, line});
        if (!lines.isEmpty())
            FMismatched.insert(table->TableName);
    }
}

void TSchemaCheck::ReadRemote(TRemoteConnection &connection)
{
    const QStringList names = CheckedTables();
    if (names.isEmpty())
        return;
    TRemoteSchema remote;
    try {
        remote = ReadRemoteSchema(connection, names);
    } catch (const std::exception &error) {
        FUnread = QStringLiteral("Les correspondances n'ont pas pu être vérifiées dans la base MySQL : ") +
                  ErrorMessage(error);
        return;
    }
    for (const TTableDef *table : FSettings.TablesInFileOrder()) {
        // A table that already failed on the local side is not compared again, so its failure is
        // not told a second time for MySQL.
        if (!names.contains(table->TableName) || FMismatched.contains(table->TableName))
            continue;
        const QStringList lines = RemoteMismatches(*table, remote, FLocal ? &*FLocal : nullptr);
        for (const QString &line : lines)
            FLines.append({table->TableName, line});
        if (!lines.isEmpty())
            FMismatched.insert(table->TableName);
    }
}

void TSchemaCheck::Tell()
{
    if (!FUnread.isEmpty())
        FLog.AddFailure(FUnread);
    for (const auto &[table, line] : std::as_const(FLines))
        FLog.AddFailure(line, {}, {TSyncCause::TKind::Mapping, table, 0});
    // Only the texts are dropped, so that the next Tell does not repeat them. FMismatched remains
    // until Reset, and Fits goes on answering false for those tables.
    FUnread.clear();
    FLines.clear();
}
