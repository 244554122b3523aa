/*
 * Brings the rows changed in the local database to MySQL, one time window per cycle. Run fixes the
 * window and the look-back limits, then opens the sessions; SynchroniseTables scans the tables in
 * order and moves the stored date only once they have all gone through. Each scan first skips rows
 * that FRecent already holds with the same stamp, and SendChangedRows takes over from the first
 * row left. FRecent outlives the cycle and is filled as batches are accepted, while FMarginEnd and
 * FRememberAfter are set anew by Run and must be in place before a scan starts.
 */
#include "sync/u_sync_cycle.h"

#include "core/u_objet_TContext.h"
#include "core/u_objet_THistory.h"
#include "core/u_objet_TTableDef.h"
#include "support/u_common.h"
#include "support/u_exceptions.h"
#include "support/u_scope_guard.h"
#include "sync/u_sync_log.h"
#include "sync/u_sync_progress.h"
#include "sync/u_sync_record.h"
#include "sync/u_sync_row_reader.h"
#include "sync/u_sync_sessions.h"
#include "sync/u_sync_statements.h"
#include "sync/u_sync_upsert_batch.h"

#include <QHash>
#include <utility>

// What the look-back needs of the current row of a table's change scan: its ID and DT_EDIT.
class TCycle::TLookBack
{
public:
    TLookBack(const TCycle &cycle, const TTableDef &table, const TLocalQuery &query)
        : FCycle(cycle), FTable(table.TableName), FQuery(query)
    {
        // Without a look-back the indexes stay at -1, so Current gives nothing and neither limit
        // is dereferenced while empty.
        if (!cycle.FMarginEnd)
            return;
        try {
            FIdIndex = query.FieldIndex(QStringLiteral("ID"));
            FEditIndex = query.FieldIndex(QStringLiteral("DT_EDIT"));
        } catch (const std::exception &) {
            // ID may have been found before DT_EDIT failed; Current tests this index alone, so it
            // has to be reset.
            FIdIndex = -1; // the row reader tells, row by row
        }
    }

    // The current row was sent by this run with this same stamp, and is read again in the look-back.
    bool SentAlready() const
    {
        const std::optional<std::pair<qint32, TDateTime>> row = Current();
        // A row stamped after FMarginEnd counts as unsent even if FRecent holds it, so a window
        // read again after a failed cycle sends its rows again.
        return row && row->second <= *FCycle.FMarginEnd && FCycle.FRecent.Holds(FTable, row->first, row->second);
    }
    // The current row's ID and DT_EDIT when the next cycle's look-back will read it again.
    std::optional<std::pair<qint32, TDateTime>> ToRemember() const
    {
        const std::optional<std::pair<qint32, TDateTime>> row = Current();
        // The comparison is strict because a scan excludes its own start: with now at 12:00 and a
        // margin of 10 minutes, a row stamped 11:55 is kept and one stamped 11:50 is not.
        if (row && row->second > *FCycle.FRememberAfter)
            return row;
        return std::nullopt;
    }
    const QString &Table() const { return FTable; }

private:
    std::optional<std::pair<qint32, TDateTime>> Current() const
    {
        if (FIdIndex < 0)
            return std::nullopt;
        try {
            const TLocalField edited = FQuery.Field(FEditIndex);
            // A row without a stamp cannot be compared, so it is sent and not remembered.
            if (edited.IsNull())
                return std::nullopt;
            return std::make_pair(FQuery.Field(FIdIndex).AsInteger(), edited.AsDateTime());
        } catch (const std::exception &) {
            return std::nullopt; // sent, and its failure logged, by the row reader
        }
    }

    const TCycle &FCycle;
    QString FTable;
    // Follows the scan: each call reads the row the query stands on at that moment.
    const TLocalQuery &FQuery;
    int FIdIndex = -1;
    int FEditIndex = -1;
};

TCycle::TCycle(TSessions &sessions, const TOperationContext &context, THistory &history)
    : FSessions(sessions), FContext(context), FHistory(history)
{
}

TCycle::TResult TCycle::Run()
{
    TResult result;
    try {
        const QString doubt = FHistory.TakeDoubt();
        if (!doubt.isEmpty()) {
            FContext.Log.Add(doubt);
            result.HistoryDoubted = true;
        }
        // Read once for the whole cycle: it closes the window of every table and becomes the next
        // start, so a row stamped while the cycle runs is left to the next one.
        const TDateTime now = FContext.Now();
        result.Start = now;
        const qint64 steadyNow = FContext.SteadyMs();
        const TDateTime windowFrom = FWindow.From(FHistory.LastDateTimeSynchroFrom, now, steadyNow);
        const qint64 margin = qint64(FContext.Settings.RecouvrementMinutes) * 60 * TDateTime::TicksPerSecond;
        const TDateTime from = TDateTime::FromTicks(windowFrom.Ticks() - margin);
        // Cleared first, so that a margin set to zero leaves no limit from the previous cycle.
        FMarginEnd.reset();
        FRememberAfter.reset();
        if (margin > 0) {
            FRecent.ForgetUpTo(from);
            // With windowFrom at 12:00, now at 12:15 and a margin of 10 minutes, the scan starts
            // after 11:50, rows up to 12:00 are look-back, and rows after 12:05 are remembered for
            // the next cycle.
            FMarginEnd = windowFrom;
            FRememberAfter = TDateTime::FromTicks(now.Ticks() - margin);
        }
        FContext.Log.Add(QStringLiteral("doSynchro -----------------------------------"));
        FContext.Log.Add(QStringLiteral("    entre : ") + FormatDateTimeFr(from));
        FContext.Log.Add(QStringLiteral("    et    : ") + FormatDateTimeFr(now));
        FSessions.RunInSessions(
            TSessions::TUse::LocalAndRemote, [&] { result.Completed = SynchroniseTables(from, now, steadyNow); },
            [this](const std::exception &error) {
                FContext.Log.Add(QStringLiteral("exception: ") + ErrorMessage(error));
            });
    } catch (const std::exception &error) {
        FContext.Log.Add(QStringLiteral("exception: ") + ErrorMessage(error));
    }
    return result;
}

bool TCycle::SynchroniseTables(const TDateTime &from, const TDateTime &now, qint64 steadyNow)
{
    DoEvents();
    if (FContext.StopAsked()) {
        FContext.Log.Add(QStringLiteral("Break"));
        return false;
    }
    for (TTableDef *table : FContext.Settings.TablesInFileOrder())
        if (!doSelectRecordChangedOnDatabaseLocale(*table, from, now))
            return false; // the window stays where it was, so the next cycle reads it again
    // A scan cut short by a stop still returns true; without this test the window would move past
    // rows that were not sent.
    if (FContext.StopAsked())
        return false;
    FHistory.LastDateTimeSynchroFrom = now;
    FWindow.Completed(now, steadyNow);
    try {
        FHistory.Save();
    } catch (const std::exception &error) {
        // The run goes on with the new window; a restart would read the previous one again.
        FContext.Log.Add(QStringLiteral("exception: ") + ErrorMessage(error));
        // The cycle is reported as not completed, although the window in memory has already moved.
        return false;
    }
    return true;
}

bool TCycle::doSelectRecordChangedOnDatabaseLocale(TTableDef &table, const TDateTime &dateTimeFrom,
                                                   const TDateTime &dateTimeNow)
{
    TLocalQuery &query = FSessions.Query;
    bool result = true;
    try {
        // A table left out of synchronisation counts as a success, so it does not hold the window
        // back.
        if (!table.CanSynchro)
            return true;
        CheckMappings(table);
        query.Close();
        query.ClearSQL();
        for (const QString &line : ChangeScanLines(table))
            query.AddSQL(line);
        query.SetParamDateTime(QStringLiteral("DT_EDIT_LAST_DATETIME"), dateTimeFrom);
        query.SetParamDateTime(QStringLiteral("DT_EDIT_NOW"), dateTimeNow);
        query.Open();
        // Built after Open, since it looks up the columns of the result by name.
        const TLookBack lookBack(*this, table, query);
        DoEvents();
        if (FContext.StopAsked()) {
            FContext.Log.Add(QStringLiteral("Break"));
            return result;
        }
        // Rows of the look-back sent already do not open the MySQL session.
        if (FMarginEnd)
            while (!query.Eof() && lookBack.SentAlready())
                query.Next();
        // At least one row remains to be sent, which is what justifies opening the MySQL session.
        if (!query.Eof()) {
            if (!FSessions.EnsureDatabaseDistante()) {
                result = false;
            } else {
                DoEvents();
                if (FContext.StopAsked()) {
                    FContext.Log.Add(QStringLiteral("Break"));
                    return result;
                }
                result = SendChangedRows(table, lookBack);
            }
        }
        query.Close();
    } catch (const std::exception &error) {
        // Turns the error into a false result, which ends the cycle at this table and keeps the
        // window.
        result = false;
        FContext.Log.Add(QStringLiteral("exception: doSelectRecordChangedOnDatabaseLocale(") + table.TableName +
                         QStringLiteral("): ") + ErrorMessage(error));
    }
    return result;
}

bool TCycle::SendChangedRows(TTableDef &table, const TLookBack &lookBack)
{
    TLocalQuery &query = FSessions.Query;
    TSyncLog &log = FContext.Log;
    // The stamps of the rows under way that the next cycle's look-back will read again, remembered once
    // MySQL took them.
    QHash<qint32, TDateTime> toRemember;
    TUpsertBatch batch(
        table, FSessions.Connection(), [&log](const QString &line) { log.Show(line); },
        [&](const std::vector<qint32> &ids) {
            if (toRemember.isEmpty())
                return;
            for (const qint32 id : ids)
                if (const auto row = toRemember.constFind(id); row != toRemember.constEnd())
                    FRecent.Remember(lookBack.Table(), id, row.value());
        });
    const TSyncLog::TBatchScope scope(log, batch);
    // Reports the count on every way out, exceptions included; declared after the batch so that it
    // runs before the batch is destroyed.
    const TScopeGuard countSent([&] { FContext.Progress.RowsSent(batch.Taken()); });
    FContext.Progress.StartTable(TSyncOperation::Cycle, table.TableName);
    const TRowReader reader(table, query);
    return batch.FlushAfter([&] {
        while (!query.Eof()) {
            // A click on stop can be handled here, hence the test right after it, before another
            // row is sent.
            PumpEvents();
            if (FContext.StopAsked()) {
                log.Add(QStringLiteral("Break"));
                query.Next();
                break;
            }
            // Tested again for each row, because rows sent already can lie between rows still to
            // send.
            if (!FMarginEnd || !lookBack.SentAlready()) {
                // The stamp is noted before the row goes to the batch, so that it is there
                // whenever the batch reports the ID as taken.
                if (FMarginEnd)
                    if (const auto row = lookBack.ToRemember())
                        toRemember.insert(row->first, row->second);
                doSynchroRecord(batch, reader); // a failed row does not stop the others
                FContext.Progress.RowPassed();
            }
            query.Next();
        }
    });
}
