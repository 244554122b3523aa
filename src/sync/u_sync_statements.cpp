/*
 * Builds the SQL texts for the local database and for MySQL from a table definition, and decides
 * which definitions may be used at all. The builders paste table and column names in unquoted and
 * check nothing themselves, so a definition has to pass CheckMappings first; UsableTables does
 * that filtering for a whole configuration. The local selects and the MySQL upsert take their
 * columns from the same walk over the mappings, with the edit date last. That shared order lets a
 * row read locally be bound by position, so a change on one side must be made on the other.
 */
#include "sync/u_sync_statements.h"

#include "core/u_objet_TContext.h"
#include "core/u_objet_TTableDef.h"
#include "support/u_exceptions.h"

namespace {

bool IsAsciiLetter(QChar c)
{
    // Plain ranges rather than QChar::isLetter, which also accepts accented and non-Latin letters.
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

QStringList Names(const TTableDef &table, bool local)
{
    QStringList names;
    for (qsizetype i = 0; i < table.Fields.Count(); ++i)
        names.append(local ? table.Fields.Items(i).LocalFieldName : table.Fields.Items(i).MySQLFieldName);
    return names;
}

// "a, b" + ", " + last, or last alone when there is nothing before it.
QString JoinThen(const QStringList &items, const QString &last)
{
    return items.isEmpty() ? last : items.join(QStringLiteral(", ")) + QStringLiteral(", ") + last;
}

void RejectName(const TTableDef &table, const QString &key, const QString &name)
{
    throw EConvertError(QStringLiteral("nom refusé dans config.ini, section %1, clé %2 : \"%3\" "
                                       "(seuls les lettres, les chiffres, _ et $ sont admis)")
                            .arg(table.SectionName, key, name));
}

} // namespace

bool IsPlainIdentifier(const QString &name)
{
    // The empty test comes first because at(0) needs a character.
    if (name.isEmpty() || name.at(0).isDigit())
        return false;
    for (const QChar c : name)
        if (!IsAsciiLetter(c) && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && c != QLatin1Char('_') &&
            c != QLatin1Char('$'))
            return false;
    return true;
}

void CheckMappings(const TTableDef &table)
{
    // Damage is tested before anything else, so a damaged section is told by its own message and
    // not by a name or a count that the damage may have upset.
    if (!table.Damage.isEmpty())
        throw EConvertError(table.Damage);
    if (!IsPlainIdentifier(table.TableName))
        RejectName(table, QStringLiteral("(table)"), table.TableName);
    if (table.Fields.Count() == 0)
        throw EConvertError(QStringLiteral("aucune correspondance de champs dans config.ini, section %1 (FieldCount)")
                                .arg(table.SectionName));
    for (qsizetype i = 0; i < table.Fields.Count(); ++i) {
        const auto &field = table.Fields.Items(i);
        // The keys are numbered from 1 while the list counts from 0: a bad name at index 0 is
        // reported as CN_1 or MySQL_1.
        const QString number = QString::number(i + 1);
        if (!IsPlainIdentifier(field.LocalFieldName))
            RejectName(table, QStringLiteral("CN_") + number, field.LocalFieldName);
        if (!IsPlainIdentifier(field.MySQLFieldName))
            RejectName(table, QStringLiteral("MySQL_") + number, field.MySQLFieldName);
    }
    // Both names of each mapping were found non-empty above, so an empty result here can only mean
    // that no mapping has ID as its local field.
    if (RemoteIdColumn(table).isEmpty())
        throw EConvertError(QStringLiteral("la colonne ID n'a pas de correspondance dans config.ini, section %1")
                                .arg(table.SectionName));
}

QList<const TTableDef *> UsableTables(const TContext &settings)
{
    QList<const TTableDef *> tables;
    for (const TTableDef *table : settings.TablesInFileOrder()) {
        if (!table->CanSynchro)
            continue;
        // A refused table is left out without stopping the others, and its message is dropped
        // here: a caller that wants to tell the reason has to call CheckMappings itself.
        try {
            CheckMappings(*table);
        } catch (const std::exception &) {
            continue;
        }
        tables.append(table);
    }
    return tables;
}

QStringList ChangeScanLines(const TTableDef &table)
{
    // The lower bound is excluded and the upper one included, so with windows laid end to end a
    // row edited exactly on the boundary is taken once, by the earlier window. The where clause
    // must stay alone on the last line, because RowByIdLines replaces that line.
    return {
        QStringLiteral("select ") + JoinThen(Names(table, true), QStringLiteral("DT_EDIT")),
        QStringLiteral("from ") + table.TableName,
        QStringLiteral("where (DT_EDIT>:DT_EDIT_LAST_DATETIME) and (DT_EDIT<=:DT_EDIT_NOW)"),
    };
}

QStringList UpsertRowsLines(const TTableDef &table, int rowCount, const TRemoteServer &server)
{
    // Both tests are needed: MariaDB's version numbers, such as 10.x, would pass the version test
    // alone, though it does not know the alias.
    const bool rowAlias = server.Family == TRemoteServer::TFamily::MySQL && server.AtLeast(8, 0, 19);
    const auto inserted = [rowAlias](const QString &name) {
        return rowAlias ? QStringLiteral("new.") + name : QStringLiteral("VALUES(") + name + QLatin1Char(')');
    };
    const QStringList names = Names(table, false);
    QStringList places;
    QStringList updates;
    for (const QString &name : names) {
        places.append(QStringLiteral("?"));
        updates.append(name + QLatin1Char('=') + inserted(name));
    }
    const QString row = QLatin1Char('(') + JoinThen(places, QStringLiteral("?")) + QLatin1Char(')');
    // With two mappings a row is "(?, ?, ?)", the third place being dt_edit; two rows give "(?, ?,
    // ?), (?, ?, ?)", hence six values to bind. rowCount must be at least 1, since VALUES with
    // nothing after it is not valid SQL.
    QStringList rows(rowCount, row);
    QStringList lines = {
        QStringLiteral("insert into ") + table.TableName + QStringLiteral(" ("),
        JoinThen(names, QStringLiteral("dt_edit")),
        QStringLiteral(") VALUES"),
        rows.join(QStringLiteral(", ")),
    };
    // The alias has to stand between the rows and the ON DUPLICATE KEY clause that refers to it.
    if (rowAlias)
        lines.append(QStringLiteral("AS new"));
    lines << QStringLiteral("ON DUPLICATE KEY UPDATE")
          << JoinThen(updates, QStringLiteral("dt_edit=") + inserted(QStringLiteral("dt_edit")));
    return lines;
}

QString AllRowsSql(const TTableDef &table)
{
    // What is sent and nothing else: a column no mapping names can never stop the upload.
    return QStringLiteral("select ") + JoinThen(Names(table, true), QStringLiteral("DT_EDIT")) +
           QStringLiteral(" from ") + table.TableName + QStringLiteral(" order by ID");
}

QString CountRowsSql(const TTableDef &table)
{
    return QStringLiteral("select count(*) from ") + table.TableName;
}

QString LocalKeysSql(const TTableDef &table)
{
    return QStringLiteral("select ID, DT_EDIT from ") + table.TableName + QStringLiteral(" order by ID");
}

QStringList RowByIdLines(const TTableDef &table)
{
    QStringList lines = ChangeScanLines(table);
    lines.last() = QStringLiteral("where ID=:ID");
    return lines;
}

QString RemoteIdColumn(const TTableDef &table)
{
    // The local name is compared without regard to case, so "id" counts as the ID; the first match
    // wins, and an empty string means there is none.
    for (qsizetype i = 0; i < table.Fields.Count(); ++i)
        if (table.Fields.Items(i).LocalFieldName.compare(QStringLiteral("ID"), Qt::CaseInsensitive) == 0)
            return table.Fields.Items(i).MySQLFieldName;
    return QString();
}

QString RemoteKeysSql(const TTableDef &table, std::optional<qint64> after, int limit)
{
    const QString id = RemoteIdColumn(table);
    QString sql = QStringLiteral("select ") + id + QStringLiteral(", dt_edit from ") + table.TableName;
    // Pages by key and not by offset: after 500 with a limit of 100 asks for "> 500 ... limit
    // 100", so the last ID of one page is the next call's `after` and is not read twice. Without
    // `after` there is no lower bound, so zero or negative IDs are read too.
    if (after)
        sql += QStringLiteral(" where ") + id + QStringLiteral(" > ") + QString::number(*after);
    return sql + QStringLiteral(" order by ") + id + QStringLiteral(" limit ") + QString::number(limit);
}

QString DeleteRowsSql(const TTableDef &table, const std::vector<qint64> &ids)
{
    // IDs 3 and 7 give "in (3,7)". The list must hold at least one ID, because MySQL does not
    // accept an empty "in ()".
    QString list;
    for (const qint64 id : ids) {
        if (!list.isEmpty())
            list += QLatin1Char(',');
        list += QString::number(id);
    }
    return QStringLiteral("delete from ") + table.TableName + QStringLiteral(" where ") + RemoteIdColumn(table) +
           QStringLiteral(" in (") + list + QLatin1Char(')');
}
