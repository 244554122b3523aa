#include "sync/u_sync_cycle.h"

#include "core/u_objet_TContext.h"
#include "core/u_objet_THistory.h"
#include "core/u_objet_TTableDef.h"
#include "support/u_common.h"
#include "support/u_exceptions.h"
#include "sync/u_sync_log.h"
#include "sync/u_sync_progress.h"
#include "sync/u_sync_record.h"
#include "sync/u_sync_row_reader.h"
#include "sync/u_sync_sessions.h"
#include "sync/u_sync_statements.h"
#include "sync/u_sync_table_send.h"
#include "sync/u_sync_upsert_batch.h"

#include <QHash>
#include <QSet>
#include <optional>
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
    : FSessions(sessions), FContext(context), FHistory(history), Query(sessions.IBDatabase, sessions.IBTransaction),
      QueryAll(sessions.IBDatabase, sessions.IBTransaction)
{
}

TCycle::TResult TCycle::Run()
{
    TResult result;
    TDateTime now;
    qint64 steadyNow = 0;
    TSyncFailure longRefused;
    TOperationSteps steps;
    steps.Begin = [&] {
        const QString doubt = FHistory.TakeDoubt();
        if (!doubt.isEmpty()) {
            FContext.Log.Add(doubt);
            result.HistoryDoubted = true;
        }
        now = FContext.Now();
        result.Start = now;
        steadyNow = FContext.SteadyMs();
        // The earliest window of all tables, as the log shows it.
        const TDateTime windowFrom = FWindow.From(FHistory.LastDateTimeSynchroFrom, now, steadyNow);
        const qint64 margin = qint64(FContext.Settings.RecouvrementMinutes) * 60 * TDateTime::TicksPerSecond;
        const TDateTime from = TDateTime::FromTicks(windowFrom.Ticks() - margin);
        FMarginEnd.reset();
        FRememberAfter.reset();
        if (margin > 0)
            FRecent.ForgetUpTo(from);
        FContext.Log.Add(QStringLiteral("doSynchro -----------------------------------"));
        FContext.Log.Add(QStringLiteral("    entre : ") + FormatDateTimeFr(from));
        FContext.Log.Add(QStringLiteral("    et    : ") + FormatDateTimeFr(now));
    };
    steps.Work = [&] { result.Completed = SynchroniseTables(now, steadyNow, result, longRefused); };
    steps.OnError = [this](const std::exception &error) {
        FContext.Log.AddFailure(QStringLiteral("exception: ") + ErrorMessage(error));
    };
    result.Operation = RunOperation(FSessions, FContext, steps);
    Conclude(result, longRefused);
    FRowsReadLastRun = result.RowsRead;
    return result;
}

void TCycle::Conclude(TResult &result, const TSyncFailure &longRefused) const
{
    TOperationResult &operation = result.Operation;
    using TOutcome = TOperationResult::TOutcome;
    // The failures of a cycle are its lines: no box.
    operation.UnexpectedError.clear();
    // Rows refused cycle after cycle fail a cycle that moved the windows only once told for RefusedCyclesTold
    // cycles: before that, each cycle tells them in its lines and the windows move on.
    if (result.Completed && longRefused.IsEmpty()) {
        operation.Outcome = TOutcome::Completed;
    } else if (result.Completed) {
        operation.Outcome = TOutcome::Failed;
        operation.FirstFailure = longRefused;
    } else {
        // A cycle that did not move the windows failed, unless it was stopped before any failure.
        operation.Outcome =
            operation.FirstFailure.IsEmpty() && FContext.StopAsked() ? TOutcome::Interrupted : TOutcome::Failed;
    }
}

bool TCycle::SynchroniseTables(const TDateTime &now, qint64 steadyNow, TResult &result, TSyncFailure &longRefused)
{
    FBreakLogged = false;
    DoEvents();
    if (FContext.StopAsked()) {
        FContext.Log.Add(QStringLiteral("Break"));
        return false;
    }
    const qint64 margin = qint64(FContext.Settings.RecouvrementMinutes) * 60 * TDateTime::TicksPerSecond;
    QList<THistory::TTableState> next;
    QList<TTableScan> scans;
    bool allThrough = true;
    bool moved = false;
    for (TTableDef *table : FContext.Settings.TablesInFileOrder()) {
        THistory::TTableState state{table->TableName, FHistory.TableEnd(table->TableName),
                                    FHistory.RefusedRows(table->TableName)};
        TTableScan scan;
        // A stop ends the cycle at once; a session lost ends its use of MySQL: the tables from there keep
        // their windows, and the next cycle reads them again.
        if (!FContext.StopAsked() && !FSessions.RemoteGone()) {
            const TDateTime windowFrom = FWindow.From(state.End, now, steadyNow);
            if (margin > 0) {
                FMarginEnd = windowFrom;
                FRememberAfter = TDateTime::FromTicks(now.Ticks() - margin);
            }
            scan = ScanTable(*table, TDateTime::FromTicks(windowFrom.Ticks() - margin), now, result);
        }
        if (scan.Through) {
            state.End = now;
            state.Refused.clear();
            for (const auto &[id, message] : scan.Refused)
                state.Refused.append(id);
            moved = true;
        } else {
            allThrough = false;
        }
        next.append(state);
        scans.append(std::move(scan));
    }
    FMarginEnd.reset();
    if (FContext.StopAsked()) {
        if (!FBreakLogged)
            FContext.Log.Add(QStringLiteral("Break"));
        return false;
    }
    if (!moved)
        return false;
    try {
        FHistory.SaveCycle(next);
    } catch (const std::exception &error) {
        // Nothing moves, in memory either: the next cycle reads the same windows again.
        FContext.Log.AddFailure(QStringLiteral("exception: ") + ErrorMessage(error));
        return false;
    }
    FWindow.Completed(now, steadyNow);
    longRefused = CountRefusals(next, scans);
    return allThrough;
}

TSyncFailure TCycle::CountRefusals(const QList<THistory::TTableState> &tables, const QList<TTableScan> &scans)
{
    for (qsizetype i = 0; i < tables.size(); ++i) {
        if (!scans.at(i).Through)
            continue; // its refused rows were not tried again: they count as before
        QHash<qint32, TRefusal> &table = FRefusals[tables.at(i).Table];
        QHash<qint32, TRefusal> counted;
        for (const auto &[id, message] : scans.at(i).Refused)
            counted.insert(id, {table.value(id).Cycles + 1, message});
        table = std::move(counted);
    }
    for (const THistory::TTableState &state : tables) {
        const QHash<qint32, TRefusal> &table = FRefusals.value(state.Table);
        for (const qint32 id : state.Refused) {
            const auto refusal = table.constFind(id);
            if (refusal == table.constEnd() || refusal->Cycles < RefusedCyclesTold)
                continue;
            const QString line = QStringLiteral("error synchro %1 ID=%2, en échec à chaque cycle depuis %3 cycles : %4")
                                     .arg(state.Table)
                                     .arg(id)
                                     .arg(refusal->Cycles)
                                     .arg(refusal->Message);
            return {line, {}, {TSyncCause::TKind::RowRefused, state.Table, id}};
        }
    }
    return {};
}

bool TCycle::doSelectRecordChangedOnDatabaseLocale(TTableDef &table, const TDateTime &dateTimeFrom,
                                                   const TDateTime &dateTimeNow)
{
    TResult result;
    const TTableScan scan = ScanTable(table, dateTimeFrom, dateTimeNow, result);
    return (scan.Through || scan.Stopped) && scan.Refused.empty();
}

TCycle::TTableScan TCycle::ScanTable(TTableDef &table, const TDateTime &from, const TDateTime &now, TResult &result)
{
    TLocalQuery &query = Query;
    TTableScan scan;
    try {
        // A table whose section of config.ini is damaged fails, with its line, instead of being passed over.
        if (!table.CanSynchro && table.Damage.isEmpty()) {
            scan.Through = true;
            return scan;
        }
        CheckMappings(table);
        // Its mismatches were told as the sessions opened: the table keeps its window.
        if (!FSessions.MappingsFit(table))
            return scan;
        query.Close();
        query.ClearSQL();
        for (const QString &line : ChangeScanLines(table))
            query.AddSQL(line);
        query.SetParamDateTime(QStringLiteral("DT_EDIT_LAST_DATETIME"), from);
        query.SetParamDateTime(QStringLiteral("DT_EDIT_NOW"), now);
        query.Open();
        const TLookBack lookBack(*this, table, query);
        DoEvents();
        if (FContext.StopAsked()) {
            FContext.Log.Add(QStringLiteral("Break"));
            FBreakLogged = true;
            scan.Stopped = true;
            return scan;
        }
        // Rows of the look-back sent already do not open the MySQL session.
        if (FMarginEnd)
            while (!query.Eof() && lookBack.SentAlready()) {
                ++result.RowsRead;
                query.Next();
            }
        if (query.Eof() && FHistory.RefusedRows(table.TableName).isEmpty()) {
            scan.Through = true;
        } else if (FSessions.EnsureDatabaseDistante() && FSessions.MappingsFit(table)) {
            DoEvents();
            if (FContext.StopAsked()) {
                FContext.Log.Add(QStringLiteral("Break"));
                FBreakLogged = true;
                scan.Stopped = true;
                return scan;
            }
            scan = SendChangedRows(table, lookBack, result);
        }
        query.Close();
    } catch (const std::exception &error) {
        scan.Through = false;
        FContext.Log.AddFailure(QStringLiteral("exception: doSelectRecordChangedOnDatabaseLocale(") + table.TableName +
                                QStringLiteral("): ") + ErrorMessage(error));
    }
    return scan;
}

TCycle::TTableScan TCycle::SendChangedRows(TTableDef &table, const TLookBack &lookBack, TResult &result)
{
    TLocalQuery &query = Query;
    TSyncLog &log = FContext.Log;
    // The stamps of the rows under way that the next cycle's look-back will read again, remembered once
    // MySQL took them.
    QHash<qint32, TDateTime> toRemember;
    TTableSend send(FSessions, FContext, table, TSyncOperation::Cycle, [&](const std::vector<qint32> &ids) {
        if (toRemember.isEmpty())
            return;
        for (const qint32 id : ids)
            if (const auto row = toRemember.constFind(id); row != toRemember.constEnd())
                FRecent.Remember(lookBack.Table(), id, row.value());
    });
    TUpsertBatch &batch = send.Batch();
    const TRowReader reader(table, query);
    // The refused rows of the cycles before: those the window meets are sent with it, the others by ID.
    const QList<qint32> refused = FHistory.RefusedRows(table.TableName);
    QSet<qint32> notMet(refused.begin(), refused.end());
    bool stopped = false;
    const bool held = send.Send([&] {
        const int idIndex = notMet.isEmpty() ? -1 : query.FieldIndex(QStringLiteral("ID"));
        while (!query.Eof()) {
            PumpEvents();
            if (FContext.StopAsked()) {
                log.Add(QStringLiteral("Break"));
                FBreakLogged = true;
                stopped = true;
                query.Next();
                break;
            }
            ++result.RowsRead;
            if (!FMarginEnd || !lookBack.SentAlready()) {
                if (FMarginEnd)
                    if (const auto row = lookBack.ToRemember())
                        toRemember.insert(row->first, row->second);
                if (idIndex >= 0 && !query.Field(idIndex).IsNull())
                    notMet.remove(query.Field(idIndex).AsInteger());
                doSynchroRecord(batch, reader); // a failed row does not stop the others
                FContext.Progress.RowPassed();
            }
            query.Next();
            if (batch.Lost())
                return;
        }
        if (!stopped && !notMet.isEmpty()) {
            QList<qint32> again;
            for (const qint32 id : refused)
                if (notMet.contains(id))
                    again.append(id);
            SendRefusedAgain(table, again, batch, result);
        }
    });
    TTableScan scan;
    if (!held)
        return scan;
    for (const TUpsertBatch::TRefusedRow &row : batch.RefusedRows())
        scan.Refused.emplace_back(row.Id, row.Message);
    if (qsizetype(scan.Refused.size()) > MaxRefusedRows) {
        log.Add(
            QStringLiteral("%1 : %2 fiches en échec dans ce cycle, plus de %3 : la table garde sa fenêtre, qui sera "
                           "relue au prochain cycle")
                .arg(table.TableName)
                .arg(scan.Refused.size())
                .arg(MaxRefusedRows));
        return scan;
    }
    // A row that failed without its ID cannot be kept to be tried again, nor rows that every row of the
    // table would fail like: the table keeps its window.
    scan.Stopped = stopped;
    scan.Through = !stopped && !batch.UnnamedFailures() && !batch.TableRefused();
    return scan;
}

void TCycle::SendRefusedAgain(TTableDef &table, const QList<qint32> &ids, TUpsertBatch &batch, TResult &result)
{
    TLocalQuery &row = QueryAll;
    row.Close();
    row.ClearSQL();
    for (const QString &line : RowByIdLines(table))
        row.AddSQL(line);
    std::optional<TRowReader> reader;
    for (const qint32 id : ids) {
        PumpEvents();
        if (FContext.StopAsked() || batch.Lost())
            break;
        row.Close();
        row.SetParamInteger(QStringLiteral("ID"), id);
        row.Open();
        ++result.RowsRead;
        if (row.Eof()) {
            FContext.Log.Add(QStringLiteral("%1 ID=%2, en échec aux cycles précédents, n'existe plus dans CliniNova : "
                                            "elle n'est plus essayée")
                                 .arg(table.TableName)
                                 .arg(id));
            continue;
        }
        if (!reader)
            reader.emplace(table, row);
        doSynchroRecord(batch, *reader);
        FContext.Progress.RowPassed();
    }
    row.Close();
}
