/*
 * Remembers the stamp each row was last sent with, in one hash for each table, while FCount keeps
 * the total over all tables for the limit.
 */
#include "sync/u_sync_recent_rows.h"

bool TRecentRows::Holds(const QString &table, qint32 id, const TDateTime &edited) const
{
    const auto rows = FTables.constFind(table);
    if (rows == FTables.constEnd())
        return false;
    const auto row = rows->constFind(id);
    // A row edited since has another stamp, so it is not held and is sent again.
    return row != rows->constEnd() && row.value() == edited.Ticks();
}

void TRecentRows::Remember(const QString &table, qint32 id, const TDateTime &edited)
{
    QHash<qint32, qint64> &rows = FTables[table];
    const auto row = rows.find(id);
    // A known row takes its new stamp even when the memory is full, as the count does not grow.
    if (row != rows.end()) {
        row.value() = edited.Ticks();
        return;
    }
    if (FCount >= MaxRows)
        return;
    rows.insert(id, edited.Ticks());
    ++FCount;
}

void TRecentRows::ForgetUpTo(const TDateTime &bound)
{
    for (QHash<qint32, qint64> &rows : FTables) {
        for (auto row = rows.begin(); row != rows.end();) {
            if (row.value() <= bound.Ticks()) {
                // erase returns the next row, so only the other branch advances.
                row = rows.erase(row);
                --FCount;
            } else {
                ++row;
            }
        }
    }
}
