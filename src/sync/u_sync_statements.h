#pragma once

#include "db/u_db_remote_server.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class TContext;
class TTableDef;

// The SQL texts the engine sends, built from a table definition. Names from config.ini go into the
// text as they are, so CheckMappings must have accepted the definition first; every value travels as
// a parameter: a ":name" one, or a "?" place of the rows' upsert, whose values go by position.

// Raises EConvertError, with a message that says what to mend in config.ini, when the mappings of the
// table cannot be used safely: its section damaged (TTableDef::Damage), no mapping at all, the local ID not
// mapped, or a table or column name that is not a plain identifier (letters, digits, "_" and "$", not
// starting with a digit).
void CheckMappings(const TTableDef &table);
// The synchronised tables of the settings whose mappings CheckMappings accepts, in the order of config.ini.
QList<const TTableDef *> UsableTables(const TContext &settings);
bool IsPlainIdentifier(const QString &name);

// The local select of the rows changed in the window (DT_EDIT_LAST_DATETIME, DT_EDIT_NOW].
QStringList ChangeScanLines(const TTableDef &table);
// The remote insert of rowCount rows that updates the rows already there, one line per part: the
// columns of the mappings in file order then dt_edit, a "?" place for each value of each row in that
// order, row after row, and each column updated from the row being inserted, so that each value travels
// once. The
// server names that row: MySQL from 8.0.19 through an alias of the inserted rows ("AS new", then
// new.column), since it deprecates VALUES() from 8.0.20 on and warns at every statement; MariaDB, which
// knows no such alias, and older MySQL through VALUES(column).
QStringList UpsertRowsLines(const TTableDef &table, int rowCount, const TRemoteServer &server);
// The local statement of the full upload: every row, in ID order, with the columns of the change scan
// (the mapped ones, the ID among them, and DT_EDIT).
QString AllRowsSql(const TTableDef &table);
// The count of a table's rows: in the local database, the rows that statement passes; in MySQL, the rows
// a verification may delete a share of.
QString CountRowsSql(const TTableDef &table);

// Verification by key. The local (ID, DT_EDIT) pairs in ID order; the local row of one ID (:ID), with the
// columns of the change scan.
QString LocalKeysSql(const TTableDef &table);
QStringList RowByIdLines(const TTableDef &table);
// The MySQL column that the local ID maps to.
QString RemoteIdColumn(const TTableDef &table);
// The remote (ID column, dt_edit) pairs in ID order: the first `limit`, or the first `limit` after
// the ID `after`.
QString RemoteKeysSql(const TTableDef &table, std::optional<qint64> after, int limit);
// The remote delete of the rows with these IDs.
QString DeleteRowsSql(const TTableDef &table, const std::vector<qint64> &ids);
