#pragma once

#include "db/u_db_remote.h"
#include "support/u_datetime.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <vector>

class TTableDef;

// One remote row's key and stamp.
struct TRemoteKey
{
    qint64 Id = 0;
    bool Null = false;               // dt_edit is NULL
    std::optional<TDateTime> Edited; // none for NULL and for a text that is no date-time
};

// The (ID, dt_edit) pairs of a MySQL table in ID order, read range after range of keys: each range is a
// short select of its own on the session the rows are written through, taken whole, and at most one range
// is held. A result streamed over the whole table would hold the session (and, on MyISAM, the table's read
// lock) until its end, so that nothing could be written meanwhile. Raises EDatabaseError when a select
// fails, when it brings more keys than the range asks for, and when the IDs are not increasing integers
// (the merge of a verification counts on them). Not thread-safe.
class TRemoteKeys
{
public:
    static constexpr int KeysPerRead = 20000;
    // How a range is read: the select, its rows handed one by one, at most maxRows of them
    // (TRemoteConnection::SelectRows).
    using TSelect = std::function<void(const QString &sql, const TRemoteConnection::TOnRow &onRow, qint64 maxRows)>;

    // The table's mappings must have passed CheckMappings. Both must outlive the reader.
    TRemoteKeys(TRemoteConnection &session, const TTableDef &table);
    // The same through select, keysPerRead keys a range.
    TRemoteKeys(TSelect select, const TTableDef &table, int keysPerRead = KeysPerRead);

    // Reads the next range, after calling beforeRead, when the current one is spent; false at the end of
    // the table.
    bool Has(const std::function<void()> &beforeRead);
    const TRemoteKey &Current() const { return FKeys[FAt]; }
    void Next() { ++FAt; }

private:
    TSelect FSelect;
    const TTableDef &FTable;
    int FKeysPerRead;
    std::vector<TRemoteKey> FKeys;
    size_t FAt = 0;
    std::optional<qint64> FLast;
    bool FEnded = false;
};
