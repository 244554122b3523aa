#include "sync/u_sync_log.h"

#include "support/u_log_text.h"
#include "sync/u_sync_view.h"

void TSyncLog::Add(const QString &line)
{
    if (FQueue.empty())
        Show(line, false);
    else
        Queue({line, {}, false, false, {}});
}

void TSyncLog::AddFailure(const QString &line, const QString &cause, const TSyncCause &why)
{
    if (FQueue.empty())
        Show(line, true, cause, why);
    else
        Queue({line, cause, true, false, why});
}

void TSyncLog::AddFailureNow(const QString &line)
{
    Show(line, true);
}

void TSyncLog::OrderHeader(const QString &order)
{
    Add(QString(42, QLatin1Char('=')));
    Add(QStringLiteral("Ordre : ") + order);
}

void TSyncLog::Queue(TEntry entry)
{
    FQueue.push_back(std::move(entry));
    if (FQueue.size() >= MaxWaitingEntries && FOnQueueFull)
        FOnQueueFull();
}

void TSyncLog::RowWaits()
{
    FQueue.push_back({{}, {}, false, true, {}});
    ++FWaitingRows;
}

void TSyncLog::RowSent(const QString &line)
{
    ++FSentCount;
    Show(line, false);
    RowTold();
}

void TSyncLog::RowsSent(const QStringList &lines)
{
    FSentCount += lines.size();
    QStringList block;
    block.reserve(lines.size());
    for (const QString &line : lines) {
        block.append(line);
        RowTold(&block);
    }
    FView.AddLinesToLog(block);
}

void TSyncLog::RowFailed(const QString &line, const QString &cause, const TSyncCause &why)
{
    Show(line, true, cause, why);
    Show(cause, true);
    RowTold();
}

void TSyncLog::RowDropped()
{
    RowTold();
}

void TSyncLog::RowTold(QStringList *block)
{
    // The rows are told in the order they came, and the lines before the first that waits are shown
    // already: the row told is the one at the front.
    if (FWaitingRows == 0)
        return;
    FQueue.pop_front();
    --FWaitingRows;
    while (!FQueue.empty() && !FQueue.front().WaitingRow) {
        const TEntry entry = std::move(FQueue.front());
        FQueue.pop_front();
        if (block) {
            Noted(entry.Line, entry.Failure, entry.Cause, entry.Why);
            block->append(entry.Line);
        } else {
            Show(entry.Line, entry.Failure, entry.Cause, entry.Why);
        }
    }
}

void TSyncLog::Noted(const QString &line, bool failure, const QString &cause, const TSyncCause &why)
{
    // The view shows each line escaped (LogLineText); the failure kept for the operation's result, told
    // elsewhere, is escaped here.
    if (failure && FFirstFailure.IsEmpty())
        FFirstFailure = {LogLineText(line), LogLineText(cause), why};
}

void TSyncLog::Show(const QString &line, bool failure, const QString &cause, const TSyncCause &why)
{
    Noted(line, failure, cause, why);
    FView.AddToLog(line);
}
