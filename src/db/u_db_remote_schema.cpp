/*
 * Builds an in-memory picture of some database tables from one information_schema query, then
 * answers lookups on it by name. ReadRemoteSchema quotes the names asked for, and its row callback
 * sorts each answer into one of two hashes, column descriptions or unique-key parts. The tables
 * are assembled from these hashes only once the select has returned, since rows of one table or
 * key may arrive in any order. RemoteColumnKind reduces each type name to a kind along the way.
 */
#include "db/u_db_remote_schema.h"

#include "db/u_db_remote.h"

#include <QHash>
#include <QMap>
#include <algorithm>

namespace {

// More rows than five tables of MySQL's widest can give: a server that answers more is not believed.
constexpr qint64 MostRows = 100000;

QString Text(QByteArrayView value)
{
    return QString::fromUtf8(value);
}

} // namespace

TRemoteColumnKind RemoteColumnKind(const QString &dataType)
{
    static const QHash<QString, TRemoteColumnKind> kinds = {
        {QStringLiteral("tinyint"), TRemoteColumnKind::Integer},
        {QStringLiteral("smallint"), TRemoteColumnKind::Integer},
        {QStringLiteral("mediumint"), TRemoteColumnKind::Integer},
        {QStringLiteral("int"), TRemoteColumnKind::Integer},
        {QStringLiteral("integer"), TRemoteColumnKind::Integer},
        {QStringLiteral("bigint"), TRemoteColumnKind::Integer},
        {QStringLiteral("decimal"), TRemoteColumnKind::Decimal},
        {QStringLiteral("numeric"), TRemoteColumnKind::Decimal},
        {QStringLiteral("float"), TRemoteColumnKind::Float},
        {QStringLiteral("double"), TRemoteColumnKind::Float},
        {QStringLiteral("real"), TRemoteColumnKind::Float},
        {QStringLiteral("char"), TRemoteColumnKind::Text},
        {QStringLiteral("varchar"), TRemoteColumnKind::Text},
        {QStringLiteral("tinytext"), TRemoteColumnKind::Text},
        {QStringLiteral("text"), TRemoteColumnKind::Text},
        {QStringLiteral("mediumtext"), TRemoteColumnKind::Text},
        {QStringLiteral("longtext"), TRemoteColumnKind::Text},
        {QStringLiteral("enum"), TRemoteColumnKind::Text},
        {QStringLiteral("set"), TRemoteColumnKind::Text},
        {QStringLiteral("json"), TRemoteColumnKind::Text},
        {QStringLiteral("binary"), TRemoteColumnKind::Binary},
        {QStringLiteral("varbinary"), TRemoteColumnKind::Binary},
        {QStringLiteral("tinyblob"), TRemoteColumnKind::Binary},
        {QStringLiteral("blob"), TRemoteColumnKind::Binary},
        {QStringLiteral("mediumblob"), TRemoteColumnKind::Binary},
        {QStringLiteral("longblob"), TRemoteColumnKind::Binary},
        {QStringLiteral("date"), TRemoteColumnKind::Date},
        {QStringLiteral("datetime"), TRemoteColumnKind::DateTime},
        {QStringLiteral("timestamp"), TRemoteColumnKind::DateTime},
        {QStringLiteral("time"), TRemoteColumnKind::Time},
    };
    // The keys are in lower case, so the name is lowered first: "VARCHAR" gives Text, while "year"
    // has no entry and gives Other.
    return kinds.value(dataType.toLower(), TRemoteColumnKind::Other);
}

// Returns the first match, or null when there is none. The pointer leads into Columns, so it holds
// only until that list is changed or destroyed.
const TRemoteSchemaColumn *TRemoteSchemaTable::Column(const QString &name) const
{
    const auto found = std::find_if(Columns.cbegin(), Columns.cend(), [&name](const TRemoteSchemaColumn &column) {
        return column.Name.compare(name, Qt::CaseInsensitive) == 0;
    });
    return found == Columns.cend() ? nullptr : &*found;
}

bool TRemoteSchemaTable::HasKeyOn(const QString &column) const
{
    return std::any_of(UniqueKeys.cbegin(), UniqueKeys.cend(), [&column](const QStringList &key) {
        // The size matters: a key on (a, b) allows the rows (1, 1) and (1, 2), so it does not make
        // a unique by itself.
        return key.size() == 1 && key.first().compare(column, Qt::CaseInsensitive) == 0;
    });
}

const TRemoteSchemaTable *TRemoteSchema::Table(const QString &name) const
{
    const auto found = std::find_if(Tables.cbegin(), Tables.cend(), [&name](const TRemoteSchemaTable &table) {
        return table.Name.compare(name, Qt::CaseInsensitive) == 0;
    });
    return found == Tables.cend() ? nullptr : &*found;
}

TRemoteSchema ReadRemoteSchema(TRemoteConnection &connection, const QStringList &tables)
{
    TRemoteSchema schema;
    QStringList names;
    // Each name becomes an SQL text literal with its inner quotes doubled: it's is sent as
    // 'it''s'.
    for (const QString &table : tables)
        // A backslash would mean another thing under NO_BACKSLASH_ESCAPES: such a name is no table's here.
        if (!table.contains(QLatin1Char('\\')))
            names.append(QLatin1Char('\'') + QString(table).replace(QLatin1Char('\''), QStringLiteral("''")) +
                         QLatin1Char('\''));
    // MySQL rejects an empty IN (), so with no usable name the server is not asked and the schema
    // comes back empty.
    if (names.isEmpty())
        return schema;
    const QString in = names.join(QStringLiteral(", "));
    // The columns, then the columns of the unique keys, in one exchange; each part names the schema in its
    // WHERE clause, so that the server reads that database alone.
    const QString sql =
        QStringLiteral("SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE, COLUMN_TYPE, NULL, ORDINAL_POSITION "
                       "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME IN (%1) "
                       "UNION ALL SELECT TABLE_NAME, COLUMN_NAME, NULL, NULL, INDEX_NAME, SEQ_IN_INDEX "
                       "FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND NON_UNIQUE = 0 "
                       "AND TABLE_NAME IN (%1)")
            .arg(in);
    struct TKeyPart
    {
        QString Column;
        int Place = 0;
    };
    // The inner QMap iterates in key order, so a table's unique keys come out sorted by index
    // name.
    QHash<QString, QMap<QString, QList<TKeyPart>>> keys; // by table, then by index
    // Each column is kept with its ordinal position, which is needed for sorting later and then
    // dropped.
    QHash<QString, QList<std::pair<int, TRemoteSchemaColumn>>> columns;
    connection.SelectRows(
        sql,
        [&](const TRemoteConnection::TRow &row) {
            if (row.size() < 6 || row.at(0).isNull() || row.at(1).isNull())
                return;
            // The server may spell a table in another case than the caller. Rows are filed under
            // the caller's spelling, because the hash lookups below are exact: asked for "Users"
            // and told "users", the row goes under "Users".
            const auto asked = std::find_if(tables.cbegin(), tables.cend(), [&](const QString &table) {
                return table.compare(Text(row.at(0)), Qt::CaseInsensitive) == 0;
            });
            if (asked == tables.cend())
                return;
            const int place = Text(row.at(5)).toInt();
            // DATA_TYPE is filled only by the first half of the UNION and INDEX_NAME only by the
            // second, so whichever is not null tells a column row from a key row.
            if (!row.at(2).isNull()) {
                const QString dataType = Text(row.at(2));
                columns[*asked].append({place, {Text(row.at(1)), RemoteColumnKind(dataType), Text(row.at(3))}});
            } else if (!row.at(4).isNull()) {
                keys[*asked][Text(row.at(4))].append({Text(row.at(1)), place});
            }
        },
        MostRows);
    // The result follows the order of the request, and a table that gave no column row is left
    // out.
    for (const QString &name : tables) {
        if (!columns.contains(name))
            continue;
        TRemoteSchemaTable table;
        table.Name = name;
        auto placed = columns.value(name);
        // UNION ALL promises no order, so the positions restore it: columns arriving at places 3,
        // 1, 2 are listed as 1, 2, 3.
        std::stable_sort(placed.begin(), placed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &[place, column] : placed)
            table.Columns.append(column);
        // A table without unique keys gives an empty map here, and its UniqueKeys stays empty.
        // Parts are sorted by their place in the index, as the order within a key is part of its
        // meaning.
        for (auto parts : keys.value(name)) {
            std::stable_sort(parts.begin(), parts.end(),
                             [](const TKeyPart &a, const TKeyPart &b) { return a.Place < b.Place; });
            QStringList key;
            for (const TKeyPart &part : parts)
                key.append(part.Column);
            table.UniqueKeys.append(key);
        }
        schema.Tables.append(table);
    }
    return schema;
}
