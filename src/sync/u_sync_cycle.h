#pragma once

#include "support/u_datetime.h"
#include "sync/u_sync_operation.h"
#include "sync/u_sync_recent_rows.h"
#include "sync/u_sync_window.h"

#include <optional>

class THistory;
class TSessions;
class TTableDef;

// One cycle of periodic synchronisation: the rows whose DT_EDIT lies in the window from the end of the
// last complete cycle to now, read table by table in the file order and written into MySQL, each with an
// insert that updates the row already there. The first table that fails ends the cycle, and the window
// then stays where it was, so that the next cycle reads it again. The cycle leaves at its next test once
// a stop is asked, with a "Break" line.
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
    // Everything given must outlive the cycle.
    TCycle(TSessions &sessions, const TOperationContext &context, THistory &history);
    TCycle(const TCycle &) = delete;
    TCycle &operator=(const TCycle &) = delete;

    struct TResult
    {
        // Every table went through and the end of the window was stored as the next start.
        bool Completed = false;
        // "Now", the end of the window.
        TDateTime Start;
        // The last synchronised date could not be trusted (history.ini unreadable, no date, or a date in
        // the future): the rows changed since the real last cycle may lie outside every window.
        bool HistoryDoubted = false;
    };
    // Logs the window, opens the sessions, sends the changed rows of every table, closes the sessions.
    TResult Run();

    // The change scan of one table over the window (dateTimeFrom, dateTimeNow], its rows sent through a
    // batch; true when nothing failed. The local session must be connected; the remote one is opened
    // when the first changed row is met.
    bool doSelectRecordChangedOnDatabaseLocale(TTableDef &table, const TDateTime &dateTimeFrom,
                                               const TDateTime &dateTimeNow);

private:
    class TLookBack;

    // True when every table went through and the new date was stored.
    bool SynchroniseTables(const TDateTime &from, const TDateTime &now, qint64 steadyNow);
    bool SendChangedRows(TTableDef &table, const TLookBack &lookBack);

    TSessions &FSessions;
    const TOperationContext &FContext;
    THistory &FHistory;
    TSynchroWindow FWindow;
    TRecentRows FRecent;
    // In the cycle under way: the rows stamped at or before MarginEnd belong to the look-back; those stamped
    // after RememberAfter fall in the next cycle's. None without a look-back.
    std::optional<TDateTime> FMarginEnd;
    std::optional<TDateTime> FRememberAfter;
};
