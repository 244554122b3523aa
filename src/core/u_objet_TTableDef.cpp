#include "core/u_objet_TTableDef.h"

#include "support/u_common.h"
#include "support/u_objet_TIniMem.h"

#include <QFileInfo>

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

qint64 TTableDef::LoadDoneIDs(const QString &appFolder)
{
    if (!CanSynchro)
        return 0;
    DoneIDs.Clear();
    const QString fileName = appFolder + GetResumeFileName();
    if (!QFileInfo::exists(fileName))
        return 0;
    return LoadIntegerListFromFile(DoneIDs, fileName);
}
