#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TLocalDatabase;
class TLocalTransaction;

// What the system tables of the local database (RDB$RELATION_FIELDS and RDB$FIELDS) say of the columns of
// some of its tables: read once, in one select, so that the mappings can be checked and proposed before a
// row is read.

// The kinds of column, as the fields read them.
enum class TLocalColumnKind
{
    Text,       // CHAR, VARCHAR
    Integer,    // SMALLINT, INTEGER, BIGINT, INT128, and NUMERIC or DECIMAL without a fraction
    Fixed,      // NUMERIC or DECIMAL with a fraction
    Float,      // FLOAT, DOUBLE PRECISION, DECFLOAT (read as a double)
    Date,       // DATE
    Time,       // TIME, with or without a zone
    Timestamp,  // TIMESTAMP, with or without a zone
    Boolean,    // BOOLEAN
    TextBlob,   // BLOB SUB_TYPE TEXT
    BinaryBlob, // any other BLOB
    Unreadable, // an array, or a type no field reads
};

struct TLocalSchemaColumn
{
    // As the system tables hold it: in capitals for a name declared without quotes.
    QString Name;
    TLocalColumnKind Kind = TLocalColumnKind::Unreadable;
    // CHAR and VARCHAR: the declared length in characters, and whether it varies.
    int Length = 0;
    bool Varying = false;
    // Numbers: the bits of an integer (16, 32, 64, 128), the digits in all (0 when the system tables do
    // not say, as for a plain INTEGER) and after the point.
    int Bits = 0;
    int Precision = 0;
    int Scale = 0;
    // The type as declared, for the lines that name it: "VARCHAR(60)", "NUMERIC(15, 2)", "TIMESTAMP".
    QString TypeName;
};

struct TLocalSchemaTable
{
    // The name as asked for.
    QString Name;
    // In the order of the table.
    QList<TLocalSchemaColumn> Columns;

    // The column a name given without quotes stands for (in any case, as Firebird takes it); none when the
    // table has no such column.
    const TLocalSchemaColumn *Column(const QString &name) const;
};

class TLocalSchema
{
public:
    // The tables found; a table asked for that the database does not hold is not among them.
    QList<TLocalSchemaTable> Tables;

    // The table a name given without quotes stands for; none when the database does not hold it.
    const TLocalSchemaTable *Table(const QString &name) const;
};

// The columns of these tables (names as they would be written without quotes in a statement), in one
// select on the open transaction. Raises EDatabaseError as any select does.
TLocalSchema ReadLocalSchema(TLocalDatabase &database, TLocalTransaction &transaction, const QStringList &tables);
