#pragma once

#include "sync/u_sync_view.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

class ISyncView;

// The first failure an operation told: its line as the log shows it, and the cause that the line after it
// gives when the line itself does not (a connection's "…: error").
struct TSyncFailure
{
    QString Line;
    QString Cause;
    TSyncCause Why;

    bool IsEmpty() const { return Line.isEmpty(); }
};

// The log of the operations: every line goes to the view, in the order the log shows them. A line is told
// either as information or as a failure; the first failure shown since the operation began is kept for its
// result, whatever the words of the other lines.
//
// A row handed to a batch holds its place in the log until the batch tells what became of it: the lines
// added meanwhile wait behind it, so that each keeps the place it has when every row is sent on its own.
// The rows are told in the order they were handed over.
//
// Threading: user-interface thread only.
class TSyncLog
{
public:
    // Lines that wait behind rows are not held back beyond this many, rows included: past it the owner of
    // the rows is asked to send them (OnQueueFull).
    static constexpr size_t MaxWaitingEntries = 20000;

    explicit TSyncLog(ISyncView &view) : FView(view) {}
    TSyncLog(const TSyncLog &) = delete;
    TSyncLog &operator=(const TSyncLog &) = delete;

    // A line of an operation, behind the rows that wait, if any.
    void Add(const QString &line);
    // A line that tells a failure; cause, when given, is the line after it that says why; why, what it is.
    void AddFailure(const QString &line, const QString &cause = {}, const TSyncCause &why = {});
    // A failure told at once, ahead of the rows that wait: what the owner of a batch tells of rows MySQL
    // took already.
    void AddFailureNow(const QString &line);
    // The opening of an operation the user ordered: 42 "=" then "Ordre : " and its name.
    void OrderHeader(const QString &order);

    // A row handed to a batch: the lines added from now on wait behind it.
    void RowWaits();
    // What became of the row that waits longest: sent, with its line; failed, with its two lines; or
    // dropped, untold (the session was lost before it could be sent). Then the lines that waited behind it
    // are shown, up to the next row that waits.
    void RowSent(const QString &line);
    // The same for the rows that wait longest, one line each, in their order: shown to the view in one
    // block with the lines that waited behind them.
    void RowsSent(const QStringList &lines);
    void RowFailed(const QString &line, const QString &cause, const TSyncCause &why = {});
    void RowDropped();
    // Called when MaxWaitingEntries wait: the owner of the rows sends them. Empty: none.
    void SetOnQueueFull(std::function<void()> onFull) { FOnQueueFull = std::move(onFull); }

    void BeginOperation()
    {
        FFirstFailure = {};
        FSentCount = 0;
    }
    // The rows told sent since the operation began.
    qint64 SentCount() const { return FSentCount; }
    // The first failure shown since the operation began; empty when none was.
    const TSyncFailure &FirstFailure() const { return FFirstFailure; }

private:
    struct TEntry
    {
        QString Line;
        QString Cause;
        bool Failure = false;
        bool WaitingRow = false;
        TSyncCause Why;
    };
    void Queue(TEntry entry);
    void Show(const QString &line, bool failure, const QString &cause = {}, const TSyncCause &why = {});
    // Keeps the first failure among the lines shown.
    void Noted(const QString &line, bool failure, const QString &cause, const TSyncCause &why);
    // The row at the front has been told: the lines behind it, up to the next row that waits, shown, or
    // added to block when one is given.
    void RowTold(QStringList *block = nullptr);

    ISyncView &FView;
    std::deque<TEntry> FQueue;
    size_t FWaitingRows = 0;
    std::function<void()> FOnQueueFull;
    TSyncFailure FFirstFailure;
    qint64 FSentCount = 0;
};
