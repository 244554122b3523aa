/*
 * Turns the current row of a local query into the list of values sent to MySQL. The constructor
 * resolves column positions once; Read and ReadInto then convert one row by those positions, and
 * the caller moves the query from row to row. A failed lookup is stored rather than raised, and
 * comes out at each read.
 */
#include "sync/u_sync_row_reader.h"

#include "core/u_objet_TTableDef.h"
#include "db/u_db_local.h"
#include "support/u_exceptions.h"

TRowReader::TRowReader(const TTableDef &table, const TLocalQuery &source) : FSource(source)
{
    try {
        // Looked up first, so that IdText can still name the row when a later column is the
        // missing one.
        FIdIndex = source.FieldIndex(QStringLiteral("ID"));
        FDtEditIndex = source.FieldIndex(QStringLiteral("DT_EDIT"));
        FColumns.reserve(size_t(table.Fields.Count()));
        for (qsizetype i = 0; i < table.Fields.Count(); ++i) {
            const TSynchroField &mapping = table.Fields.Items(i);
            // A type code outside this range gets index -1 and keeps its place, so the values stay
            // aligned with the mappings.
            const bool read = mapping.FieldType >= sftText && mapping.FieldType <= sftDateTime;
            FColumns.push_back({read ? source.FieldIndex(mapping.LocalFieldName) : -1, mapping.FieldType});
        }
    } catch (const std::exception &error) {
        // Each row then fails with this message, as it would have read the column itself.
        FMissingColumn = ErrorMessage(error);
    }
}

TRowValues TRowReader::Read() const
{
    TRowValues row;
    row.Id = ReadInto(row.Values);
    return row;
}

// Appends one value per mapping plus the time stamp: with 3 mappings, two rows read into the same
// vector make 8 values.
qint32 TRowReader::ReadInto(std::vector<TRemoteValue> &values) const
{
    if (!FMissingColumn.isEmpty())
        throw EDatabaseError(FMissingColumn);
    const size_t first = values.size();
    try {
        const qint32 id = FSource.Field(FIdIndex).AsInteger();
        for (const TColumn &column : FColumns) {
            if (column.Index < 0) {
                values.emplace_back(); // an unknown type code sends NULL
                continue;
            }
            const TLocalField field = FSource.Field(column.Index);
            switch (column.FieldType) {
            case sftText:
                values.emplace_back(field.AsUtf8());
                break;
            case sftInteger:
                values.emplace_back(qint64(field.AsInteger()));
                break;
            // A character "T" gives 1, while "t" or "F" gives 0; other columns pass their integer
            // unchanged.
            case sftFlag:
                // A character flag counts as set only for exactly "T".
                values.emplace_back(field.IsCharacter() ? qint64(field.AsString() == QLatin1String("T"))
                                                        : qint64(field.AsInteger()));
                break;
            case sftFloat:
                values.emplace_back(field.AsFloat());
                break;
            default: // sftDateTime
                if (field.IsNull())
                    values.emplace_back();
                else
                    values.emplace_back(field.AsDateTime());
                break;
            }
        }
        // A row without a time stamp is sent without one rather than with a made-up date.
        const TLocalField edited = FSource.Field(FDtEditIndex);
        if (edited.IsNull())
            values.emplace_back();
        else
            values.emplace_back(edited.AsDateTime());
        return id;
    } catch (...) {
        // Drops the values of the half-read row only; rows appended earlier stay whole.
        values.resize(first);
        throw;
    }
}

// Does not raise a standard exception, since it serves while another failure is being reported.
QString TRowReader::IdText() const
{
    try {
        return QString::number(FSource.Field(FIdIndex).AsInteger());
    } catch (const std::exception &) {
        return QStringLiteral("?");
    }
}
