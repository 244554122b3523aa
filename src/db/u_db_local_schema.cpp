/*
 * Reads the columns of the tables asked for from Firebird's system tables and turns each into a
 * typed description. ReadLocalSchema sends one query for all the tables, uses its sort order to
 * gather the rows table by table, and has Describe translate the numeric codes of each row. Table
 * and Column then search that result and return null when nothing matches. The pointers they give
 * lead into the schema's own lists, so they last only while the schema exists unchanged.
 */
#include "db/u_db_local_schema.h"

#include "db/u_db_local.h"

#include <algorithm>

namespace {

// RDB$FIELDS.RDB$FIELD_TYPE, as Firebird codes it.
enum TFbFieldType
{
    FbSmallint = 7,
    FbInteger = 8,
    FbFloat = 10,
    FbDFloat = 11,
    FbDate = 12,
    FbTime = 13,
    FbChar = 14,
    FbBigint = 16,
    FbBoolean = 23,
    FbDecFloat16 = 24,
    FbDecFloat34 = 25,
    FbInt128 = 26,
    FbDouble = 27,
    FbTimeTz = 28,
    FbTimestampTz = 29,
    FbTimestamp = 35,
    FbVarchar = 37,
    FbCString = 40,
    FbBlob = 261,
};

// A text literal of the statement: the names asked for are the program's own, doubled quotes keep any
// other text a literal all the same.
QString Literal(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// Expects the scale already made positive. An integer type with sub-type 2, precision 9 and scale
// 2 gives DECIMAL(9, 2); with sub-type 0 and scale 0 it keeps its plain name. A scale without a
// sub-type is shown as NUMERIC.
QString NumericName(int subType, int precision, int scale, const QString &plain)
{
    if (subType == 0 && scale == 0)
        return plain;
    const QString name = subType == 2 ? QStringLiteral("DECIMAL") : QStringLiteral("NUMERIC");
    return QStringLiteral("%1(%2, %3)").arg(name).arg(precision).arg(scale);
}

TLocalSchemaColumn Describe(const QString &name, int type, int subType, int length, int precision, int scale,
                            int dimensions)
{
    TLocalSchemaColumn column;
    column.Name = name;
    // Firebird stores the number of decimals as a negative exponent: -2, for hundredths, becomes 2
    // here.
    column.Scale = -scale;
    column.Precision = precision;
    // For an array the type code describes the elements, not the column, so it must not reach the
    // switch below. Kind keeps its default.
    if (dimensions > 0) {
        column.TypeName = QStringLiteral("ARRAY");
        return column;
    }
    const auto integer = [&](int bits, const QString &plain) {
        // The test is on the stored scale, negative when there are decimals. A NUMERIC(9, 0)
        // therefore counts as an integer, though its type name still says NUMERIC.
        column.Kind = scale < 0 ? TLocalColumnKind::Fixed : TLocalColumnKind::Integer;
        column.Bits = bits;
        column.TypeName = NumericName(subType, precision, -scale, plain);
    };
    switch (type) {
    case FbSmallint:
        integer(16, QStringLiteral("SMALLINT"));
        break;
    case FbInteger:
        integer(32, QStringLiteral("INTEGER"));
        break;
    case FbBigint:
        integer(64, QStringLiteral("BIGINT"));
        break;
    case FbInt128:
        integer(128, QStringLiteral("INT128"));
        break;
    case FbFloat:
        column.Kind = TLocalColumnKind::Float;
        column.TypeName = QStringLiteral("FLOAT");
        break;
    case FbDFloat:
    case FbDouble:
        column.Kind = TLocalColumnKind::Float;
        column.TypeName = QStringLiteral("DOUBLE PRECISION");
        break;
    case FbDecFloat16:
    case FbDecFloat34:
        column.Kind = TLocalColumnKind::Float;
        column.TypeName = type == FbDecFloat16 ? QStringLiteral("DECFLOAT(16)") : QStringLiteral("DECFLOAT(34)");
        break;
    case FbDate:
        column.Kind = TLocalColumnKind::Date;
        column.TypeName = QStringLiteral("DATE");
        break;
    case FbTime:
    case FbTimeTz:
        column.Kind = TLocalColumnKind::Time;
        column.TypeName = type == FbTime ? QStringLiteral("TIME") : QStringLiteral("TIME WITH TIME ZONE");
        break;
    case FbTimestamp:
    case FbTimestampTz:
        column.Kind = TLocalColumnKind::Timestamp;
        column.TypeName =
            type == FbTimestamp ? QStringLiteral("TIMESTAMP") : QStringLiteral("TIMESTAMP WITH TIME ZONE");
        break;
    case FbChar:
    case FbVarchar:
    case FbCString:
        column.Kind = TLocalColumnKind::Text;
        // Only CHAR has a fixed length; a CSTRING is described as a VARCHAR.
        column.Varying = type != FbChar;
        column.Length = length;
        column.TypeName = QStringLiteral("%1(%2)")
                              .arg(column.Varying ? QStringLiteral("VARCHAR") : QStringLiteral("CHAR"))
                              .arg(length);
        break;
    case FbBoolean:
        column.Kind = TLocalColumnKind::Boolean;
        column.TypeName = QStringLiteral("BOOLEAN");
        break;
    case FbBlob:
        // Sub-type 1 is text. Each other number, 0 included, is treated as binary and shown in the
        // type name.
        column.Kind = subType == 1 ? TLocalColumnKind::TextBlob : TLocalColumnKind::BinaryBlob;
        column.TypeName =
            subType == 1 ? QStringLiteral("BLOB SUB_TYPE TEXT") : QStringLiteral("BLOB SUB_TYPE %1").arg(subType);
        break;
    default:
        // A code not listed above raises nothing: the column stays in the schema with its default
        // kind, and its name carries the code for whoever reads it.
        column.TypeName = QStringLiteral("inconnu (code %1)").arg(type);
        break;
    }
    return column;
}

} // namespace

const TLocalSchemaColumn *TLocalSchemaTable::Column(const QString &name) const
{
    // Firebird stores names written without quotes in upper case, and the comparison is exact. So
    // the name asked for may be in either case, but a column stored with lower-case letters is not
    // matched.
    const QString stored = name.toUpper();
    const auto found = std::find_if(Columns.cbegin(), Columns.cend(),
                                    [&stored](const TLocalSchemaColumn &column) { return column.Name == stored; });
    return found == Columns.cend() ? nullptr : &*found;
}

const TLocalSchemaTable *TLocalSchema::Table(const QString &name) const
{
    // Table names are kept as the caller of ReadLocalSchema spelled them, not in upper case, so
    // both sides have to be compared without regard to case.
    const auto found = std::find_if(Tables.cbegin(), Tables.cend(), [&name](const TLocalSchemaTable &table) {
        return table.Name.compare(name, Qt::CaseInsensitive) == 0;
    });
    return found == Tables.cend() ? nullptr : &*found;
}

TLocalSchema ReadLocalSchema(TLocalDatabase &database, TLocalTransaction &transaction, const QStringList &tables)
{
    TLocalSchema schema;
    // An empty list would produce "in ()", which is not valid SQL.
    if (tables.isEmpty())
        return schema;
    QStringList names;
    // The system tables are compared exactly, hence the upper case: patient is sent as 'PATIENT'.
    for (const QString &table : tables)
        names.append(Literal(table.toUpper()));
    TLocalQuery query(database, transaction);
    // The length of a character column in characters; the bytes for the few where the system tables keep
    // no such count.
    query.SetSQL(
        QStringLiteral("select trim(rf.RDB$RELATION_NAME), trim(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, "
                       "f.RDB$FIELD_SUB_TYPE, coalesce(f.RDB$CHARACTER_LENGTH, f.RDB$FIELD_LENGTH), "
                       "f.RDB$FIELD_PRECISION, f.RDB$FIELD_SCALE, f.RDB$DIMENSIONS "
                       "from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                       "where rf.RDB$RELATION_NAME in (%1) "
                       "order by rf.RDB$RELATION_NAME, rf.RDB$FIELD_POSITION")
            .arg(names.join(QStringLiteral(", "))));
    for (query.Open(); !query.Eof(); query.Next()) {
        const QString relation = query.Field(0).AsString();
        // Goes back from the stored name to the caller's spelling: PATIENT finds the entry
        // patient, and the table is recorded under that. If the list holds both spellings, the
        // first is used.
        const auto asked = std::find_if(tables.cbegin(), tables.cend(),
                                        [&relation](const QString &table) { return table.toUpper() == relation; });
        if (asked == tables.cend())
            continue;
        // A new table starts when the name changes, which works only because the query sorts by
        // relation. A table the database does not have brings no rows, so it gets no entry and
        // Table returns null for it.
        if (schema.Tables.isEmpty() || schema.Tables.last().Name != *asked)
            schema.Tables.append({*asked, {}});
        // Fields are taken by their place in the select list, so a change to that list must be
        // matched here. The field position in the sort keeps the columns in table order.
        schema.Tables.last().Columns.append(Describe(query.Field(1).AsString(), query.Field(2).AsInteger(),
                                                     query.Field(3).AsInteger(), query.Field(4).AsInteger(),
                                                     query.Field(5).AsInteger(), query.Field(6).AsInteger(),
                                                     query.Field(7).AsInteger()));
    }
    query.Close();
    return schema;
}
