#include "sync/u_sync_upsert_batch.h"

#include "core/u_objet_TTableDef.h"
#include "db/u_db_remote.h"
#include "support/u_exceptions.h"
#include "sync/u_sync_conflict.h"
#include "sync/u_sync_log.h"
#include "sync/u_sync_statements.h"

#include <algorithm>
#include <iterator>

namespace {

// Rows that a statement did not take are sent again in halves while there are more than this many: below,
// a half is refused often enough that one statement a row costs less.
constexpr int RowsSentAgainAlone = 16;

// The warnings that leave every value as it was sent: the server only tells that a syntax is deprecated
// (with a replacement, with the release that drops it, without a replacement). The same codes in both
// families.
constexpr int DeprecationWarnings[] = {1287, 1554, 1681};

} // namespace

bool StoredAsSent(unsigned int counted, const std::vector<TRemoteWarning> &listed)
{
    if (listed.size() < counted)
        return false;
    return std::all_of(listed.begin(), listed.end(), [](const TRemoteWarning &warning) {
        return std::find(std::begin(DeprecationWarnings), std::end(DeprecationWarnings), warning.Code) !=
               std::end(DeprecationWarnings);
    });
}

TUpsertBatch::TUpsertBatch(const TTableDef &table, TRemoteConnection &session, TSyncLog &log, TAccepted accepted)
    : FTable(table), FLog(log), FAccepted(std::move(accepted)), FSession(session), FBounds(table)
{
    // Lines that wait long behind the rows send them.
    FLog.SetOnQueueFull([this] { Send(false); });
}

TUpsertBatch::~TUpsertBatch()
{
    FLog.SetOnQueueFull({});
    // The lines behind rows left unflushed are shown all the same.
    const size_t untold = FEntries.size() + (FUnderWay ? FUnderWay->Entries.size() : 0);
    for (size_t i = 0; i < untold; ++i)
        FLog.RowDropped();
}

void TUpsertBatch::FollowSession()
{
    const quint64 number = FSession.SessionNumber();
    if (number == FSessionNumber)
        return;
    Complete();
    FSessionNumber = number;
    FServer = FSession.Server();
    FTogether.clear();

    const size_t valueCount = size_t(FTable.Fields.Count()) + 1;
    FFractionDigits.assign(valueCount, -1);
    FNotNull.assign(valueCount, false);
    FBounds = TBatchBounds(FTable);
    if (number == 0)
        return;
    for (size_t i = 0; i < valueCount; ++i) {
        const QString name =
            i + 1 < valueCount ? FTable.Fields.Items(qsizetype(i)).MySQLFieldName : QStringLiteral("dt_edit");
        if (const auto column = FSession.Column(FTable.TableName, name)) {
            FFractionDigits[i] = column->FractionDigits;
            FNotNull[i] = column->NotNull;
        }
    }
    FBounds = TBatchBounds(FTable, FServer, FSession.MaxAllowedPacket());
}

void TUpsertBatch::AddRow(TRowValues row)
{
    if (FLost)
        return; // nothing more reaches MySQL, and the row is not recorded
    FollowSession();
    CutFractions(row);
    const qint64 bytes = TBatchBounds::RowBytes(row);
    if (FBounds.RowTooLarge(bytes)) {
        AddFailedRow(QString::number(row.Id),
                     QStringLiteral("la ligne fait %1 octets à l'envoi, plus que max_allowed_packet du serveur "
                                    "MySQL (%2 octets)")
                         .arg(RemotePacketOverhead + bytes)
                         .arg(FBounds.PacketLimit()));
        return;
    }
    const bool alone = RefusesNull(row);
    if (FWaitingRows > 0 && alone)
        Send(false);
    // Full by bytes: the first rows go, as many as a count prepared before allows; the row joins the others.
    while (FWaitingRows > 0 && FWaitingBytes + bytes > FBounds.MaxBytes())
        Send(false, TBatchBounds::RoundedRows(FWaitingRows));
    FEntries.push_back({std::move(row), bytes});
    FLog.RowWaits();
    ++FWaitingRows;
    FWaitingBytes += bytes;
    if (alone || FWaitingRows >= FBounds.MaxRows())
        Send(false);
}

void TUpsertBatch::AddFailedRow(const QString &idText, const QString &message, bool ownValues)
{
    FFailed = true;
    bool named = false;
    const qint32 id = idText.toInt(&named);
    if (!ownValues)
        FTableRefused = true;
    else if (named)
        FRefusedRows.push_back({id, message});
    else
        FUnnamedFailures = true;
    // In its place among the rows that wait.
    const QString cause = QStringLiteral("exception: ") + message;
    FLog.AddFailure(FailedRowLine(idText), cause);
    FLog.AddFailure(cause);
}

QString TUpsertBatch::FailedRowLine(const QString &idText) const
{
    return QStringLiteral("error synchro ") + FTable.TableName + QStringLiteral(" ID=") + idText;
}

void TUpsertBatch::CutFractions(TRowValues &row) const
{
    for (size_t i = 0; i < row.Values.size() && i < FFractionDigits.size(); ++i) {
        if (auto *value = std::get_if<TDateTime>(&row.Values[i]))
            *value = CutFraction(*value, FFractionDigits[i]);
    }
}

bool TUpsertBatch::RefusesNull(const TRowValues &row) const
{
    for (size_t i = 0; i < row.Values.size() && i < FNotNull.size(); ++i)
        if (FNotNull[i] && std::holds_alternative<std::monostate>(row.Values[i]))
            return true;
    return false;
}

bool TUpsertBatch::Flush()
{
    Send(true);
    return !FFailed;
}

bool TUpsertBatch::FlushAfter(const std::function<void()> &work)
{
    try {
        work();
    } catch (...) {
        Flush();
        throw;
    }
    return Flush();
}

void TUpsertBatch::Send(bool waitForOutcome, int rowCount)
{
    Complete();
    std::vector<TEntry> entries;
    if (rowCount < 0 || rowCount >= FWaitingRows) {
        entries.swap(FEntries);
        rowCount = FWaitingRows;
        FWaitingRows = 0;
        FWaitingBytes = 0;
    } else {
        const auto end = FEntries.begin() + rowCount;
        for (auto entry = FEntries.begin(); entry != end; ++entry)
            FWaitingBytes -= entry->Bytes;
        entries.assign(std::make_move_iterator(FEntries.begin()), std::make_move_iterator(end));
        FEntries.erase(FEntries.begin(), end);
        FWaitingRows -= rowCount;
    }
    if (FLost) {
        QString cause;
        ReportLost(entries.data(), entries.data() + entries.size(), cause);
    } else if (rowCount > 1 && FSessionNumber != 0) {
        TUnderWay sent{std::move(entries), {}, nullptr};
        try {
            sent.Statement = Together(rowCount);
            sent.Values = ValuesOf(sent.Entries.data(), sent.Entries.data() + sent.Entries.size());
            sent.Statement->StartExecSQL(sent.Values);
            FUnderWay = std::move(sent);
        } catch (const std::exception &error) {
            Report(sent.Entries, false, ErrorMessage(error), IsLostConnection(error)); // sent again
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
    bool taken = false;
    bool lost = false;
    QString cause;
    try {
        RetryOnConflict([&sent] { sent.Statement->FinishExecSQL(); },
                        [&sent] { sent.Statement->ExecSQL(sent.Values); });
        taken = StoredAsSent(sent.Statement->Warnings(), sent.Statement->WarningList());
    } catch (const std::exception &error) {
        cause = ErrorMessage(error);
        lost = IsLostConnection(error);
    }
    Report(sent.Entries, taken, cause, lost);
}

TRemoteStatement *TUpsertBatch::Together(int rowCount)
{
    auto &statement = FTogether[rowCount];
    if (!statement)
        statement = NewStatement(rowCount);
    return statement.get();
}

std::unique_ptr<TRemoteStatement> TUpsertBatch::NewStatement(int rowCount) const
{
    return std::make_unique<TRemoteStatement>(FSession,
                                              UpsertRowsLines(FTable, rowCount, FServer).join(QLatin1Char('\n')));
}

std::vector<TRemoteValue> TUpsertBatch::ValuesOf(const TEntry *from, const TEntry *to)
{
    std::vector<TRemoteValue> values;
    for (const TEntry *entry = from; entry != to; ++entry)
        values.insert(values.end(), entry->Row.Values.begin(), entry->Row.Values.end());
    return values;
}

void TUpsertBatch::ReportTaken(const TEntry *from, const TEntry *to)
{
    for (const TEntry *entry = from; entry != to; ++entry)
        Accept(entry->Row.Id);
}

void TUpsertBatch::Report(const std::vector<TEntry> &entries, bool sentTogether, QString cause, bool lost)
{
    if (sentTogether)
        ReportTaken(entries.data(), entries.data() + entries.size());
    else
        SendAgain(entries.data(), entries.data() + entries.size(), cause, !lost);
}

void TUpsertBatch::SendAgain(const TEntry *from, const TEntry *to, QString &cause, bool inHalves)
{
    if (!inHalves) {
        ReportLost(from, to, cause);
        return;
    }
    const int rows = int(to - from);
    if (rows <= RowsSentAgainAlone || FSessionNumber == 0) {
        for (const TEntry *entry = from; entry != to; ++entry) {
            if (FLost)
                FLog.RowDropped(); // not sent, not recorded: the next run sends it
            else
                SendAlone(entry->Row, cause);
        }
        return;
    }
    const TEntry *middle = from + rows / 2;
    for (const auto &[first, last] : {std::pair(from, middle), std::pair(middle, to)}) {
        if (!inHalves) { // the connection was lost with the first half
            SendAgain(first, last, cause, false);
            continue;
        }
        QString error;
        switch (SendTogetherNow(first, last, error)) {
        case TOutcome::Taken:
            break;
        case TOutcome::Refused:
            SendAgain(first, last, cause, true);
            break;
        case TOutcome::Lost:
            cause = error; // what the first row that fails alone is told
            inHalves = false;
            SendAgain(first, last, cause, false);
            break;
        }
    }
}

TUpsertBatch::TOutcome TUpsertBatch::SendTogetherNow(const TEntry *from, const TEntry *to, QString &error)
{
    const int rows = int(to - from);
    try {
        // A count the batch does not send otherwise is prepared for this statement only: halves of every
        // size would hold as many statements on the server.
        std::unique_ptr<TRemoteStatement> once;
        TRemoteStatement *statement = nullptr;
        if (const auto kept = FTogether.find(rows); kept != FTogether.end()) {
            statement = kept->second.get();
        } else {
            once = NewStatement(rows);
            statement = once.get();
        }
        const std::vector<TRemoteValue> values = ValuesOf(from, to);
        RetryOnConflict([statement, &values] { statement->ExecSQL(values); });
        if (!StoredAsSent(statement->Warnings(), statement->WarningList()))
            return TOutcome::Refused;
    } catch (const std::exception &caught) {
        error = ErrorMessage(caught);
        return IsLostConnection(caught) ? TOutcome::Lost : TOutcome::Refused;
    }
    ReportTaken(from, to);
    return TOutcome::Taken;
}

void TUpsertBatch::SendAlone(const TRowValues &row, QString &cause)
{
    try {
        if (FSessionNumber == 0)
            throw EDatabaseError(QStringLiteral("Pas de session MySQL ouverte"));
        // The statement of several rows, for one: each value travels once, as the size bound counts it.
        TRemoteStatement *statement = Together(1);
        RetryOnConflict([statement, &row] { statement->ExecSQL(row.Values); });
        Accept(row.Id);
    } catch (const std::exception &error) {
        if (IsLostConnection(error)) {
            QString lost = ErrorMessage(error);
            const TEntry entry{row, 0};
            ReportLost(&entry, &entry + 1, lost);
            return;
        }
        const QString message = ConflictAwareMessage(error);
        cause.clear();
        FFailed = true;
        if (IsValueRefused(error))
            FRefusedRows.push_back({row.Id, message});
        else
            FTableRefused = true;
        FLog.RowFailed(FailedRowLine(QString::number(row.Id)), QStringLiteral("exception: ") + message);
    }
}

void TUpsertBatch::ReportLost(const TEntry *from, const TEntry *to, QString &cause)
{
    FFailed = true;
    for (const TEntry *entry = from; entry != to; ++entry) {
        if (FLost) {
            FLog.RowDropped();
        } else {
            // The row in flight tells the cause, once; the rows after it are neither sent nor recorded.
            FLost = true;
            FLog.RowFailed(FailedRowLine(QString::number(entry->Row.Id)), QStringLiteral("exception: ") + cause);
        }
    }
    cause.clear();
}

void TUpsertBatch::Accept(qint32 id)
{
    // One allocation for the line: there is one a row.
    constexpr QLatin1String Prefix("synchro ");
    constexpr QLatin1String IdLabel(" ID=");
    constexpr qsizetype LongestId = 11; // -2147483648
    QString line;
    line.reserve(Prefix.size() + FTable.TableName.size() + IdLabel.size() + LongestId);
    line.append(Prefix).append(FTable.TableName).append(IdLabel).append(QString::number(id));
    FLog.RowSent(line);
    FAcceptedIds.push_back(id);
    ++FTaken;
}
