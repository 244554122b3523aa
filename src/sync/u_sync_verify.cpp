/*
 * Compares each synchronised table with its MySQL counterpart by walking two ID-ordered key
 * streams side by side, then repairs the remote side. A click or a completed cycle leads to one
 * run over the tables; each table is compared first, its missing or differing rows going through
 * an upsert batch, and remote-only rows are deleted afterwards under limits. The counts gathered
 * in one TTableVerification per table drive both the deletion decision and the summary line.
 * Events are pumped between rows, so the member flags guard against re-entry and carry the stop
 * request.
 */
#include "core/u_objet_TContext.h"
#include "core/u_objet_TTableDef.h"
#include "support/u_clock.h"
#include "support/u_common.h"
#include "support/u_exceptions.h"
#include "support/u_scope_guard.h"
#include "sync/u_sync_engine.h"
#include "sync/u_sync_remote_keys.h"
#include "sync/u_sync_row_reader.h"
#include "sync/u_sync_statements.h"
#include "sync/u_sync_upsert_batch.h"

#include <limits>
#include <optional>

namespace {

// A delete names at most this many IDs: it locks a MyISAM table for its whole run.
constexpr size_t IdsPerDelete = 1000;
// Kept free below max_allowed_packet by a delete.
constexpr qint64 DeletePacketMargin = 1024;
// Deletions above this share of a table's remote rows are refused.
constexpr qint64 MaxDeletedPercent = 10;

} // namespace

void TSyncEngine::VerifyBaseMySQLClick()
{
    // A click during a run arrives through the event pumping of that run. It only raises the stop
    // flag and is logged once; the merge loop notices it after the current row.
    if (FVerifying) {
        if (!FVerifyStopAsked) {
            FVerifyStopAsked = true;
            AddToLog(QStringLiteral("demande interruption vérification ----------------"));
        }
        return;
    }
    // Only at rest: never on top of another operation, nor between two cycles.
    if (FRunning || FUploading || FStopPending || FChange.IsChanging())
        return;
    doVerifyBaseMySQL();
}

void TSyncEngine::doVerifyBaseMySQL()
{
    // FRunning is not tested here, unlike in the click handler, because the call made after a
    // cycle passes through this function too.
    if (FVerifying || FUploading)
        return;
    bool interrupted = false;
    QString unexpectedError;
    {
        FVerifying = true;
        FVerifyStopAsked = false;
        FVerifyBreakLogged = false;
        FChange.BeginChange(); // a timer tick meanwhile starts no cycle
        // Runs at the end of the block however it is left, so BeginChange stays paired with
        // EndChange and a later verification is not locked out.
        const TScopeGuard lowerFlags([this] {
            FChange.EndChange();
            FVerifying = false;
        });
        StartOperation();
        try {
            ShowState(TSyncState::Verification);
            LogOrderHeader(QStringLiteral("vérifier la base MySQL"));
            RunInSessions(
                TSessions::LocalAndRemote,
                [&] {
                    // Leaves only this lambda: the closing log line and EndOperation still follow.
                    if (!EnsureDatabaseDistante())
                        return;
                    for (TTableDef *table : FContext.TablesInFileOrder()) {
                        if (!table->CanSynchro)
                            continue;
                        if (!VerificationGoesOn()) {
                            // A table interrupted halfway has already logged the line; only a stop
                            // noticed between two tables needs it here.
                            if (!FVerifyBreakLogged)
                                AddToLog(QStringLiteral("Break"));
                            break;
                        }
                        doVerifyTable(*table);
                    }
                },
                [this](const std::exception &error) { AddToLog(QStringLiteral("exception: ") + ErrorMessage(error)); });
            AddToLog(QStringLiteral("FIN : vérifier la base MySQL"));
        } catch (const std::exception &error) {
            unexpectedError = ErrorMessage(error);
        }
        interrupted = !VerificationGoesOn();
    }
    // Returns to the state underneath the verification: after an automatic run, periodic
    // synchronisation can still be on.
    ShowState(FRunning ? TSyncState::Cycle : FStopPending ? TSyncState::StopPending : TSyncState::Idle);
    EndOperation(TSyncOperation::Verification, interrupted, unexpectedError);
}

// What the verification of one table found and did.
struct TTableVerification
{
    bool Deleting = false; // SupprimerFichesEffacees
    qint64 Local = 0;      // rows compared, on each side
    qint64 Remote = 0;
    qint64 Attempted = 0; // rows handed to the batch
    qint64 Sent = 0;      // rows MySQL took
    qint64 RemoteOnly = 0;
    qint64 Deleted = 0;
    qint64 Failed = 0;
    // Set only when both key streams are exhausted; no remote row is deleted without it.
    bool Completed = false;
    bool Interrupted = false;
    // The IDs to delete, kept until the comparison is complete; never more than the share allowed of the
    // rows MySQL held at the start, since more would be refused anyway.
    qint64 Allowed = 0;
    std::vector<qint64> ToDelete;
    bool TooMany = false;
};

namespace {

// Compared as MySQL keeps it: a fraction that its column cannot hold is not a change.
bool SameStamp(const TLocalField &edited, const TRemoteKey &key, int fractionDigits)
{
    // A null local stamp matches only a remote null. Otherwise the remote side must hold a stamp
    // equal to the cut local one; a remote key with neither counts as different, so the row is
    // sent again.
    return edited.IsNull() ? key.Null : key.Edited && *key.Edited == CutFraction(edited.AsDateTime(), fractionDigits);
}

QString VerificationSummary(const QString &table, const TTableVerification &found)
{
    QString summary = QStringLiteral("vérification %1 : %2 fiches locales, %3 fiches MySQL, %4 envoyées, ")
                          .arg(table)
                          .arg(found.Local)
                          .arg(found.Remote)
                          .arg(found.Sent);
    summary +=
        found.Deleting
            ? QStringLiteral("%1 supprimées").arg(found.Deleted)
            : QStringLiteral("%1 absentes en local (non supprimées : SupprimerFichesEffacees=0)").arg(found.RemoteOnly);
    summary += QStringLiteral(", %1 en erreur").arg(found.Failed);
    if (found.Interrupted)
        summary += QStringLiteral(" (interrompue)");
    else if (!found.Completed)
        summary += QStringLiteral(" (incomplète)");
    return summary;
}

} // namespace

bool TSyncEngine::doVerifyTable(TTableDef &table)
{
    TTableVerification found;
    found.Deleting = FContext.SupprimerFichesEffacees;
    try {
        CompareTableKeys(table, found);
    } catch (const std::exception &error) {
        // The exception skipped the closes at the end of CompareTableKeys. It stops here, so the
        // remaining tables are still verified.
        Query.Close();
        QueryAll.Close();
        AddToLog(QStringLiteral("exception: doVerifyTable(") + table.TableName + QStringLiteral("): ") +
                 ErrorMessage(error));
    }
    // Derived rather than counted, so rows still waiting when an exception struck count as failed:
    // 5 attempted and 3 sent give 2. It must precede the deletion, which adds its own failures.
    found.Failed = found.Attempted - found.Sent;
    if (found.Completed && found.Deleting && found.RemoteOnly > 0)
        DeleteRemoteOnlyRowsIfSafe(table, found);
    AddToLog(VerificationSummary(table.TableName, found));
    return found.Completed && found.Failed == 0;
}

void TSyncEngine::CompareTableKeys(TTableDef &table, TTableVerification &found)
{
    CheckMappings(table);
    if (found.Deleting)
        FConnection.SelectRows(CountRowsSql(table), [&found](const TRemoteConnection::TRow &row) {
            // Integer division rounds down: 259 rows allow 25 deletions, and 9 rows allow none, so
            // the first remote-only row then sets TooMany.
            found.Allowed = row.empty() ? 0 : row[0].toLongLong() * MaxDeletedPercent / 100;
        });
    const std::optional<TRemoteColumn> stamp = FConnection.Column(table.TableName, QStringLiteral("dt_edit"));
    const int digits = stamp ? stamp->FractionDigits : -1;

    CommitTransaction(IBTransaction);
    Query.Close();
    Query.SetSQL(LocalKeysSql(table));
    Query.Open();
    const int idIndex = Query.FieldIndex(QStringLiteral("ID"));
    const int editIndex = Query.FieldIndex(QStringLiteral("DT_EDIT"));
    QueryAll.Close();
    QueryAll.ClearSQL();
    for (const QString &line : RowByIdLines(table))
        QueryAll.AddSQL(line);
    std::optional<TRowReader> reader;

    TUpsertBatch batch(
        table, FConnection, [this](const QString &line) { ShowLine(line); },
        [&found](const std::vector<qint32> &ids) { found.Sent += qint64(ids.size()); });
    const TBatchScope scope(*this, batch);
    const auto send = [&](qint32 id) {
        QueryAll.Close();
        QueryAll.SetParamInteger(QStringLiteral("ID"), id);
        QueryAll.Open();
        // Returning before Attempted is raised keeps a vanished row out of the failures.
        if (QueryAll.Eof())
            return; // deleted meanwhile
        if (!reader)
            reader.emplace(table, QueryAll);
        ++found.Attempted;
        doSynchroRecord(batch, *reader);
    };
    TRemoteKeys keys(FConnection, table);
    // Nothing may be under way on the session while a range is read.
    const std::function<void()> beforeRead = [&batch] { batch.Flush(); };
    StartTableProgress(TSyncOperation::Verification, table);
    batch.FlushAfter([&] {
        // Both streams must ascend by ID. With local 1, 2, 4 and remote 2, 3, 4: 1 is sent, 2 has
        // its stamps compared, 3 is remote-only, 4 is compared. Each pass advances the side with
        // the smaller ID, or both when equal.
        for (;;) {
            const bool hasLocal = !Query.Eof();
            const bool hasRemote = keys.Has(beforeRead);
            if (!hasLocal && !hasRemote) {
                found.Completed = true;
                break;
            }
            // The 0 is a filler that is never compared: each test below checks hasLocal first.
            const qint64 localId = hasLocal ? Query.Field(idIndex).AsInteger() : 0;
            if (hasLocal && (!hasRemote || localId < keys.Current().Id)) {
                ++found.Local;
                send(qint32(localId)); // missing in MySQL
                Query.Next();
                RowPassed();
            } else if (!hasLocal || keys.Current().Id < localId) {
                ++found.Remote;
                ++found.RemoteOnly;
                // Past the limit the IDs are no longer stored, but RemoteOnly keeps counting for
                // the messages.
                if (found.Deleting && !found.TooMany) {
                    if (qint64(found.ToDelete.size()) < found.Allowed)
                        found.ToDelete.push_back(keys.Current().Id);
                    else
                        found.TooMany = true;
                }
                // No RowPassed here, since progress counts local rows.
                keys.Next();
            } else {
                ++found.Local;
                ++found.Remote;
                if (!SameStamp(Query.Field(editIndex), keys.Current(), digits))
                    send(qint32(localId));
                Query.Next();
                keys.Next();
                RowPassed();
            }
            PumpEvents();
            // Tested after the streams have moved on. A stop on the very last row therefore still
            // leaves the table interrupted, not completed, and nothing is deleted from it.
            if (!VerificationGoesOn()) {
                AddToLog(QStringLiteral("Break"));
                FVerifyBreakLogged = true;
                found.Interrupted = true;
                break;
            }
        }
    });
    Query.Close();
    QueryAll.Close();
}

void TSyncEngine::DeleteRemoteOnlyRowsIfSafe(const TTableDef &table, TTableVerification &found)
{
    // An empty local side would make every remote row look deleted.
    if (found.Local == 0) {
        // Refusing is not a failure: Failed stays as it was and doVerifyTable can still return
        // true.
        AddToLog(QStringLiteral("vérification %1 : aucune fiche locale lue, aucune fiche MySQL n'est supprimée")
                     .arg(table.TableName));
    } else if (found.TooMany || found.RemoteOnly * 100 > found.Remote * MaxDeletedPercent) {
        AddToLog(QStringLiteral("vérification %1 : %2 fiches MySQL sur %3 n'existent plus en local, plus de %4 % : "
                                "aucune n'est supprimée. Vérifiez que config.ini désigne la bonne base CliniNova ; "
                                "si ces fiches doivent vraiment disparaître, videz la base MySQL puis remontez "
                                "toute la base CliniNova")
                     .arg(table.TableName)
                     .arg(found.RemoteOnly)
                     .arg(found.Remote)
                     .arg(MaxDeletedPercent));
    } else {
        // Reached at exactly the limit too. Multiplying instead of dividing avoids rounding: 25 of
        // 250 gives 2500 against 2500 and passes, 26 gives 2600 and is refused.
        DeleteRemoteRows(table, found.ToDelete, found.Deleted, found.Failed);
    }
}

void TSyncEngine::DeleteRemoteRows(const TTableDef &table, const std::vector<qint64> &ids, qint64 &deleted,
                                   qint64 &failed)
{
    const qint64 packet = FConnection.MaxAllowedPacket();
    // Without a positive packet size, only IdsPerDelete bounds a statement.
    const qint64 maxBytes = packet > 0 ? packet - DeletePacketMargin : std::numeric_limits<qint64>::max();
    const qint64 withoutIds = DeleteRowsSql(table, {}).toUtf8().size();
    size_t from = 0;
    while (from < ids.size()) {
        // As many IDs as the statement's bytes allow, one at least.
        std::vector<qint64> part;
        qint64 bytes = withoutIds;
        for (size_t i = from; i < ids.size() && part.size() < IdsPerDelete; ++i) {
            // The digits plus one byte for a separator: 12345 costs 6.
            const qint64 more = QString::number(ids[i]).size() + 1;
            // The first ID is taken even if it exceeds the limit; otherwise the part would stay
            // empty and the outer loop would never end.
            if (!part.empty() && bytes + more > maxBytes)
                break;
            part.push_back(ids[i]);
            bytes += more;
        }
        // Advanced before the statement runs, so a failing part is counted once and not retried.
        from += part.size();
        try {
            FRemoteQuery->Close();
            FRemoteQuery->SetSQL(DeleteRowsSql(table, part));
            FRemoteQuery->ExecSQL();
            for (const qint64 id : part)
                AddToLog(QStringLiteral("suppression ") + table.TableName + QStringLiteral(" ID=") +
                         QString::number(id));
            deleted += qint64(part.size());
        } catch (const std::exception &error) {
            failed += qint64(part.size());
            for (const qint64 id : part)
                AddToLog(QStringLiteral("error suppression ") + table.TableName + QStringLiteral(" ID=") +
                         QString::number(id));
            AddToLog(QStringLiteral("exception: ") + ErrorMessage(error));
        }
        FRemoteQuery->Close();
        PumpEvents();
    }
}

void TSyncEngine::VerifyAfterCycleIfDue(const TDateTime &cycleStart)
{
    const QString text = FContext.HeureVerification;
    if (text.isEmpty())
        return;
    QTime time = QTime::fromString(text, QStringLiteral("HH:mm"));
    if (!time.isValid())
        time = QTime::fromString(text, QStringLiteral("H:mm"));
    if (!time.isValid()) {
        if (!FBadVerificationTimeReported) {
            FBadVerificationTimeReported = true;
            AddToLog(QStringLiteral("HeureVerification=%1 dans config.ini n'est pas une heure hh:mm : pas de "
                                    "vérification automatique")
                         .arg(text));
        }
        return;
    }
    // Milliseconds to microsecond ticks: 02:30 is 9,000,000 ms, hence 9,000,000,000 ticks, too
    // large for 32 bits.
    const qint64 due = qint64(time.msecsSinceStartOfDay()) * 1000;
    // The start of the cycle decides: one begun at 02:29 and finished at 02:31 is not due for
    // 02:30.
    if (cycleStart.TimeOfDayTicks() < due || FLastAutoVerification == cycleStart.Date())
        return;
    // Taken before the run, so an interrupted or failed verification is not started again by the
    // next cycle that day.
    FLastAutoVerification = cycleStart.Date();
    doVerifyBaseMySQL();
}
