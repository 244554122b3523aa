#pragma once

#include <QString>
#include <QStringList>

class TSynchroField;
class TTableDef;
struct TLocalSchemaColumn;
struct TLocalSchemaTable;
struct TRemoteSchemaTable;

// The statements that create a remote table from a table's mappings and the local columns' types, and that
// add to an existing one the columns it lacks. Names go into the text as they are: the mappings must have
// passed CheckMappings, and the local ones LocalMismatches.
//
// A created table is InnoDB in utf8mb4, with its primary key on the column the local ID feeds and dt_edit
// DATETIME. Each column takes what its mapping sends without losing any of it: a text its length (CHAR for a
// CHAR, VARCHAR, or a TEXT type when the row would outgrow what MySQL allows a row), a number its width and
// digits, a time stamp the four digits of a second that Firebird keeps.

// The MySQL type of the column a mapping feeds from this local column: "VARCHAR(60)", "DECIMAL(15,2)".
QString RemoteColumnType(const TSynchroField &mapping, const TLocalSchemaColumn &local);

QString CreateTableSql(const TTableDef &table, const TLocalSchemaTable &local);

// The columns the table lacks in MySQL: the mapped ones in their order, then dt_edit.
QStringList MissingRemoteColumns(const TTableDef &table, const TRemoteSchemaTable &remote);
// One ALTER TABLE that adds them, after the table's last column, each NULL.
QString AddColumnsSql(const TTableDef &table, const TLocalSchemaTable &local, const QStringList &columns);
