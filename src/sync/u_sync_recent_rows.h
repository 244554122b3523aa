#pragma once

#include "support/u_datetime.h"

#include <QHash>
#include <QString>
#include <QtGlobal>

// The rows that the cycles of this run sent and that the look-back of a later cycle will read again: by
// table, ID and DT_EDIT, so that a row read again with the stamp it was sent with is neither sent nor
// logged a second time. The memory is bounded: past MaxRows a row is not remembered, and is then only
// sent again, which the upsert makes harmless; so is every row after a restart.
//
// Threading: user-interface thread only.
class TRecentRows
{
public:
    static constexpr qsizetype MaxRows = 100000;

    bool Holds(const QString &table, qint32 id, const TDateTime &edited) const;
    void Remember(const QString &table, qint32 id, const TDateTime &edited);
    // Forgets the rows stamped at or before the bound: no later window reads them again.
    void ForgetUpTo(const TDateTime &bound);
    qsizetype Count() const { return FCount; }

private:
    QHash<QString, QHash<qint32, qint64>> FTables; // DT_EDIT ticks by ID, by table
    qsizetype FCount = 0;
};
