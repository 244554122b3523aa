#include "sync/u_sync_verification.h"

#include "core/u_objet_TContext.h"
#include "core/u_objet_TTableDef.h"
#include "support/u_common.h"
#include "support/u_exceptions.h"
#include "sync/u_sync_conflict.h"
#include "sync/u_sync_log.h"
#include "sync/u_sync_progress.h"
#include "sync/u_sync_record.h"
#include "sync/u_sync_remote_keys.h"
#include "sync/u_sync_row_reader.h"
#include "sync/u_sync_sessions.h"
#include "sync/u_sync_statements.h"
#include "sync/u_sync_table_send.h"
#include "sync/u_sync_upsert_batch.h"

#include <limits>
#include <optional>

namespace {

// A delete names at most this many IDs: it locks a MyISAM table for its whole run. Fewer on a cluster that
// bounds the rows of a transaction below it.
constexpr size_t IdsPerDelete = 1000;
// Kept free below max_allowed_packet by a delete.
constexpr qint64 DeletePacketMargin = 1024;
// Deletions above this share of a table's remote rows are refused.
constexpr qint64 MaxDeletedPercent = 10;

} // namespace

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

// One table's merge: its local keys (ID, DT_EDIT) in ID order against the remote ones, one step per key,
// each of the three cases in a function of its own.
class TKeyMerge
{
public:
    // local reads the keys of the table, rows the whole row of one ID.
    TKeyMerge(TSessions &sessions, TLocalQuery &local, TLocalQuery &rows, TTableDef &table, TTableVerification &found,
              TUpsertBatch &batch)
        : FTable(table), FFound(found), FBatch(batch), FKeys(sessions.Connection(), table), FLocal(local), FRows(rows)
    {
        const std::optional<TRemoteColumn> stamp =
            sessions.Connection().Column(table.TableName, QStringLiteral("dt_edit"));
        FDigits = stamp ? stamp->FractionDigits : -1;
        TSessions::CommitTransaction(sessions.IBTransaction);
        FLocal.Close();
        FLocal.SetSQL(LocalKeysSql(table));
        FLocal.Open();
        FIdIndex = FLocal.FieldIndex(QStringLiteral("ID"));
        FEditIndex = FLocal.FieldIndex(QStringLiteral("DT_EDIT"));
        FRows.Close();
        FRows.ClearSQL();
        for (const QString &line : RowByIdLines(table))
            FRows.AddSQL(line);
    }

    // One key further on either side or both; false once both sides are spent. A local row passed is
    // told by rowPassed.
    bool Step(const std::function<void()> &rowPassed)
    {
        const bool hasLocal = !FLocal.Eof();
        if (hasLocal && !FLocalChecked)
            CheckLocalId();
        // Nothing may be under way on the session while a range is read.
        const bool hasRemote = FKeys.Has([this] { FBatch.Flush(); });
        if (!hasLocal && !hasRemote)
            return false;
        const qint64 localId = hasLocal ? FLocal.Field(FIdIndex).AsInteger() : 0;
        if (hasLocal && (!hasRemote || localId < FKeys.Current().Id)) {
            MissingInMySQL(localId);
            rowPassed();
        } else if (!hasLocal || FKeys.Current().Id < localId) {
            OnlyInMySQL();
        } else {
            OnBothSides(localId);
            rowPassed();
        }
        return true;
    }

    void Close()
    {
        FLocal.Close();
        FRows.Close();
    }

private:
    // The merge counts on IDs that increase: a NULL, a repeated ID or one out of order (a text column
    // sorted as text) would have it take rows that exist for rows that do not.
    void CheckLocalId()
    {
        const TLocalField id = FLocal.Field(FIdIndex);
        if (id.IsNull() || (FLastLocalId && id.AsInteger() <= *FLastLocalId))
            throw EDatabaseError(QStringLiteral("la colonne ID de la table locale %1 ne donne pas des ID croissants "
                                                "(%2 après %3) : vérification impossible")
                                     .arg(FTable.TableName, id.IsNull() ? QStringLiteral("NULL") : id.AsString(),
                                          FLastLocalId ? QString::number(*FLastLocalId) : QStringLiteral("rien")));
        FLastLocalId = id.AsInteger();
        FLocalChecked = true;
    }

    void NextLocal()
    {
        FLocal.Next();
        FLocalChecked = false;
    }

    void MissingInMySQL(qint64 localId)
    {
        ++FFound.Local;
        Send(qint32(localId));
        NextLocal();
    }

    void OnlyInMySQL()
    {
        ++FFound.Remote;
        ++FFound.RemoteOnly;
        if (FFound.Deleting && !FFound.TooMany) {
            if (qint64(FFound.ToDelete.size()) < FFound.Allowed)
                FFound.ToDelete.push_back(FKeys.Current().Id);
            else
                FFound.TooMany = true;
        }
        FKeys.Next();
    }

    void OnBothSides(qint64 localId)
    {
        ++FFound.Local;
        ++FFound.Remote;
        if (!SameStamp(FLocal.Field(FEditIndex), FKeys.Current(), FDigits))
            Send(qint32(localId)); // stale in MySQL
        NextLocal();
        FKeys.Next();
    }

    // The whole local row of the ID, read and sent; a row deleted meanwhile is not.
    void Send(qint32 id)
    {
        FRows.Close();
        FRows.SetParamInteger(QStringLiteral("ID"), id);
        FRows.Open();
        if (FRows.Eof())
            return;
        if (!FReader)
            FReader.emplace(FTable, FRows);
        ++FFound.Attempted;
        doSynchroRecord(FBatch, *FReader);
    }

    TTableDef &FTable;
    TTableVerification &FFound;
    TUpsertBatch &FBatch;
    TRemoteKeys FKeys;
    TLocalQuery &FLocal;
    TLocalQuery &FRows;
    std::optional<TRowReader> FReader;
    int FDigits = -1;
    int FIdIndex = -1;
    int FEditIndex = -1;
    std::optional<qint64> FLastLocalId;
    bool FLocalChecked = false;
};

} // namespace

TVerification::TVerification(TSessions &sessions, const TOperationContext &context)
    : FSessions(sessions), FContext(context), Query(sessions.IBDatabase, sessions.IBTransaction),
      QueryAll(sessions.IBDatabase, sessions.IBTransaction)
{
}

TVerification::~TVerification() = default;

TOperationResult TVerification::Run()
{
    FBreakLogged = false;
    TOperationSteps steps;
    steps.Begin = [this] { FContext.Log.OrderHeader(QStringLiteral("vérifier la base MySQL")); };
    steps.Work = [this] {
        if (!FSessions.EnsureDatabaseDistante() || !TSessions::CreateQuery(FSessions.Connection(), FRemoteQuery))
            return;
        for (TTableDef *table : FContext.Settings.TablesInFileOrder()) {
            if (!table->CanSynchro && table->Damage.isEmpty())
                continue;
            if (FSessions.RemoteGone())
                break; // the session was lost: its line is told, the tables after it are not verified
            if (FContext.StopAsked()) {
                if (!FBreakLogged)
                    FContext.Log.Add(QStringLiteral("Break"));
                break;
            }
            // Its mismatches were told as the sessions opened.
            if (FSessions.MappingsFit(*table))
                doVerifyTable(*table);
        }
    };
    steps.OnError = [this](const std::exception &error) {
        FContext.Log.AddFailure(QStringLiteral("exception: ") + ErrorMessage(error));
    };
    steps.End = QStringLiteral("FIN : vérifier la base MySQL");
    const TOperationResult result = RunOperation(FSessions, FContext, steps);
    FRemoteQuery.reset();
    return result;
}

bool TVerification::doVerifyTable(TTableDef &table)
{
    TTableVerification found;
    found.Deleting = FContext.Settings.SupprimerFichesEffacees;
    try {
        CompareTableKeys(table, found);
    } catch (const std::exception &error) {
        Query.Close();
        QueryAll.Close();
        if (IsLostConnection(error))
            FSessions.RemoteLost();
        FContext.Log.AddFailure(QStringLiteral("exception: doVerifyTable(") + table.TableName + QStringLiteral("): ") +
                                ErrorMessage(error));
    }
    found.Failed = found.Attempted - found.Sent;
    if (found.Completed && found.Deleting && found.RemoteOnly > 0 && !FSessions.RemoteGone())
        DeleteRemoteOnlyRowsIfSafe(table, found);
    FContext.Log.Add(VerificationSummary(table.TableName, found));
    return found.Completed && found.Failed == 0;
}

void TVerification::CompareTableKeys(TTableDef &table, TTableVerification &found)
{
    CheckMappings(table);
    TRemoteConnection &connection = FSessions.Connection();
    if (found.Deleting)
        connection.SelectRows(
            CountRowsSql(table),
            [&found](const TRemoteConnection::TRow &row) {
                found.Allowed = row.empty() ? 0 : row[0].toLongLong() * MaxDeletedPercent / 100;
            },
            1);
    TSyncLog &log = FContext.Log;
    TTableSend send(FSessions, FContext, table, TSyncOperation::Verification,
                    [&found](const std::vector<qint32> &ids) { found.Sent += qint64(ids.size()); });
    TUpsertBatch &batch = send.Batch();
    TKeyMerge merge(FSessions, Query, QueryAll, table, found, batch);
    const bool held = send.Send([&] {
        for (;;) {
            if (!merge.Step([this] { FContext.Progress.RowPassed(); })) {
                found.Completed = true;
                break;
            }
            if (batch.Lost())
                break;
            PumpEvents();
            if (FContext.StopAsked()) {
                log.Add(QStringLiteral("Break"));
                FBreakLogged = true;
                found.Interrupted = true;
                break;
            }
        }
    });
    if (!held)
        found.Completed = false;
    merge.Close();
}

void TVerification::DeleteRemoteOnlyRowsIfSafe(const TTableDef &table, TTableVerification &found)
{
    if (found.Local == 0) {
        FContext.Log.Add(QStringLiteral("vérification %1 : aucune fiche locale lue, aucune fiche MySQL n'est supprimée")
                             .arg(table.TableName));
    } else if (found.TooMany || found.RemoteOnly * 100 > found.Remote * MaxDeletedPercent) {
        FContext.Log.Add(
            QStringLiteral("vérification %1 : %2 fiches MySQL sur %3 n'existent plus en local, plus de %4 % : "
                           "aucune n'est supprimée. Vérifiez que config.ini désigne la bonne base CliniNova ; "
                           "si ces fiches doivent vraiment disparaître, videz la base MySQL puis remontez "
                           "toute la base CliniNova")
                .arg(table.TableName)
                .arg(found.RemoteOnly)
                .arg(found.Remote)
                .arg(MaxDeletedPercent));
    } else {
        DeleteRemoteRows(table, found.ToDelete, found.Deleted, found.Failed);
    }
}

void TVerification::DeleteRemoteRows(const TTableDef &table, const std::vector<qint64> &ids, qint64 &deleted,
                                     qint64 &failed)
{
    const qint64 packet = FSessions.Connection().MaxAllowedPacket();
    const qint64 maxBytes = packet > 0 ? packet - DeletePacketMargin : std::numeric_limits<qint64>::max();
    const qint64 withoutIds = DeleteRowsSql(table, {}).toUtf8().size();
    // A cluster replicates each delete whole, and refuses one that changes more rows than it allows.
    const size_t idsPerDelete = size_t(FSessions.ClusterLimits().RowsPerStatement(IdsPerDelete));
    size_t from = 0;
    while (from < ids.size()) {
        // As many IDs as the statement's bytes allow, one at least.
        size_t to = from;
        qint64 bytes = withoutIds;
        for (; to < ids.size() && to - from < idsPerDelete; ++to) {
            const qint64 more = QString::number(ids[to]).size() + 1;
            if (to > from && bytes + more > maxBytes)
                break;
            bytes += more;
        }
        DeleteRemoteRowsPart(table, ids.data() + from, ids.data() + to, deleted, failed);
        from = to;
        if (FSessions.RemoteGone()) {
            // The session is lost: nothing more can be deleted, and the rows left count as failed.
            failed += qint64(ids.size() - from);
            return;
        }
        PumpEvents();
    }
}

void TVerification::DeleteRemoteRowsPart(const TTableDef &table, const qint64 *from, const qint64 *to, qint64 &deleted,
                                         qint64 &failed)
{
    TRemoteQuery &query = *FRemoteQuery;
    const std::vector<qint64> part(from, to);
    try {
        query.Close();
        query.SetSQL(DeleteRowsSql(table, part));
        RetryOnConflict([&query] { query.ExecSQL(); });
        query.Close();
        for (const qint64 id : part)
            FContext.Log.Add(QStringLiteral("suppression ") + table.TableName + QStringLiteral(" ID=") +
                             QString::number(id));
        deleted += qint64(part.size());
        return;
    } catch (const std::exception &error) {
        query.Close();
        if (IsLostConnection(error))
            FSessions.RemoteLost();
        // As the inserts do: a refused delete is sent again in halves, down to the one ID that fails, so
        // that one row the server will not delete does not keep the others. Nothing more can pass once the
        // session is lost, nor without the right to delete or the table.
        if (part.size() > 1 && !IsLostConnection(error) && !IsAccessDenied(error) && !IsNoSuchTable(error)) {
            const qint64 *middle = from + part.size() / 2;
            DeleteRemoteRowsPart(table, from, middle, deleted, failed);
            DeleteRemoteRowsPart(table, middle, to, deleted, failed);
            return;
        }
        failed += qint64(part.size());
        for (const qint64 id : part)
            FContext.Log.AddFailure(QStringLiteral("error suppression ") + table.TableName + QStringLiteral(" ID=") +
                                    QString::number(id));
        FContext.Log.AddFailure(QStringLiteral("exception: ") + ConflictAwareMessage(error));
    }
}
