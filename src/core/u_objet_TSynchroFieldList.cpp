/*
 * Keeps a table's field mappings in memory and moves them between an INI section and objects.
 * Loading and writing share the same numbered keys, counted from 1 while the list counts from 0.
 */
#include "core/u_objet_TSynchroFieldList.h"

#include "support/u_objet_TIniMem.h"

#include <QStringList>

qsizetype TSynchroFieldList::Add(std::unique_ptr<TSynchroField> field)
{
    FItems.push_back(std::move(field));
    return Count() - 1;
}

namespace {

// Loading and writing pick these by position, so the order must stay: MySQL name, local name,
// type.
const QString MappingKeys[] = {QStringLiteral("MySQL_"), QStringLiteral("CN_"), QStringLiteral("Type_")};

// The highest n for which the section holds a key "MySQL_" n, "CN_" n or "Type_" n that a read of
// mapping n finds (n in decimal without leading zeros), up to MaxFieldCount; 0 when it holds none.
qint32 HighestMappingNumber(TIniMem &store, const QString &section)
{
    QStringList keys;
    store.ReadSection(section, keys);
    qint32 highest = 0;
    for (const QString &key : keys)
        for (const QString &prefix : MappingKeys) {
            if (!key.startsWith(prefix, Qt::CaseInsensitive))
                continue;
            const QString digits = key.sliced(prefix.size());
            bool ok = false;
            // Four digits are enough for 4096, and longer runs are dropped before conversion. "12"
            // is accepted; "012" converts to 12 but fails the comparison with its own decimal
            // form.
            const qint32 number = digits.size() <= 4 ? digits.toInt(&ok, 10) : 0;
            if (ok && number >= 1 && number <= TSynchroFieldList::MaxFieldCount && QString::number(number) == digits)
                highest = qMax(highest, number);
        }
    return highest;
}

} // namespace

std::optional<qint32> TSynchroFieldList::LoadFromIni(TIniMem &store, const QString &section)
{
    Clear();
    const qint32 stored = store.ReadInteger(section, QStringLiteral("FieldCount"), 0);
    // With FieldCount 5000 and CN_7 as the highest numbered key, 7 mappings are read and 5000 is
    // returned. A zero or negative count reads none.
    const qint32 count = stored > MaxFieldCount ? HighestMappingNumber(store, section) : stored;
    for (qint32 n = 1; n <= count; ++n) {
        auto field = std::make_unique<TSynchroField>();
        const QString number = QString::number(n);
        // A number missing from the section still adds an item, with empty names and type 0, so
        // mapping n always stands at index n - 1.
        field->MySQLFieldName = store.ReadString(section, MappingKeys[0] + number, QString());
        field->LocalFieldName = store.ReadString(section, MappingKeys[1] + number, QString());
        field->FieldType = store.ReadInteger(section, MappingKeys[2] + number, 0);
        Add(std::move(field));
    }
    if (stored > MaxFieldCount)
        return stored;
    return std::nullopt;
}

void TSynchroFieldList::SaveToIni(TIniMem &store, const QString &section) const
{
    Q_UNUSED(store);
    Q_UNUSED(section);
}

void TSynchroFieldList::WriteMappingsToIni(TIniMem &store, const QString &section,
                                           const std::vector<TSynchroField> &fields)
{
    // Only keys up to the new count are written. Higher-numbered ones are not touched here, and a
    // load passes over them while FieldCount is within the limit.
    store.WriteInteger(section, QStringLiteral("FieldCount"), qint32(fields.size()));
    for (size_t i = 0; i < fields.size(); ++i) {
        const QString number = QString::number(i + 1);
        store.WriteString(section, MappingKeys[0] + number, fields[i].MySQLFieldName);
        store.WriteString(section, MappingKeys[1] + number, fields[i].LocalFieldName);
        store.WriteInteger(section, MappingKeys[2] + number, fields[i].FieldType);
    }
}
