#pragma once

#include "db/u_db_remote_server.h"
#include "sync/u_sync_batch_bounds.h"
#include "sync/u_sync_row_reader.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class TRemoteConnection;
class TRemoteStatement;
class TSyncLog;
class TTableDef;
struct TRemoteWarning;

// True when MySQL stored the rows of a statement it took as they were sent, from the warnings it counted
// and those it listed: none, or every one listed and each a deprecation. Any other warning, a note
// included (MySQL notes a DECIMAL it rounds), or one it did not list, may be a value altered where the
// row alone might have been refused.
bool StoredAsSent(unsigned int counted, const std::vector<TRemoteWarning> &listed);

// Writes the rows of one table into MySQL several at a time, while every row gets what the statement of
// that row alone would give it: the same values in MySQL, its "synchro" line or its two error lines. Each
// row holds its place in the log from the moment it is added (TSyncLog::RowWaits), and the batch tells the
// log what became of it, in the order the rows were added, so that the lines logged meanwhile keep theirs.
//
// Rows wait until the batch is full or Flush is called: full by bytes or by rows, as TBatchBounds says for
// the session. A batch full by bytes sends the first of its rows, by a count among a few (so that few
// statements are prepared), and keeps the others for the next one. A statement is sent without waiting
// for MySQL: the next rows are read meanwhile, and its outcome is taken, and its lines written, before
// anything else goes to MySQL. A statement rolled back for a replication conflict (a deadlock, a Galera
// certification failure) is first sent again as it was, a few times after a short wait
// (u_sync_conflict.h); a row that still fails alone for it is told as a "conflit de réplication". A
// statement that MySQL refuses, or that it took with warnings that may mean
// a value altered where the row alone might have been refused (any but a deprecation: their codes tell,
// not their count), is sent again in two halves, each half that is refused again in two, down to a few
// rows that go one by one: one bad row among thousands fails alone after a few dozen statements, not
// thousands, and every other row ends as it would alone. A statement that lost the connection ends the
// batch's use of the session: its first row fails with the cause, and no further row is sent (the owner
// stops at Lost). Some rows go alone from the start: a row too
// large for a packet fails without being sent, and a row with NULL for a column that refuses NULL is sent
// on its own (a statement of several rows would store the column's default instead). Fractions of a
// second that a column cannot keep are cut before sending, since servers differ there (MariaDB cuts them,
// MySQL rounds). Prepared statements are kept for the life of the batch, on the session the batch writes
// through: when that session is closed and another opened, the batch learns the new one's columns, bounds
// and server at the next row. Not thread-safe.
class TUpsertBatch
{
public:
    using TAccepted = std::function<void(const std::vector<qint32> &ids)>;

    // accepted, when given, is told at the end of each flush the IDs of the rows MySQL has taken, in
    // order. The session and the log must outlive the batch; rows are added only while the session is
    // open.
    TUpsertBatch(const TTableDef &table, TRemoteConnection &session, TSyncLog &log, TAccepted accepted = {});
    // Sends nothing: the owner flushes first, on its error paths too. Rows left unflushed are dropped from
    // the log untold and are not recorded, so a later run sends them again.
    ~TUpsertBatch();
    TUpsertBatch(const TUpsertBatch &) = delete;
    TUpsertBatch &operator=(const TUpsertBatch &) = delete;

    // Raises EDatabaseError, having added nothing, when the row does not hold one value per mapping and
    // then dt_edit.
    void AddRow(TRowValues row);
    // The same for the current row of the reader, read straight into the values the statement binds (no
    // copy of them between the reading and the sending). Raises as TRowReader::ReadInto does, having
    // added nothing.
    void AddRow(const TRowReader &reader);
    // The two lines of a row that failed before it could be added; ownValues when for a value of its own (one
    // that does not fit its conversion, a row too large for a packet), not for what every row would meet.
    void AddFailedRow(const QString &idText, const QString &message, bool ownValues = true);
    // Sends the waiting rows and waits for every outcome, each told to the log; false when a row failed
    // since the batch was made.
    bool Flush();
    // The rows MySQL has taken since the batch was made.
    qint64 Taken() const { return FTaken; }
    // The rows that failed alone for their own values, in order, each with what it was told: MySQL refused
    // one of them (IsValueRefused), or one did not fit its conversion. A row that failed for want of a
    // session, or for what may meet every row of the table (TableRefused), is not among them.
    struct TRefusedRow
    {
        qint32 Id;
        QString Message;
    };
    const std::vector<TRefusedRow> &RefusedRows() const { return FRefusedRows; }
    // A row failed whose ID could not be read, so that it cannot be named among them.
    bool UnnamedFailures() const { return FUnnamedFailures; }
    // A row failed for what may meet every row of the table: a table, a column or a right missing, a
    // server that takes no writes, a replication conflict that outlasted its retries, a column missing on
    // the local side.
    bool TableRefused() const { return FTableRefused; }
    // The session was lost: the row in flight told why, once, and from there no row is sent, recorded or
    // told (AddRow drops them); the lines logged between them still are.
    bool Lost() const { return FLost; }
    // Runs work, which adds the rows, then flushes; on work's error path too, so that the rows added
    // before the error are still written and reported, and the error goes on. The flush's result.
    bool FlushAfter(const std::function<void()> &work);

private:
    struct TEntry
    {
        qint32 Id = 0;
        qint64 Bytes = 0; // of the row's values, in the packet that executes a statement
    };
    // Rows and their values: FValueCount values a row, one after the other, as a statement binds them.
    struct TRows
    {
        std::vector<TEntry> Entries;
        std::vector<TRemoteValue> Values;
    };
    // Some of those rows, where they are.
    struct TRange
    {
        const TEntry *Entries;
        const TRemoteValue *Values;
        int Count;
    };
    TRange RangeOf(const TRows &rows) const;
    TRange Part(const TRange &range, int from, int to) const;
    // A statement sent and not yet answered, with what it was made of.
    struct TUnderWay
    {
        TRows Rows;
        TRemoteStatement *Statement;
    };
    // Takes the columns and bounds of the session open now, when it is not the one the batch knows.
    void FollowSession();
    // The row whose values were just appended to FValues joins the waiting ones.
    void AddWaitingRow(qint32 id);
    // The first rowCount rows that wait, taken out.
    TRows TakeWaiting(int rowCount);
    // Sends the first rowCount rows that wait (all of them when negative).
    void Send(bool waitForOutcome, int rowCount = -1);
    // The statement under way brought to its end and reported.
    void Complete();
    // Waits for the statement under way: its rows when MySQL took them as they were sent, neither recorded
    // nor told yet; otherwise reported as Complete does, and nothing.
    std::optional<TRows> FinishTaken();
    // The statement of rowCount rows, prepared once for the life of the batch.
    TRemoteStatement *Together(int rowCount);
    std::unique_ptr<TRemoteStatement> NewStatement(int rowCount) const;
    // The rows of the range taken: recorded, then told.
    void ReportTaken(const TRange &range);
    void RecordTaken(const TRange &range);
    void TellTaken(const TRange &range);
    // cause: why the statement that carried these rows together failed, if it did; lost: whether it lost
    // the connection, so that nothing sent again can succeed.
    void Report(const TRange &range, bool sentTogether, QString cause = {}, bool lost = false);
    // The rows of the range that a statement did not take: sent again in halves, then one by one.
    void SendAgain(const TRange &range, QString &cause, bool inHalves);
    enum class TOutcome
    {
        Taken,   // without warnings: the rows are told
        Refused, // or taken with warnings
        Lost,    // the connection with it
    };
    // Sends the rows of the range as one statement and waits for it; error tells why it was not taken.
    TOutcome SendTogetherNow(const TRange &range, QString &error);
    void SendAlone(const TRange &row, QString &cause);
    // The rows of the range after the session was lost: the first row of the batch met there fails with
    // cause, the other rows go unsent and untold.
    void ReportLost(const TRange &range, QString &cause);
    void Accept(qint32 id);
    void DeliverAccepted();
    QString FailedRowLine(const QString &idText) const;
    void CutFractions(TRemoteValue *values) const;
    bool RefusesNull(const TRemoteValue *values) const;

    const TTableDef &FTable;
    TSyncLog &FLog;
    TAccepted FAccepted;
    TRemoteConnection &FSession;
    // The session whose columns and bounds the batch holds, 0 for none, and its server, which the SQL of
    // the statements follows.
    quint64 FSessionNumber = 0;
    TRemoteServer FServer;
    // The bounds of one statement on this connection.
    TBatchBounds FBounds;
    // What the connection's columns hold, one per value of a row.
    std::vector<int> FFractionDigits;
    std::vector<bool> FNotNull;
    // Values a row: one per mapping, then dt_edit.
    const size_t FValueCount;
    // "synchro <table> ID=", the start of the line of each row taken.
    const QString FTakenLine;
    TRows FWaiting;
    int FWaitingRows = 0;
    qint64 FWaitingBytes = 0;
    bool FFailed = false;
    bool FLost = false;
    bool FUnnamedFailures = false;
    bool FTableRefused = false;
    std::vector<TRefusedRow> FRefusedRows;
    std::optional<TUnderWay> FUnderWay;
    std::vector<qint32> FAcceptedIds;
    qint64 FTaken = 0;
    std::map<int, std::unique_ptr<TRemoteStatement>> FTogether; // by number of rows
};
