#pragma once

#include "db/u_db_local_schema.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class TContext;
class TLocalDatabase;
class TLocalTransaction;
class TRemoteConnection;
class TSyncLog;

// The mappings of the synchronised tables held against both databases as an operation opens its sessions:
// one select of the local system tables once the local session is connected, one of information_schema once
// the remote session opens. Each mismatch is one failure line that names the table, the column and what is
// wrong (LocalMismatches, RemoteMismatches); a table with one is not sent, and the others go on.
//
// Each side is read before the line that tells its session open, and told after it, so that whoever acts on
// that line finds the session as it opened. A schema that cannot be read checks nothing: its line says why,
// and the operation's own statements then meet the fault as before.
//
// A table whose mappings fail CheckMappings is left to the operation, which tells it as before.
class TSchemaCheck
{
public:
    // The settings and the log must outlive the check.
    TSchemaCheck(const TContext &settings, TSyncLog &log);

    // A new operation: nothing is known of either side.
    void Reset();
    void ReadLocal(TLocalDatabase &database, TLocalTransaction &transaction);
    void ReadRemote(TRemoteConnection &connection);
    // The mismatches found by the last read, each once; a table with one fails.
    void Tell();
    // False once a side showed that the table's mappings do not fit it.
    bool Fits(const QString &table) const { return !FMismatched.contains(table); }

private:
    QStringList CheckedTables() const;

    const TContext &FSettings;
    TSyncLog &FLog;
    std::optional<TLocalSchema> FLocal;
    QSet<QString> FMismatched;
    // What the last read found, to be told.
    QList<std::pair<QString, QString>> FLines; // table, line
    QString FUnread;
};
