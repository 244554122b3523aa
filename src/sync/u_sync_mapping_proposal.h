#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

struct TLocalSchemaTable;

// The mappings a table's section would get from its local columns, for a section that has none: each
// column under its name in small letters, with the type code its type calls for:
// - text (CHAR, VARCHAR, text BLOB) → 1; a CHAR(1) that holds T or F and nothing else but blanks → 3;
// - integers of 32 bits at most → 2 (what type 2 reads); wider ones, fixed and floating point → 4, a double,
//   exact to 15 digits (the text of a number would be, but a NULL sent as an empty text is no number);
// - dates and time stamps → 5; a time of day → 1 (hh:nn:ss); BOOLEAN → 3.
// DT_EDIT is left out (the program adds it itself). A column the program cannot send as it is (a binary
// BLOB, an array), or whose name a statement cannot hold unquoted on either side, is listed all the same,
// not proposed, with the reason.
struct TProposedMapping
{
    QString LocalFieldName;
    QString MySQLFieldName;
    qint32 FieldType = 0;
    // The local type, for the user to see: "VARCHAR(60)".
    QString LocalType;
    // Why the column is not proposed; empty when it is.
    QString NotProposed;
    // The local ID, which every section needs: it cannot be left out.
    bool Required = false;
};

// The select that tells which CHAR(1) columns of the table hold flags: for each column of flagCandidates,
// two values, whether it holds a T or an F, and whether it holds anything else than T, F, blanks and NULL.
// The letters are read by their bytes, whatever the column's character set and collation. Empty when the table has no
// such column. The table's and the columns' names must be plain identifiers.
QString FlagColumnsSql(const TLocalSchemaTable &table, const QStringList &flagCandidates);
// The CHAR(1) columns of the table that may hold flags, in the order of the table.
QStringList FlagCandidates(const TLocalSchemaTable &table);

// flagColumns: those of the candidates that hold T or F and nothing else.
QList<TProposedMapping> ProposeMappings(const TLocalSchemaTable &table, const QSet<QString> &flagColumns);
