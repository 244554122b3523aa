/*
 * Derives the mappings of a table from its local columns, in two steps with a query between them.
 * FlagCandidates picks the one-character text columns and FlagColumnsSql builds a single select
 * with two values for each; the caller runs it and hands the names that proved to be flags to
 * ProposeMappings. The value pairs follow the order of the candidates, so the result must be read
 * with the same list that built the statement.
 */
#include "sync/u_sync_mapping_proposal.h"

#include "core/u_objet_TSynchroFieldList.h"
#include "db/u_db_local_schema.h"
#include "sync/u_sync_mysql_reserved_words.h"
#include "sync/u_sync_statements.h"

namespace {

using L = TLocalColumnKind;

bool IsFlagCandidate(const TLocalSchemaColumn &column)
{
    return column.Kind == L::Text && column.Length == 1;
}

// The type code of a column, or the reason it has none.
std::pair<qint32, QString> TypeOf(const TLocalSchemaColumn &column, bool flag)
{
    switch (column.Kind) {
    case L::Text:
        return {flag ? sftFlag : sftText, {}};
    case L::TextBlob:
    case L::Time:
        return {sftText, {}};
    case L::Integer:
        return {column.Bits <= 32 ? sftInteger : sftFloat, {}};
    case L::Fixed:
    case L::Float:
        return {sftFloat, {}};
    case L::Date:
    case L::Timestamp:
        return {sftDateTime, {}};
    case L::Boolean:
        return {sftFlag, {}};
    case L::BinaryBlob:
        return {0, QStringLiteral("BLOB binaire : le programme n'envoie que du texte, des nombres et des dates")};
    case L::Unreadable:
        break;
    }
    return {0, QStringLiteral("type %1, que ce programme ne sait pas lire").arg(column.TypeName)};
}

} // namespace

QStringList FlagCandidates(const TLocalSchemaTable &table)
{
    QStringList names;
    // Unquoted names are folded to capitals by the local SQL, so a name with small letters could
    // not be found by the statement.
    for (const TLocalSchemaColumn &column : table.Columns)
        if (IsFlagCandidate(column) && IsPlainIdentifier(column.Name) && column.Name == column.Name.toUpper())
            names.append(column.Name);
    return names;
}

QString FlagColumnsSql(const TLocalSchemaTable &table, const QStringList &flagCandidates)
{
    if (flagCandidates.isEmpty() || !IsPlainIdentifier(table.Name))
        return {};
    QStringList parts;
    for (const QString &name : flagCandidates) {
        // One unusable name voids the whole statement: leaving out its pair alone would shift the
        // values of the candidates after it.
        if (!IsPlainIdentifier(name))
            return {};
        // The first byte, whatever the character set: 84 and 70 are T and F, 32 and 0 a blank and an empty text;
        // a letter of several bytes starts with none of them.
        const QString code = QStringLiteral("ascii_val(cast(%1 as varchar(4) character set octets))").arg(name);
        parts.append(QStringLiteral("max(case when %1 in (84, 70) then 1 else 0 end)").arg(code));
        // The null test comes first because a NULL code would otherwise fall to the else branch
        // and count as a foreign letter. Values T, F and blank give the pair 1, 0; T and N give 1,
        // 1; blanks alone give 0, 0.
        parts.append(
            QStringLiteral("max(case when %1 is null or %2 in (84, 70, 32, 0) then 0 else 1 end)").arg(name, code));
    }
    return QStringLiteral("select %1 from %2").arg(parts.join(QStringLiteral(", ")), table.Name);
}

QList<TProposedMapping> ProposeMappings(const TLocalSchemaTable &table, const QSet<QString> &flagColumns)
{
    QList<TProposedMapping> proposal;
    for (const TLocalSchemaColumn &column : table.Columns) {
        if (column.Name == QStringLiteral("DT_EDIT"))
            continue;
        TProposedMapping mapping;
        mapping.LocalFieldName = column.Name;
        mapping.MySQLFieldName = column.Name.toLower();
        mapping.LocalType = column.TypeName;
        mapping.Required = column.Name == QStringLiteral("ID");
        const auto [type, notProposed] = TypeOf(column, flagColumns.contains(column.Name));
        mapping.FieldType = type;
        mapping.NotProposed = notProposed;
        // A fault in the name replaces the reason that the type may have given, so one reason is
        // kept, the name's first.
        if (!IsPlainIdentifier(column.Name) || column.Name != column.Name.toUpper())
            mapping.NotProposed = QStringLiteral("son nom ne s'écrit pas sans guillemets dans une requête");
        else if (IsMySQLReservedWord(mapping.MySQLFieldName))
            mapping.NotProposed = QStringLiteral("« %1 » est un mot réservé de MySQL").arg(mapping.MySQLFieldName);
        // A column left out for its name had a valid code from TypeOf; it is cleared so that no
        // refused column carries one.
        if (!mapping.NotProposed.isEmpty())
            mapping.FieldType = 0;
        proposal.append(mapping);
    }
    return proposal;
}
