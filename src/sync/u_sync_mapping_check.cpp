/*
 * Holds the field mappings of one table against the schemas read from the local and the remote
 * database, and returns a line for each mismatch found. Both public functions walk the mappings in
 * order, look the column up by name and, when it exists, hand its kind and the mapping's type code
 * to a conversion test, which returns either an empty string or the words that complete the line.
 * A missing table ends the work at once with a single line. After the loop come the requirements
 * that go beyond single mappings: the time stamp column and, on the remote side, the key. No state
 * is kept between calls.
 */
#include "sync/u_sync_mapping_check.h"

#include "core/u_objet_TTableDef.h"
#include "db/u_db_local_schema.h"
#include "db/u_db_remote_schema.h"
#include "sync/u_sync_statements.h"

namespace {

using L = TLocalColumnKind;
using R = TRemoteColumnKind;

bool IsLocalDateOrTime(L kind)
{
    return kind == L::Date || kind == L::Time || kind == L::Timestamp;
}

bool IsLocalNumber(L kind)
{
    return kind == L::Integer || kind == L::Fixed || kind == L::Float;
}

bool IsRemoteNumber(R kind)
{
    return kind == R::Integer || kind == R::Decimal || kind == R::Float;
}

bool IsRemoteDateOrTime(R kind)
{
    return kind == R::Date || kind == R::DateTime || kind == R::Time;
}

// "CN_3", "Type_3": the key of mapping index in its section.
QString Key(const QString &prefix, qsizetype index)
{
    // Mappings are counted from 0 in the list but from 1 in the settings: index 2 with the prefix
    // MySQL_ gives MySQL_3.
    return prefix + QString::number(index + 1);
}

// Why the local column cannot give what the mapping's type reads from it, after its name; empty when it can.
QString LocalConversionFault(const TLocalSchemaColumn &column, qint32 type, const QString &typeKey)
{
    // Tested before the type code, since a column of unknown type can give nothing, not even text.
    if (column.Kind == L::Unreadable)
        return QStringLiteral(" est de type %1, que ce programme ne sait pas lire").arg(column.TypeName);
    QString reading;
    // A DATE mapped as sftInteger is refused as a whole number, an INTEGER mapped as sftDateTime
    // as a date. Pairs not listed here leave reading empty and pass.
    if ((type == sftInteger || type == sftFlag) && IsLocalDateOrTime(column.Kind))
        reading = QStringLiteral("un nombre entier");
    else if (type == sftDateTime && (IsLocalNumber(column.Kind) || column.Kind == L::Boolean))
        reading = QStringLiteral("une date");
    if (reading.isEmpty())
        return {};
    // The text starts with a comma because the caller puts it right after the column's name and
    // key. The first arg fills %1 to %3 with strings in one go, the second fills %4 with the
    // number, as in "(Type_3=2)".
    return QStringLiteral(", de type %1, ne peut pas être lue comme %2 (%3=%4)")
        .arg(column.TypeName, reading, typeKey)
        .arg(type);
}

// What the remote column cannot take of what the mapping sends; empty when it can. local: the column the
// value comes from, when it is known.
QString RemoteConversionFault(const TRemoteSchemaColumn &column, qint32 type, const TLocalSchemaColumn *local)
{
    switch (type) {
    case sftText:
        // The text of a number is a number; a date travels in the program's French form, which MySQL does not
        // read, and a time as hh:nn:ss, which a TIME column does.
        if (IsRemoteNumber(column.Kind) && local && !IsLocalNumber(local->Kind))
            return QStringLiteral("ne prend pas du texte");
        // DATE and DATETIME refuse text whatever the source. TIME, like the numbers above, refuses
        // it only when the source is known and of another kind: VARCHAR into TIME is a mismatch, a
        // local TIME into TIME is not, and with local null both pass.
        if ((column.Kind == R::Date || column.Kind == R::DateTime) ||
            (column.Kind == R::Time && local && local->Kind != L::Time))
            return QStringLiteral("ne prend pas du texte");
        return {};
    case sftInteger:
    case sftFlag:
    case sftFloat:
        // A flag is held to the same rule as a number. Kinds other than date and time pass, text
        // columns among them.
        if (IsRemoteDateOrTime(column.Kind))
            return QStringLiteral("ne prend pas un nombre");
        return {};
    case sftDateTime:
        if (IsRemoteNumber(column.Kind))
            return QStringLiteral("ne prend pas une date");
        return {};
    default:
        return {}; // nothing is sent but NULL
    }
}

} // namespace

QStringList LocalMismatches(const TTableDef &table, const TLocalSchema &local)
{
    const QString &name = table.TableName;
    const TLocalSchemaTable *found = local.Table(name);
    if (!found)
        return {QStringLiteral("%1 : la table %1 n'existe pas dans la base CliniNova").arg(name)};
    QStringList lines;
    for (qsizetype i = 0; i < table.Fields.Count(); ++i) {
        const TSynchroField &field = table.Fields.Items(i);
        const TLocalSchemaColumn *column = found->Column(field.LocalFieldName);
        if (!column) {
            lines.append(QStringLiteral("%1 : la colonne %2 (%3) n'existe pas dans la table CliniNova %1")
                             .arg(name, field.LocalFieldName, Key(QStringLiteral("CN_"), i)));
            // The conversion test needs the column itself, so a missing one gives this line alone.
            continue;
        }
        // The same index makes the CN_ and the Type_ key, so that the line names both settings the
        // user may have to correct.
        const QString fault = LocalConversionFault(*column, field.FieldType, Key(QStringLiteral("Type_"), i));
        if (!fault.isEmpty())
            lines.append(QStringLiteral("%1 : la colonne CliniNova %2 (%3)%4")
                             .arg(name, column->Name, Key(QStringLiteral("CN_"), i), fault));
    }
    if (!found->Column(QStringLiteral("DT_EDIT")))
        lines.append(QStringLiteral("%1 : la colonne DT_EDIT, où le programme lit la date de modification de chaque "
                                    "fiche, n'existe pas dans la table CliniNova %1")
                         .arg(name));
    return lines;
}

QStringList RemoteMismatches(const TTableDef &table, const TRemoteSchema &remote, const TLocalSchema *local)
{
    const QString &name = table.TableName;
    const TRemoteSchemaTable *found = remote.Table(name);
    if (!found)
        return {QStringLiteral("%1 : la table MySQL %1 n'existe pas").arg(name)};
    // Null either when no local schema was given or when it lacks this table; the remote side is
    // then judged without knowing the source.
    const TLocalSchemaTable *localTable = local ? local->Table(name) : nullptr;
    QStringList lines;
    for (qsizetype i = 0; i < table.Fields.Count(); ++i) {
        const TSynchroField &field = table.Fields.Items(i);
        const TRemoteSchemaColumn *column = found->Column(field.MySQLFieldName);
        if (!column) {
            lines.append(QStringLiteral("%1 : la colonne MySQL %2 (%3) n'existe pas dans la table MySQL %1")
                             .arg(name, field.MySQLFieldName, Key(QStringLiteral("MySQL_"), i)));
            continue;
        }
        // A missing local column is not told here, since LocalMismatches does that; it only leaves
        // the source unknown.
        const TLocalSchemaColumn *from = localTable ? localTable->Column(field.LocalFieldName) : nullptr;
        const QString fault = RemoteConversionFault(*column, field.FieldType, from);
        if (fault.isEmpty())
            continue;
        const QString source =
            from ? QStringLiteral(", de la colonne CliniNova %1 de type %2").arg(from->Name, from->TypeName)
                 : QString();
        // The first arg fills %1 to %6, the next two the type code and the source. With no known
        // source %8 becomes empty, and the parenthesis closes right after the code.
        lines.append(QStringLiteral("%1 : la colonne MySQL %2 (%3), de type %4, %5 (%6=%7%8)")
                         .arg(name, column->Name, Key(QStringLiteral("MySQL_"), i), column->ColumnType, fault,
                              Key(QStringLiteral("Type_"), i))
                         .arg(field.FieldType)
                         .arg(source));
    }
    // Looked up apart from the loop because the program fills this column itself. Its kind matters
    // too: a DATE column would lose the time of day.
    const TRemoteSchemaColumn *stamp = found->Column(QStringLiteral("dt_edit"));
    if (!stamp)
        lines.append(
            QStringLiteral("%1 : la colonne MySQL dt_edit, qui reçoit la date de modification de chaque fiche, "
                           "n'existe pas dans la table MySQL %1")
                .arg(name));
    else if (stamp->Kind != R::DateTime)
        lines.append(QStringLiteral("%1 : la colonne MySQL dt_edit est de type %2 : elle doit tenir une date et une "
                                    "heure (DATETIME)")
                         .arg(name, stamp->ColumnType));
    const QString id = RemoteIdColumn(table);
    // The key is looked for only when the column exists, so that an absent column is not also told
    // as one without a key.
    if (found->Column(id) && !found->HasKeyOn(id))
        lines.append(QStringLiteral("%1 : la table MySQL %1 n'a ni clé primaire ni clé unique sur la seule colonne %2, "
                                    "que remplit ID : une fiche envoyée de nouveau y serait ajoutée une seconde fois "
                                    "au lieu d'être mise à jour")
                         .arg(name, id));
    return lines;
}
