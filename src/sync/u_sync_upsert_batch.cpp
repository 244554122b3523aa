#include "u_sync_upsert_batch.h"

#include "u_db_remote.h"
#include "u_exceptions.h"
#include "u_objet_TTableDef.h"
#include "u_sync_statements.h"

namespace {

// Enough rows to hide a long round trip, few enough to stay far below the server's packet and
// placeholder limits.
constexpr int RowsPerStatement = 1000;
constexpr int MaxPlaceholders = 60000;
// Lines alone (rows already sent) are not held back longer than this.
constexpr size_t MaxWaitingEntries = 4 * RowsPerStatement;

} // namespace

TUpsertBatch::TUpsertBatch(const TTableDef &table, TLog log, TAccepted accepted)
    : FTable(table), FLog(std::move(log)), FAccepted(std::move(accepted)),
      FMaxRows(std::max(1, std::min(RowsPerStatement, MaxPlaceholders / int(table.Fields.Count() + 1))))
{
}

TUpsertBatch::~TUpsertBatch()
{
    // An error left the caller before the last flush: the statement under way still gets its lines.
    Complete();
    DeliverAccepted();
}

void TUpsertBatch::SetConnection(TRemoteConnection *connection)
{
    if (connection == FConnection)
        return;
    Complete();
    FConnection = connection;
    FSingle.reset();
    FTogether.clear();
}

void TUpsertBatch::AddRow(TRowValues row)
{
    FEntries.push_back({true, std::move(row), {}});
    if (++FWaitingRows >= FMaxRows)
        Send(false);
}

void TUpsertBatch::AddLines(const QStringList &lines, bool failed)
{
    FFailed = FFailed || failed;
    for (const QString &line : lines)
        FEntries.push_back({false, {}, line});
    if (FEntries.size() >= MaxWaitingEntries)
        Send(false);
}

bool TUpsertBatch::Flush()
{
    Send(true);
    return !FFailed;
}

void TUpsertBatch::Send(bool waitForOutcome)
{
    Complete();
    std::vector<TEntry> entries;
    entries.swap(FEntries);
    const int rowCount = FWaitingRows;
    FWaitingRows = 0;
    if (rowCount > 1 && FConnection) {
        TUnderWay sent{std::move(entries), {}, nullptr};
        try {
            sent.Statement = Together(rowCount);
            for (const TEntry &entry : sent.Entries)
                if (entry.IsRow)
                    sent.Values.insert(sent.Values.end(), entry.Row.Values.begin(), entry.Row.Values.end());
            sent.Statement->StartExecSQL(sent.Values);
            FUnderWay = std::move(sent);
        } catch (const std::exception &) {
            Report(sent.Entries, false); // each row is sent again on its own and reports its own failure
        }
        if (waitForOutcome)
            Complete();
    } else {
        Report(entries, false);
    }
    DeliverAccepted();
}

void TUpsertBatch::DeliverAccepted()
{
    if (FAccepted && !FAcceptedIds.empty())
        FAccepted(FAcceptedIds);
    FAcceptedIds.clear();
}

void TUpsertBatch::Complete()
{
    if (!FUnderWay)
        return;
    TUnderWay sent = std::move(*FUnderWay);
    FUnderWay.reset();
    bool taken = true;
    try {
        sent.Statement->FinishExecSQL();
    } catch (const std::exception &) {
        taken = false;
    }
    Report(sent.Entries, taken);
}

TRemoteQuery *TUpsertBatch::Together(int rowCount)
{
    auto &statement = FTogether[rowCount];
    if (!statement) {
        statement = std::make_unique<TRemoteQuery>(*FConnection);
        for (const QString &line : UpsertRowsLines(FTable, rowCount))
            statement->AddSQL(line);
    }
    return statement.get();
}

void TUpsertBatch::Report(const std::vector<TEntry> &entries, bool sentTogether)
{
    for (const TEntry &entry : entries) {
        if (!entry.IsRow)
            FLog(entry.Line);
        else if (sentTogether)
            Accept(entry.Row.Id);
        else
            SendAlone(entry.Row);
    }
}

void TUpsertBatch::SendAlone(const TRowValues &row)
{
    try {
        if (!FConnection)
            throw EDatabaseError(QStringLiteral("Pas de session MySQL ouverte"));
        if (!FSingle) {
            FSingle = std::make_unique<TRemoteQuery>(*FConnection);
            for (const QString &line : UpsertLines(FTable))
                FSingle->AddSQL(line);
        }
        for (qsizetype i = 0; i < FTable.Fields.Count(); ++i)
            FSingle->SetParam(FTable.Fields.Items(i).MySQLFieldName, row.Values.at(size_t(i)));
        FSingle->SetParam(QStringLiteral("dt_edit"), row.Values.back());
        FSingle->ExecSQL();
        Accept(row.Id);
    } catch (const std::exception &error) {
        FFailed = true;
        FLog(QStringLiteral("error synchro ") + FTable.TableName + QStringLiteral(" ID=") + QString::number(row.Id));
        FLog(QStringLiteral("exception: ") + ErrorMessage(error));
    }
}

void TUpsertBatch::Accept(qint32 id)
{
    FLog(QStringLiteral("synchro ") + FTable.TableName + QStringLiteral(" ID=") + QString::number(id));
    FAcceptedIds.push_back(id);
}
