/*
 * Turns the current row of a local query into values for MySQL. The constructor finds the index of
 * each mapped column once; Read then walks those indexes in mapping order and adds DT_EDIT last. A
 * lookup that fails does not stop the constructor: its message is kept and raised by each later
 * Read, so the trouble shows up row by row.
 */
#include "sync/u_sync_row_reader.h"

#include "core/u_objet_TTableDef.h"
#include "db/u_db_local.h"
#include "support/u_exceptions.h"

TRowReader::TRowReader(const TTableDef &table, const TLocalQuery &source) : FSource(source)
{
    try {
        // ID is looked up first, so IdText can still name the row when a later column turns out to
        // be missing.
        FIdIndex = source.FieldIndex(QStringLiteral("ID"));
        FDtEditIndex = source.FieldIndex(QStringLiteral("DT_EDIT"));
        FColumns.reserve(size_t(table.Fields.Count()));
        for (qsizetype i = 0; i < table.Fields.Count(); ++i) {
            const TSynchroField &mapping = table.Fields.Items(i);
            // A type code outside sftText to sftDateTime gets index -1 without any lookup, so its
            // column name is not checked here.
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
    if (!FMissingColumn.isEmpty())
        throw EDatabaseError(FMissingColumn);
    TRowValues row;
    row.Id = FSource.Field(FIdIndex).AsInteger();
    // The extra place is for the time stamp added after the mapped columns.
    row.Values.reserve(FColumns.size() + 1);
    for (const TColumn &column : FColumns) {
        if (column.Index < 0) {
            row.Values.emplace_back(); // an unknown type code sends NULL
            continue;
        }
        const TLocalField field = FSource.Field(column.Index);
        switch (column.FieldType) {
        case sftText:
            row.Values.emplace_back(field.AsString().toUtf8());
            break;
        case sftInteger:
            row.Values.emplace_back(qint64(field.AsInteger()));
            break;
        case sftFlag:
            // A character flag counts as set only for exactly "T".
            row.Values.emplace_back(field.IsCharacter() ? qint64(field.AsString() == QLatin1String("T"))
                                                        : qint64(field.AsInteger()));
            break;
        case sftFloat:
            row.Values.emplace_back(field.AsFloat());
            break;
        default: // sftDateTime
            if (field.IsNull())
                row.Values.emplace_back();
            else
                row.Values.emplace_back(field.AsDateTime());
            break;
        }
    }
    // A row without a time stamp is sent without one rather than with a made-up date.
    const TLocalField edited = FSource.Field(FDtEditIndex);
    if (edited.IsNull())
        row.Values.emplace_back();
    else
        row.Values.emplace_back(edited.AsDateTime());
    return row;
}

QString TRowReader::IdText() const
{
    // Used while a failed row is being reported, so an unreadable ID must give some text rather
    // than a second error.
    try {
        return QString::number(FSource.Field(FIdIndex).AsInteger());
    } catch (const std::exception &) {
        return QStringLiteral("?");
    }
}
