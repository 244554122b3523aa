#pragma once

#include "core/u_objet_THistory.h"
#include "db/u_db_local.h"
#include "support/u_datetime.h"
#include "sync/u_sync_operation.h"
#include "sync/u_sync_recent_rows.h"
#include "sync/u_sync_window.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

class TSessions;
class TTableDef;
class TUpsertBatch;

// One cycle of periodic synchronisation: the rows whose DT_EDIT lies in the window from the end of the
// last complete cycle to now, read table by table in the file order and written into MySQL, each with an
// insert that updates the row already there. The cycle leaves at its next test once a stop is asked, with
// one "Break" line, and then changes nothing of the history.
//
// Each table has a window of its own (THistory::TableEnd): a table that fails (its local select, its
// damaged section of config.ini) keeps its window, so that the next cycle reads it again, and the tables
// after it go on. A row that MySQL refuses (or that cannot be read) holds back neither its table nor the
// others: the table's window moves on, and the row, kept in history.ini, is read again by its ID and sent at
// every cycle until it goes through, so that no other row is read or sent again for it and a cycle costs
// what its window holds, however long the row stays refused. Only a lost or missing MySQL session ends the
// cycle: the tables from there keep their windows.
//
// The window starts RecouvrementMinutes before the end of the last complete cycle: a workstation whose
// clock is behind, or a form saved after the cycle that should have read it, stamps a row before the
// window that is open when the row can be read. A row of that margin that this run sent already with
// the same DT_EDIT is neither sent again nor logged.
//
// Threading: user-interface thread only; re-entered only through the event loop it runs between rows.
class TCycle
{
public:
    // A row refused this many cycles in a row, and still refused, puts the failure state on.
    static constexpr int RefusedCyclesTold = 3;
    // Past this many refused rows in one cycle a table keeps its window instead (a column missing in MySQL
    // refuses them all): history.ini stays small, and the rows are read again with the window.
    static constexpr int MaxRefusedRows = 1000;

    // Everything given must outlive the cycle.
    TCycle(TSessions &sessions, const TOperationContext &context, THistory &history);
    TCycle(const TCycle &) = delete;
    TCycle &operator=(const TCycle &) = delete;

    struct TResult
    {
        // How the cycle ended, as the engine reports it: completed once every table went through, unless a
        // row has been refused RefusedCyclesTold cycles in a row (it is then the failure told); otherwise
        // interrupted when a stop was asked before any failure, else failed. A cycle shows no error box: an
        // error it did not expect is one more failure.
        TOperationResult Operation;
        // Every table went through, its refused rows kept to be tried again, and the windows were stored.
        bool Completed = false;
        // "Now", the end of the window.
        TDateTime Start;
        // The last synchronised date could not be trusted (history.ini unreadable, no date, or a date in
        // the future): the rows changed since the real last cycle may lie outside every window.
        bool HistoryDoubted = false;
        // The local rows the cycle read, its refused rows read again included: what it costs.
        qint64 RowsRead = 0;
    };
    // Logs the window, opens the sessions, sends the changed rows of every table, closes the sessions.
    TResult Run();
    // What the last run read, for whoever weighs what a cycle costs.
    qint64 RowsReadLastRun() const { return FRowsReadLastRun; }

    // The change scan of one table over the window (dateTimeFrom, dateTimeNow], its rows sent through a
    // batch, and its refused rows sent again; true when nothing failed. The local session must be
    // connected; the remote one is opened when the first row to send is met.
    bool doSelectRecordChangedOnDatabaseLocale(TTableDef &table, const TDateTime &dateTimeFrom,
                                               const TDateTime &dateTimeNow);

private:
    class TLookBack;
    // What the scan of one table came to.
    struct TTableScan
    {
        // The table went through: its window may move to now.
        bool Through = false;
        // A stop cut it short (the cycle then moves no window).
        bool Stopped = false;
        std::vector<std::pair<qint32, QString>> Refused;
    };
    // How long a row has been refused, and why.
    struct TRefusal
    {
        int Cycles = 0;
        QString Message;
    };

    // True when every table went through and the new windows were stored; longRefused as CountRefusals
    // gives it.
    bool SynchroniseTables(const TDateTime &now, qint64 steadyNow, TResult &result, TSyncFailure &longRefused);
    TTableScan ScanTable(TTableDef &table, const TDateTime &from, const TDateTime &now, TResult &result);
    TTableScan SendChangedRows(TTableDef &table, const TLookBack &lookBack, TResult &result);
    // The refused rows of earlier cycles that the window did not meet, read again by their ID and queued.
    void SendRefusedAgain(TTableDef &table, const QList<qint32> &ids, TUpsertBatch &batch, TResult &result);
    // The refusals counted once the windows are stored, and the first row refused in RefusedCyclesTold cycles
    // in a row or more, with its table, its ID and its cause, as the failure state shows it (empty when
    // none).
    TSyncFailure CountRefusals(const QList<THistory::TTableState> &tables, const QList<TTableScan> &scans);
    // The outcome of a cycle that ran, from what its tables came to.
    void Conclude(TResult &result, const TSyncFailure &longRefused) const;

    TSessions &FSessions;
    const TOperationContext &FContext;
    THistory &FHistory;
    // The change scan's query, and the one that reads a refused row again by its ID.
    TLocalQuery Query;
    TLocalQuery QueryAll;
    TSynchroWindow FWindow;
    TRecentRows FRecent;
    // In the table under way: the rows stamped at or before MarginEnd belong to the look-back; those stamped
    // after RememberAfter fall in the next cycle's. None without a look-back.
    std::optional<TDateTime> FMarginEnd;
    std::optional<TDateTime> FRememberAfter;
    // The cycle said "Break" already.
    bool FBreakLogged = false;
    qint64 FRowsReadLastRun = 0;
    // By table, the refused rows of the cycles before, by ID.
    QHash<QString, QHash<qint32, TRefusal>> FRefusals;
};
