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

TUpsertBatch::~TUpsertBatch() = default;

void TUpsertBatch::SetConnection(TRemoteConnection *connection)
{
    if (connection == FConnection)
        return;
    FConnection = connection;
    FSingle.reset();
    FTogether.clear();
}

void TUpsertBatch::AddRow(TRowValues row)
{
    FEntries.push_back({true, std::move(row), {}});
    if (++FWaitingRows >= FMaxRows)
        Flush();
}

void TUpsertBatch::AddLines(const QStringList &lines, bool failed)
{
    FFailed = FFailed || failed;
    for (const QString &line : lines)
        FEntries.push_back({false, {}, line});
    if (FEntries.size() >= MaxWaitingEntries)
        Flush();
}

bool TUpsertBatch::Flush()
{
    std::vector<const TRowValues *> rows;
    rows.reserve(size_t(FWaitingRows));
    for (const TEntry &entry : FEntries)
        if (entry.IsRow)
            rows.push_back(&entry.Row);
    const bool together = rows.size() > 1 && SendTogether(rows);
    for (const TEntry &entry : FEntries) {
        if (!entry.IsRow)
            FLog(entry.Line);
        else if (together)
            Accept(entry.Row.Id);
        else
            SendAlone(entry.Row);
    }
    FEntries.clear();
    FWaitingRows = 0;
    if (FAccepted && !FAcceptedIds.empty())
        FAccepted(FAcceptedIds);
    FAcceptedIds.clear();
    return !FFailed;
}

bool TUpsertBatch::SendTogether(const std::vector<const TRowValues *> &rows)
{
    if (!FConnection)
        return false;
    try {
        auto &statement = FTogether[int(rows.size())];
        if (!statement) {
            statement = std::make_unique<TRemoteQuery>(*FConnection);
            for (const QString &line : UpsertRowsLines(FTable, int(rows.size())))
                statement->AddSQL(line);
        }
        std::vector<TRemoteValue> values;
        values.reserve(rows.size() * rows.front()->Values.size());
        for (const TRowValues *row : rows)
            values.insert(values.end(), row->Values.begin(), row->Values.end());
        statement->ExecSQL(values);
        return true;
    } catch (const std::exception &) {
        return false; // each row is sent again on its own and reports its own failure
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
