#include "sync/u_sync_upsert_batch.h"

#include "core/u_objet_TTableDef.h"
#include "db/u_db_remote.h"
#include "support/u_exceptions.h"
#include "sync/u_sync_conflict.h"
#include "sync/u_sync_log.h"
#include "sync/u_sync_statements.h"

#include <algorithm>
#include <charconv>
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
    : FTable(table), FLog(log), FAccepted(std::move(accepted)), FSession(session), FBounds(table),
      FValueCount(size_t(table.Fields.Count()) + 1),
      FTakenLine(QStringLiteral("synchro ") + table.TableName + QStringLiteral(" ID="))
{
    // Lines that wait long behind the rows send them.
    FLog.SetOnQueueFull([this] { Send(false); });
}

TUpsertBatch::~TUpsertBatch()
{
    FLog.SetOnQueueFull({});
    // The lines behind rows left unflushed are shown all the same.
    const size_t untold = FWaiting.Entries.size() + (FUnderWay ? FUnderWay->Rows.Entries.size() : 0);
    for (size_t i = 0; i < untold; ++i)
        FLog.RowDropped();
}

TUpsertBatch::TRange TUpsertBatch::RangeOf(const TRows &rows) const
{
    return {rows.Entries.data(), rows.Values.data(), int(rows.Entries.size())};
}

TUpsertBatch::TRange TUpsertBatch::Part(const TRange &range, int from, int to) const
{
    return {range.Entries + from, range.Values + size_t(from) * FValueCount, to - from};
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

    FFractionDigits.assign(FValueCount, -1);
    FNotNull.assign(FValueCount, false);
    FBounds = TBatchBounds(FTable);
    if (number == 0)
        return;
    for (size_t i = 0; i < FValueCount; ++i) {
        const QString name =
            i + 1 < FValueCount ? FTable.Fields.Items(qsizetype(i)).MySQLFieldName : QStringLiteral("dt_edit");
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
    if (row.Values.size() != FValueCount)
        throw EDatabaseError(QStringLiteral("%1 values for a row of %2").arg(row.Values.size()).arg(FValueCount));
    FWaiting.Values.insert(FWaiting.Values.end(), std::make_move_iterator(row.Values.begin()),
                           std::make_move_iterator(row.Values.end()));
    AddWaitingRow(row.Id);
}

void TUpsertBatch::AddRow(const TRowReader &reader)
{
    if (FWaiting.Values.capacity() == 0)
        FWaiting.Values.reserve(size_t(FBounds.MaxRows()) * FValueCount);
    const qint32 id = reader.ReadInto(FWaiting.Values);
    if (FLost) {
        FWaiting.Values.resize(FWaiting.Values.size() - FValueCount);
        return; // nothing more reaches MySQL, and the row is not recorded
    }
    AddWaitingRow(id);
}

void TUpsertBatch::AddWaitingRow(qint32 id)
{
    FollowSession();
    TRemoteValue *values = FWaiting.Values.data() + FWaiting.Values.size() - FValueCount;
    CutFractions(values);
    const qint64 bytes = TBatchBounds::RowBytes(values, FValueCount);
    if (FBounds.RowTooLarge(bytes)) {
        FWaiting.Values.resize(FWaiting.Values.size() - FValueCount);
        AddFailedRow(QString::number(id),
                     QStringLiteral("la ligne fait %1 octets à l'envoi, plus que max_allowed_packet du serveur "
                                    "MySQL (%2 octets)")
                         .arg(RemotePacketOverhead + bytes)
                         .arg(FBounds.PacketLimit()));
        return;
    }
    const bool alone = RefusesNull(values);
    if (FWaitingRows > 0 && alone)
        Send(false);
    // Full by bytes: the first rows go, as many as a count prepared before allows; the row joins the others.
    while (FWaitingRows > 0 && FWaitingBytes + bytes > FBounds.MaxBytes())
        Send(false, TBatchBounds::RoundedRows(FWaitingRows));
    FWaiting.Entries.push_back({id, bytes});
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
    FLog.AddFailure(FailedRowLine(idText), cause,
                    {named ? TSyncCause::TKind::RowRefused : TSyncCause::TKind::Other, FTable.TableName, id});
    FLog.AddFailure(cause);
}

QString TUpsertBatch::FailedRowLine(const QString &idText) const
{
    return QStringLiteral("error synchro ") + FTable.TableName + QStringLiteral(" ID=") + idText;
}

void TUpsertBatch::CutFractions(TRemoteValue *values) const
{
    for (size_t i = 0; i < FValueCount && i < FFractionDigits.size(); ++i) {
        if (auto *value = std::get_if<TDateTime>(&values[i]))
            *value = CutFraction(*value, FFractionDigits[i]);
    }
}

bool TUpsertBatch::RefusesNull(const TRemoteValue *values) const
{
    for (size_t i = 0; i < FValueCount && i < FNotNull.size(); ++i)
        if (FNotNull[i] && std::holds_alternative<std::monostate>(values[i]))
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

TUpsertBatch::TRows TUpsertBatch::TakeWaiting(int rowCount)
{
    TRows taken;
    const size_t values = size_t(rowCount) * FValueCount;
    if (rowCount == FWaitingRows && values == FWaiting.Values.size()) {
        std::swap(taken, FWaiting);
        FWaiting.Values.reserve(taken.Values.capacity());
    } else {
        // The rows that stay, and the values of a row being added, move to the front.
        taken.Entries.assign(FWaiting.Entries.begin(), FWaiting.Entries.begin() + rowCount);
        FWaiting.Entries.erase(FWaiting.Entries.begin(), FWaiting.Entries.begin() + rowCount);
        taken.Values.assign(std::make_move_iterator(FWaiting.Values.begin()),
                            std::make_move_iterator(FWaiting.Values.begin() + qsizetype(values)));
        FWaiting.Values.erase(FWaiting.Values.begin(), FWaiting.Values.begin() + qsizetype(values));
    }
    for (const TEntry &entry : taken.Entries)
        FWaitingBytes -= entry.Bytes;
    FWaitingRows -= rowCount;
    return taken;
}

void TUpsertBatch::Send(bool waitForOutcome, int rowCount)
{
    // The statement under way is answered first. When MySQL took it as sent, its rows are told once the
    // next statement is on its way, while the server works on it, and recorded with the rows of this
    // send, as before.
    std::optional<TRows> taken = FinishTaken();
    if (rowCount < 0 || rowCount > FWaitingRows)
        rowCount = FWaitingRows;
    TUnderWay sent{TakeWaiting(rowCount), nullptr};
    const TRange range = RangeOf(sent.Rows);
    const auto tellTaken = [&] {
        if (taken)
            ReportTaken(RangeOf(*std::exchange(taken, std::nullopt)));
    };
    if (FLost) {
        tellTaken();
        QString cause;
        ReportLost(range, cause);
    } else if (rowCount > 1 && FSessionNumber != 0) {
        bool started = false;
        try {
            sent.Statement = Together(rowCount);
            sent.Statement->StartExecSQL(range.Values, size_t(rowCount) * FValueCount);
            FUnderWay = std::move(sent);
            started = true;
        } catch (const std::exception &error) {
            tellTaken();
            Report(range, false, ErrorMessage(error), IsLostConnection(error)); // sent again
        }
        if (started)
            tellTaken();
        if (waitForOutcome)
            Complete();
    } else {
        tellTaken();
        Report(range, false);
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
    if (std::optional<TRows> taken = FinishTaken())
        ReportTaken(RangeOf(*taken));
}

std::optional<TUpsertBatch::TRows> TUpsertBatch::FinishTaken()
{
    if (!FUnderWay)
        return std::nullopt;
    TUnderWay sent = std::move(*FUnderWay);
    FUnderWay.reset();
    bool taken = false;
    bool lost = false;
    QString cause;
    const TRange range = RangeOf(sent.Rows);
    try {
        RetryOnConflict([&sent] { sent.Statement->FinishExecSQL(); },
                        [&sent, &range, this] {
                            sent.Statement->ExecSQL(range.Values, size_t(range.Count) * FValueCount);
                        });
        taken = StoredAsSent(sent.Statement->Warnings(), sent.Statement->WarningList());
    } catch (const std::exception &error) {
        cause = ErrorMessage(error);
        lost = IsLostConnection(error);
    }
    if (!taken) {
        Report(range, false, cause, lost);
        return std::nullopt;
    }
    return std::move(sent.Rows);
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

void TUpsertBatch::ReportTaken(const TRange &range)
{
    RecordTaken(range);
    TellTaken(range);
}

void TUpsertBatch::RecordTaken(const TRange &range)
{
    for (int i = 0; i < range.Count; ++i)
        FAcceptedIds.push_back(range.Entries[i].Id);
    FTaken += range.Count;
}

void TUpsertBatch::TellTaken(const TRange &range)
{
    // Each line made once, in its final form, and the lines of a statement told together.
    constexpr qsizetype LongestId = 11; // -2147483648
    QStringList lines;
    lines.reserve(range.Count);
    for (int i = 0; i < range.Count; ++i) {
        char digits[LongestId];
        const char *end = std::to_chars(digits, digits + LongestId, range.Entries[i].Id).ptr;
        QString line;
        line.reserve(FTakenLine.size() + LongestId);
        line.append(FTakenLine).append(QLatin1String(digits, end));
        lines.append(std::move(line));
    }
    FLog.RowsSent(lines);
}

void TUpsertBatch::Report(const TRange &range, bool sentTogether, QString cause, bool lost)
{
    if (sentTogether)
        ReportTaken(range);
    else
        SendAgain(range, cause, !lost);
}

void TUpsertBatch::SendAgain(const TRange &range, QString &cause, bool inHalves)
{
    if (!inHalves) {
        ReportLost(range, cause);
        return;
    }
    const int rows = range.Count;
    if (rows <= RowsSentAgainAlone || FSessionNumber == 0) {
        for (int i = 0; i < rows; ++i) {
            if (FLost)
                FLog.RowDropped(); // not sent, not recorded: the next run sends it
            else
                SendAlone(Part(range, i, i + 1), cause);
        }
        return;
    }
    const int middle = rows / 2;
    for (const auto &[first, last] : {std::pair(0, middle), std::pair(middle, rows)}) {
        const TRange half = Part(range, first, last);
        if (!inHalves) { // the connection was lost with the first half
            SendAgain(half, cause, false);
            continue;
        }
        QString error;
        switch (SendTogetherNow(half, error)) {
        case TOutcome::Taken:
            break;
        case TOutcome::Refused:
            SendAgain(half, cause, true);
            break;
        case TOutcome::Lost:
            cause = error; // what the first row that fails alone is told
            inHalves = false;
            SendAgain(half, cause, false);
            break;
        }
    }
}

TUpsertBatch::TOutcome TUpsertBatch::SendTogetherNow(const TRange &range, QString &error)
{
    const int rows = range.Count;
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
        const size_t count = size_t(rows) * FValueCount;
        RetryOnConflict([statement, &range, count] { statement->ExecSQL(range.Values, count); });
        if (!StoredAsSent(statement->Warnings(), statement->WarningList()))
            return TOutcome::Refused;
    } catch (const std::exception &caught) {
        error = ErrorMessage(caught);
        return IsLostConnection(caught) ? TOutcome::Lost : TOutcome::Refused;
    }
    ReportTaken(range);
    return TOutcome::Taken;
}

void TUpsertBatch::SendAlone(const TRange &row, QString &cause)
{
    const qint32 id = row.Entries[0].Id;
    try {
        if (FSessionNumber == 0)
            throw EDatabaseError(QStringLiteral("Pas de session MySQL ouverte"));
        // The statement of several rows, for one: each value travels once, as the size bound counts it.
        TRemoteStatement *statement = Together(1);
        RetryOnConflict([statement, &row, this] { statement->ExecSQL(row.Values, FValueCount); });
        Accept(id);
    } catch (const std::exception &error) {
        if (IsLostConnection(error)) {
            QString lost = ErrorMessage(error);
            ReportLost(row, lost);
            return;
        }
        const QString message = ConflictAwareMessage(error);
        cause.clear();
        FFailed = true;
        if (IsValueRefused(error))
            FRefusedRows.push_back({id, message});
        else
            FTableRefused = true;
        FLog.RowFailed(FailedRowLine(QString::number(id)), QStringLiteral("exception: ") + message,
                       {TSyncCause::TKind::RowRefused, FTable.TableName, id});
    }
}

void TUpsertBatch::ReportLost(const TRange &range, QString &cause)
{
    FFailed = true;
    for (int i = 0; i < range.Count; ++i) {
        if (FLost) {
            FLog.RowDropped();
        } else {
            // The row in flight tells the cause, once; the rows after it are neither sent nor recorded.
            FLost = true;
            FLog.RowFailed(FailedRowLine(QString::number(range.Entries[i].Id)), QStringLiteral("exception: ") + cause,
                           {TSyncCause::TKind::MySQLLost, FTable.TableName, range.Entries[i].Id});
        }
    }
    cause.clear();
}

void TUpsertBatch::Accept(qint32 id)
{
    const TEntry entry{id, 0};
    ReportTaken({&entry, nullptr, 1});
}
