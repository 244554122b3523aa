#include "sync/u_sync_batch_bounds.h"

#include "core/u_objet_TTableDef.h"
#include "db/u_db_remote.h"
#include "sync/u_sync_row_reader.h"
#include "sync/u_sync_statements.h"

#include <QStringList>
#include <algorithm>

namespace {

// Below the server's limit of parameter places in one statement (65,535).
constexpr int MaxPlaceholders = 60000;
// Kept free below max_allowed_packet by a statement of several rows, for what the estimate may miss.
constexpr qint64 PacketMargin = 1024;
// A row alone is refused only when it surely does not fit.
constexpr qint64 RowPacketMargin = 64;

qint64 StatementTextBytes(const TTableDef &table, int rowCount, const TRemoteServer &server)
{
    return UpsertRowsLines(table, rowCount, server).join(QLatin1Char('\n')).toUtf8().size();
}

} // namespace

TBatchBounds::TBatchBounds(const TTableDef &table)
    : FMaxRows(std::max(1, MaxPlaceholders / int(table.Fields.Count() + 1))),
      FMaxBytes(MaxStatementBytes - RemotePacketOverhead - PacketMargin)
{
}

TBatchBounds::TBatchBounds(const TTableDef &table, const TRemoteServer &server, qint64 maxAllowedPacket)
    : TBatchBounds(table)
{
    FPacketLimit = std::max<qint64>(maxAllowedPacket, 0);
    if (FPacketLimit == 0)
        return;
    // The values of a statement go in the packet that executes it, its text in the one that prepares it.
    const qint64 limit = std::min(FPacketLimit, MaxStatementBytes);
    FMaxBytes = limit - RemotePacketOverhead - PacketMargin;
    const qint64 oneRow = StatementTextBytes(table, 1, server);
    const qint64 perRow = StatementTextBytes(table, 2, server) - oneRow;
    const qint64 textRows = perRow > 0 ? (limit - PacketMargin - (oneRow - perRow)) / perRow : FMaxRows;
    FMaxRows = int(std::max<qint64>(1, std::min<qint64>(FMaxRows, textRows)));
}

bool TBatchBounds::RowTooLarge(qint64 rowBytes) const
{
    return FPacketLimit > 0 && RemotePacketOverhead + rowBytes + RowPacketMargin > FPacketLimit;
}

int TBatchBounds::RoundedRows(int rows)
{
    int shift = 0;
    while ((rows >> shift) >= 8)
        ++shift;
    return (rows >> shift) << shift;
}

qint64 TBatchBounds::RowBytes(const TRowValues &row)
{
    return RowBytes(row.Values.data(), row.Values.size());
}

qint64 TBatchBounds::RowBytes(const TRemoteValue *values, size_t count)
{
    qint64 bytes = 0;
    for (const TRemoteValue *value = values; value != values + count; ++value)
        bytes += RemotePacketBytes(*value);
    return bytes;
}
