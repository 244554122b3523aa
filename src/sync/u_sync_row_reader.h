#pragma once

#include "db/u_db_remote.h"

#include <QString>
#include <QtGlobal>
#include <vector>

class TLocalQuery;
class TTableDef;

// The values of one local row, converted for MySQL by the type codes of the table's mappings: one per
// mapping in file order, then the time stamp for dt_edit.
struct TRowValues
{
    qint32 Id = 0;
    std::vector<TRemoteValue> Values;
};

// Reads the current row of an open local query as the table's mappings say. The columns are looked up
// once, when the reader is made, so that each row costs only its conversions.
class TRowReader
{
public:
    TRowReader(const TTableDef &table, const TLocalQuery &source);

    // Raises EConvertError when a value does not fit its conversion (it is never sent altered), and
    // EDatabaseError for every row when a mapped column, DT_EDIT or ID is missing from the result.
    TRowValues Read() const;
    // The same, the values appended to values (nothing appended when it raises); returns the row's ID.
    qint32 ReadInto(std::vector<TRemoteValue> &values) const;
    // The row's ID in decimal, or "?" when it cannot be read: for the line that reports a failed row.
    QString IdText() const;

private:
    struct TColumn
    {
        int Index;
        qint32 FieldType;
    };
    const TLocalQuery &FSource;
    std::vector<TColumn> FColumns;
    int FIdIndex = -1;
    int FDtEditIndex = -1;
    QString FMissingColumn; // the error met while looking the columns up
};
