#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TRemoteConnection;

// What information_schema says of some tables of the session's database: their columns with their types,
// and their unique keys (the primary key among them). Read once, in one select, so that the mappings can
// be checked before a row is sent.

// The kinds of column, by what they take.
enum class TRemoteColumnKind
{
    Integer,  // TINYINT to BIGINT
    Decimal,  // DECIMAL, NUMERIC
    Float,    // FLOAT, DOUBLE
    Text,     // CHAR, VARCHAR, the TEXT types, ENUM, SET, JSON
    Binary,   // BINARY, VARBINARY, the BLOB types
    Date,     // DATE
    DateTime, // DATETIME, TIMESTAMP
    Time,     // TIME
    Other,    // YEAR, BIT, the spatial types, ...
};

struct TRemoteSchemaColumn
{
    QString Name;
    TRemoteColumnKind Kind = TRemoteColumnKind::Other;
    // As the server writes it, for the lines that name it: "int(11)", "varchar(60)", "datetime".
    QString ColumnType;
};

struct TRemoteSchemaTable
{
    QString Name;
    QList<TRemoteSchemaColumn> Columns;
    // The columns of each unique key, the primary key among them, in their order in the key.
    QList<QStringList> UniqueKeys;

    // Column names match without regard to case, as MySQL takes them.
    const TRemoteSchemaColumn *Column(const QString &name) const;
    // Whether a unique key holds this column and no other: rows with the same value are then one row.
    bool HasKeyOn(const QString &column) const;
};

class TRemoteSchema
{
public:
    // The tables found; a table asked for that the database does not hold is not among them.
    QList<TRemoteSchemaTable> Tables;

    const TRemoteSchemaTable *Table(const QString &name) const;
};

// The columns and unique keys of these tables of the session's database, in one select. Raises
// EDatabaseError as any select does.
TRemoteSchema ReadRemoteSchema(TRemoteConnection &connection, const QStringList &tables);

// The kind of a column of this DATA_TYPE ("int", "varchar", ...).
TRemoteColumnKind RemoteColumnKind(const QString &dataType);
