#pragma once

#include "u_sync_row_reader.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class TRemoteConnection;
class TRemoteQuery;
class TTableDef;

// Writes the rows of one table into MySQL several at a time, while the log reads as if each row had
// been sent on its own: every row still gets its "synchro" line, or its two error lines, in the order
// the rows were read, among the other lines queued with them.
//
// Rows wait until the batch is full or Flush is called. A full batch is sent without waiting for MySQL:
// the next rows are read meanwhile, and its outcome is taken, and its lines written, before anything
// else goes to MySQL. A statement that MySQL refuses is sent again row by row, so that one bad row
// fails alone and a lost connection fails every row, each with its lines. Prepared statements are kept
// for the life of the batch. Not thread-safe.
class TUpsertBatch
{
public:
    using TLog = std::function<void(const QString &)>;
    using TAccepted = std::function<void(const std::vector<qint32> &ids)>;

    // accepted, when given, is told at the end of each flush the IDs of the rows MySQL has taken, in
    // order.
    TUpsertBatch(const TTableDef &table, TLog log, TAccepted accepted = {});
    ~TUpsertBatch();
    TUpsertBatch(const TUpsertBatch &) = delete;
    TUpsertBatch &operator=(const TUpsertBatch &) = delete;

    // Where rows go; set before the first row is added, and again after a new session opened.
    void SetConnection(TRemoteConnection *connection);
    void AddRow(TRowValues row);
    // Lines that must keep their place after the rows added so far. A failed row's own lines come
    // with failed true.
    void AddLines(const QStringList &lines, bool failed = false);
    // Sends the waiting rows, waits for every outcome and writes every waiting line; false when a row
    // failed since the batch was made.
    bool Flush();
    const TTableDef &Table() const { return FTable; }

private:
    struct TEntry
    {
        bool IsRow;
        TRowValues Row;
        QString Line;
    };
    // A statement sent and not yet answered, with what it was made of.
    struct TUnderWay
    {
        std::vector<TEntry> Entries;
        std::vector<TRemoteValue> Values;
        TRemoteQuery *Statement;
    };
    void Send(bool waitForOutcome);
    void Complete();
    TRemoteQuery *Together(int rowCount);
    void Report(const std::vector<TEntry> &entries, bool sentTogether);
    void SendAlone(const TRowValues &row);
    void Accept(qint32 id);
    void DeliverAccepted();

    const TTableDef &FTable;
    TLog FLog;
    TAccepted FAccepted;
    TRemoteConnection *FConnection = nullptr;
    int FMaxRows;
    std::vector<TEntry> FEntries;
    int FWaitingRows = 0;
    bool FFailed = false;
    std::optional<TUnderWay> FUnderWay;
    std::vector<qint32> FAcceptedIds;
    std::unique_ptr<TRemoteQuery> FSingle;
    std::map<int, std::unique_ptr<TRemoteQuery>> FTogether; // by number of rows
};
