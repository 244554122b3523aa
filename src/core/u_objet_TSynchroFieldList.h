#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <vector>

class TIniMem;

// Type codes of a field mapping: how the local value is read and how it is sent to MySQL.
enum TSynchroFieldType : qint32
{
    sftText = 1,     // text, sent as text
    sftInteger = 2,  // 32-bit integer
    sftFlag = 3,     // character column: 1 for exactly "T", else 0; number column: its integer value
    sftFloat = 4,    // floating-point number
    sftDateTime = 5, // date and time, or NULL
    // any other code: nothing is read and MySQL receives NULL
};

// One mapping of a local column onto a MySQL column. The MySQL name is also the name of the statement
// parameter that carries the value.
class TSynchroField
{
public:
    QString MySQLFieldName;
    QString LocalFieldName;
    qint32 FieldType = 0;
};

// The mappings of one table, in the order of their numbers in config.ini. Owns its items.
class TSynchroFieldList
{
public:
    TSynchroFieldList() = default;
    virtual ~TSynchroFieldList() = default;
    TSynchroFieldList(const TSynchroFieldList &) = delete;
    TSynchroFieldList &operator=(const TSynchroFieldList &) = delete;

    qsizetype Add(std::unique_ptr<TSynchroField> field);
    void Clear() { FItems.clear(); }
    qsizetype Count() const { return qsizetype(FItems.size()); }
    TSynchroField &Items(qsizetype index) { return *FItems.at(size_t(index)); }
    const TSynchroField &Items(qsizetype index) const { return *FItems.at(size_t(index)); }

    // No real table has more columns than this (MySQL's own limit).
    static constexpr qint32 MaxFieldCount = 4096;

    // Reads "FieldCount", then "MySQL_" n, "CN_" n and "Type_" n for n from 1 to that count. A count
    // above MaxFieldCount is no real table's: the mappings then stop at the highest number the section
    // holds (MaxFieldCount at most), and the count as stored is returned so that the caller can say so.
    std::optional<qint32> LoadFromIni(TIniMem &store, const QString &section);
    // Writes nothing: the mappings are edited in config.ini by hand and kept as they are.
    void SaveToIni(TIniMem &store, const QString &section) const;
    // Writes these mappings as "FieldCount", then "MySQL_" n, "CN_" n and "Type_" n: what a user confirmed
    // (TContext::SaveMappings), never a save of the settings.
    static void WriteMappingsToIni(TIniMem &store, const QString &section, const std::vector<TSynchroField> &fields);

private:
    std::vector<std::unique_ptr<TSynchroField>> FItems;
};
