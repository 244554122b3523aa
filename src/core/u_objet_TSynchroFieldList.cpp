#include "u_objet_TSynchroFieldList.h"

#include "u_objet_TIniMem.h"

qsizetype TSynchroFieldList::Add(std::unique_ptr<TSynchroField> field)
{
    FItems.push_back(std::move(field));
    return Count() - 1;
}

void TSynchroFieldList::LoadFromIni(TIniMem &store, const QString &section)
{
    Clear();
    const qint32 count = store.ReadInteger(section, QStringLiteral("FieldCount"), 0);
    for (qint32 n = 1; n <= count; ++n) {
        auto field = std::make_unique<TSynchroField>();
        const QString number = QString::number(n);
        field->MySQLFieldName = store.ReadString(section, QStringLiteral("MySQL_") + number, QString());
        field->LocalFieldName = store.ReadString(section, QStringLiteral("CN_") + number, QString());
        field->FieldType = store.ReadInteger(section, QStringLiteral("Type_") + number, 0);
        Add(std::move(field));
    }
}

void TSynchroFieldList::SaveToIni(TIniMem &store, const QString &section) const
{
    Q_UNUSED(store);
    Q_UNUSED(section);
}
