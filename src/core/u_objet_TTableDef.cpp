/*
 * Loads and saves one table's settings in the section named by SectionName, which must be set
 * beforehand, and leaves the mappings to Fields.
 */
#include "core/u_objet_TTableDef.h"

#include "support/u_objet_TIniMem.h"

std::optional<qint32> TTableDef::LoadFromIni(TIniMem &store)
{
    CanSynchro = store.ReadBool(SectionName, QStringLiteral("CanSynchro"), false);
    return Fields.LoadFromIni(store, SectionName);
}

void TTableDef::SaveToIni(TIniMem &store) const
{
    store.WriteBool(SectionName, QStringLiteral("CanSynchro"), CanSynchro);
    Fields.SaveToIni(store, SectionName);
}

QString TTableDef::GetResumeFileName() const
{
    return QStringLiteral("ID_deja_fait_") + TableName + QStringLiteral(".tmp");
}
