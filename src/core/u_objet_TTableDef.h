#pragma once

#include "core/u_objet_TSynchroFieldList.h"

#include <QString>
#include <optional>

class TIniMem;

// One of the five synchronised tables: whether it takes part, and its field mappings. The table has
// the same name in the local database and in MySQL.
class TTableDef
{
public:
    TTableDef() = default;
    virtual ~TTableDef() = default;
    TTableDef(const TTableDef &) = delete;
    TTableDef &operator=(const TTableDef &) = delete;

    // The "FieldCount" as stored when it was cut (TSynchroFieldList::LoadFromIni).
    std::optional<qint32> LoadFromIni(TIniMem &store);
    // Writes "CanSynchro" only.
    void SaveToIni(TIniMem &store) const;

    // The full upload's list of IDs already sent (TResumeFile): "ID_deja_fait_" + table + ".tmp", in the
    // program folder.
    QString GetResumeFileName() const;

    QString SectionName;
    // Why the section read from config.ini cannot be taken for whole (it is missing, or the file stops in the
    // middle of one of its lines), for the table's failure lines; empty when it can. Such a table is neither
    // sent nor switched off: it fails, and the rows it holds back wait for config.ini to be mended.
    QString Damage;
    TSynchroFieldList Fields;
    bool CanSynchro = false;
    QString TableName;
};
