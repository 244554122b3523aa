#pragma once

#include "db/u_db_remote.h"

#include <QtGlobal>

struct TRemoteServer;
class TTableDef;
struct TRowValues;

// How much one statement of the batch of a table carries at most: rows, within the server's limit of
// parameter places and, on a session that told its max_allowed_packet, within that packet for the
// statement's text; bytes of values, within that packet or MaxStatementBytes, whichever is less.
class TBatchBounds
{
public:
    // The values of a statement of several rows stay below this many bytes, even where max_allowed_packet
    // is larger. Measured on a full upload of 300,000 rows, statements of 512 KiB to 4 MiB take the same
    // time on loopback and through a 20 ms link (within the test machine's noise), statements of 256 KiB
    // a fifth longer through the link; above 512 KiB each prepared statement holds more memory (peak
    // 104 MiB at 512 KiB, 115 MiB from 1 MiB) and a statement sent again row by row holds more rows.
    static constexpr qint64 MaxStatementBytes = 512 * 1024;

    // Without a session: the batch's own bounds.
    explicit TBatchBounds(const TTableDef &table);
    // On a session of this server whose max_allowed_packet is this (0: not told).
    TBatchBounds(const TTableDef &table, const TRemoteServer &server, qint64 maxAllowedPacket);

    int MaxRows() const { return FMaxRows; }
    qint64 MaxBytes() const { return FMaxBytes; }
    // The session's max_allowed_packet; 0 when unknown.
    qint64 PacketLimit() const { return FPacketLimit; }
    // A row whose values take these bytes surely does not fit in a packet: sent, it would break the session
    // and every row after it.
    bool RowTooLarge(qint64 rowBytes) const;

    // The largest count up to rows written with three significant bits (1 to 7, 8, 10, 12, 14, 16, 20, ...):
    // at most a quarter less than rows, and at most four counts, each a statement to prepare, between one
    // power of two and the next. A batch full by bytes sends that many of its rows.
    static int RoundedRows(int rows);
    // The bytes of a row's values in the packet that executes a statement.
    static qint64 RowBytes(const TRowValues &row);
    static qint64 RowBytes(const TRemoteValue *values, size_t count);

private:
    int FMaxRows;
    qint64 FMaxBytes;
    qint64 FPacketLimit = 0;
};
