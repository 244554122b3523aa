/*
 * Pages through a remote table by key: the last ID taken bounds the next select, so no offset or
 * open result is kept between ranges. A caller loops on Has, Current and Next; Has alone reads,
 * and Current is valid only after it returned true.
 */
#include "sync/u_sync_remote_keys.h"

#include "core/u_objet_TTableDef.h"
#include "support/u_exceptions.h"
#include "sync/u_sync_statements.h"

TRemoteKeys::TRemoteKeys(TRemoteConnection &session, const TTableDef &table)
    : TRemoteKeys([&session](const QString &sql, const TRemoteConnection::TOnRow &onRow,
                             qint64 maxRows) { session.SelectRows(sql, onRow, maxRows); },
                  table)
{
}

TRemoteKeys::TRemoteKeys(TSelect select, const TTableDef &table, int keysPerRead)
    : FSelect(std::move(select)), FTable(table), FKeysPerRead(keysPerRead)
{
}

bool TRemoteKeys::Has(const std::function<void()> &beforeRead)
{
    if (FAt < FKeys.size())
        return true;
    if (FEnded)
        return false;
    beforeRead();
    FKeys.clear();
    FAt = 0;
    const auto take = [this](const TRemoteConnection::TRow &row) {
        bool isNumber = false;
        // A row without exactly two columns leaves isNumber false, so it is refused like a
        // non-numeric ID.
        const qint64 id = row.size() == 2 ? row[0].toLongLong(&isNumber) : 0;
        // Anything else would have the merge take rows that exist for rows that do not.
        if (!isNumber || (FLast && id <= *FLast))
            throw EDatabaseError(QStringLiteral("la colonne %1 de la table MySQL %2 ne donne pas des ID entiers "
                                                "croissants : vérification impossible")
                                     .arg(RemoteIdColumn(FTable), FTable.TableName));
        TRemoteKey key;
        key.Id = id;
        key.Null = row[1].isNull();
        if (!key.Null)
            key.Edited = TryParseSqlDateTime(row[1]);
        FKeys.push_back(key);
        // Kept when FKeys is cleared, so the increasing order is checked across ranges too.
        FLast = id;
    };
    // An answer longer than the range asked for fails the table before it fills memory.
    FSelect(RemoteKeysSql(FTable, FLast, FKeysPerRead), take, FKeysPerRead);
    // A short range ends the table: 45000 rows at 20000 a read take three selects, and 40000 also
    // take three, the last one empty.
    FEnded = FKeys.size() < size_t(FKeysPerRead);
    return FAt < FKeys.size();
}
