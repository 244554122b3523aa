#include "sync/u_sync_remote_tables.h"

#include "core/u_objet_TTableDef.h"
#include "db/u_db_local_schema.h"
#include "db/u_db_remote_schema.h"
#include "sync/u_sync_statements.h"

#include <algorithm>
#include <vector>

namespace {

using L = TLocalColumnKind;

// What MySQL allows the columns of a row in all, with room for its own bookkeeping (lengths, NULL flags).
constexpr int RowBytes = 65535 - 535;
// utf8mb4: up to four bytes a character.
constexpr int BytesPerCharacter = 4;
constexpr int CharMost = 255;
constexpr int TextMostCharacters = 65535 / BytesPerCharacter;
// At most what a column of another type takes in a row: a DECIMAL of 38 digits, a TEXT's pointer.
constexpr int OtherBytes = 17;

// The TEXT type that holds this many characters.
QString TextType(int characters)
{
    return characters <= TextMostCharacters ? QStringLiteral("TEXT") : QStringLiteral("MEDIUMTEXT");
}

QString IntegerType(int bits)
{
    switch (bits) {
    case 16:
        return QStringLiteral("SMALLINT");
    case 32:
        return QStringLiteral("INT");
    case 64:
        return QStringLiteral("BIGINT");
    default:
        return QStringLiteral("DECIMAL(38,0)");
    }
}

QString DecimalType(const TLocalSchemaColumn &local)
{
    const int digits = local.Precision > 0 ? local.Precision : (local.Bits > 64 ? 38 : 18);
    return QStringLiteral("DECIMAL(%1,%2)").arg(digits).arg(local.Scale);
}

// The text a local column gives, as the program writes it.
QString TextOf(const TLocalSchemaColumn &local)
{
    switch (local.Kind) {
    case L::Text:
        if (!local.Varying && local.Length <= CharMost)
            return QStringLiteral("CHAR(%1)").arg(qMax(1, local.Length));
        return QStringLiteral("VARCHAR(%1)").arg(qMax(1, local.Length));
    case L::Integer:
        return IntegerType(local.Bits);
    case L::Fixed:
        return DecimalType(local);
    case L::Float:
        return QStringLiteral("DOUBLE");
    case L::Date:
        return QStringLiteral("VARCHAR(10)"); // dd/mm/yyyy
    case L::Time:
        return QStringLiteral("VARCHAR(8)"); // hh:nn:ss
    case L::Timestamp:
        return QStringLiteral("VARCHAR(19)"); // dd/mm/yyyy hh:nn:ss
    case L::Boolean:
        return QStringLiteral("VARCHAR(5)"); // True, False
    case L::TextBlob:
    case L::BinaryBlob:
    case L::Unreadable:
        break;
    }
    return QStringLiteral("LONGTEXT");
}

// A column of a table to create, and the bytes it takes in a row.
struct TColumn
{
    QString Name;
    QString Type;
    int Characters = 0; // of a CHAR or VARCHAR, which may give way to a TEXT type
    bool NotNull = false;

    int Bytes() const { return Characters > 0 ? Characters * BytesPerCharacter + 2 : OtherBytes; }
    QString Sql() const
    {
        return Name + QLatin1Char(' ') + Type + (NotNull ? QStringLiteral(" NOT NULL") : QStringLiteral(" NULL"));
    }
};

TColumn ColumnOf(const TSynchroField &mapping, const TLocalSchemaColumn &local, bool key)
{
    TColumn column{mapping.MySQLFieldName, RemoteColumnType(mapping, local), 0, key};
    if (column.Type.startsWith(QStringLiteral("CHAR(")) || column.Type.startsWith(QStringLiteral("VARCHAR(")))
        column.Characters = column.Type.section(QLatin1Char('('), 1).chopped(1).toInt();
    return column;
}

} // namespace

QString RemoteColumnType(const TSynchroField &mapping, const TLocalSchemaColumn &local)
{
    switch (mapping.FieldType) {
    case sftInteger:
        return local.Kind == L::Integer && local.Bits == 16 ? QStringLiteral("SMALLINT") : QStringLiteral("INT");
    case sftFlag:
        if (local.Kind == L::Text || local.Kind == L::Boolean)
            return QStringLiteral("TINYINT");
        return local.Kind == L::Integer && local.Bits == 16 ? QStringLiteral("SMALLINT") : QStringLiteral("INT");
    case sftFloat:
        if (local.Kind == L::Integer)
            return IntegerType(local.Bits);
        return local.Kind == L::Fixed ? DecimalType(local) : QStringLiteral("DOUBLE");
    case sftDateTime:
        // Firebird keeps a tenth of a millisecond.
        return local.Kind == L::Date ? QStringLiteral("DATE") : QStringLiteral("DATETIME(4)");
    default:
        // A text, and what a code the program does not know leaves NULL.
        return TextOf(local);
    }
}

QString CreateTableSql(const TTableDef &table, const TLocalSchemaTable &local)
{
    const QString id = RemoteIdColumn(table);
    std::vector<TColumn> columns;
    for (qsizetype i = 0; i < table.Fields.Count(); ++i) {
        const TSynchroField &mapping = table.Fields.Items(i);
        const TLocalSchemaColumn *from = local.Column(mapping.LocalFieldName);
        if (from)
            columns.push_back(ColumnOf(mapping, *from, mapping.MySQLFieldName == id));
    }
    // The widest texts give way to TEXT types until the row fits.
    const auto total = [&columns] {
        int bytes = OtherBytes; // dt_edit
        for (const TColumn &column : columns)
            bytes += column.Bytes();
        return bytes;
    };
    while (total() > RowBytes) {
        const auto widest = std::max_element(columns.begin(), columns.end(), [](const TColumn &a, const TColumn &b) {
            return a.Characters < b.Characters;
        });
        if (widest == columns.end() || widest->Characters == 0 || widest->NotNull)
            break;
        widest->Type = TextType(widest->Characters);
        widest->Characters = 0;
    }
    QStringList parts;
    for (const TColumn &column : columns)
        parts.append(column.Sql());
    parts.append(QStringLiteral("dt_edit DATETIME NULL"));
    parts.append(QStringLiteral("PRIMARY KEY (%1)").arg(id));
    return QStringLiteral("CREATE TABLE %1 (%2) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4")
        .arg(table.TableName, parts.join(QStringLiteral(", ")));
}

QStringList MissingRemoteColumns(const TTableDef &table, const TRemoteSchemaTable &remote)
{
    QStringList missing;
    for (qsizetype i = 0; i < table.Fields.Count(); ++i) {
        const QString &name = table.Fields.Items(i).MySQLFieldName;
        if (!remote.Column(name) && !missing.contains(name, Qt::CaseInsensitive))
            missing.append(name);
    }
    if (!remote.Column(QStringLiteral("dt_edit")) && !missing.contains(QStringLiteral("dt_edit"), Qt::CaseInsensitive))
        missing.append(QStringLiteral("dt_edit"));
    return missing;
}

QString AddColumnsSql(const TTableDef &table, const TLocalSchemaTable &local, const QStringList &columns)
{
    QStringList parts;
    for (const QString &name : columns) {
        if (name.compare(QStringLiteral("dt_edit"), Qt::CaseInsensitive) == 0) {
            parts.append(QStringLiteral("ADD COLUMN dt_edit DATETIME NULL"));
            continue;
        }
        for (qsizetype i = 0; i < table.Fields.Count(); ++i) {
            const TSynchroField &mapping = table.Fields.Items(i);
            const TLocalSchemaColumn *from = local.Column(mapping.LocalFieldName);
            if (mapping.MySQLFieldName == name && from) {
                parts.append(QStringLiteral("ADD COLUMN %1 %2 NULL").arg(name, RemoteColumnType(mapping, *from)));
                break;
            }
        }
    }
    if (parts.isEmpty())
        return {};
    return QStringLiteral("ALTER TABLE %1 %2").arg(table.TableName, parts.join(QStringLiteral(", ")));
}
