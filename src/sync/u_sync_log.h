#pragma once

#include <QString>

class ISyncView;
class TUpsertBatch;

// The log of the operations: every line goes to the view, in the order the log shows them, and the first
// error line of an operation is kept for its end. While a batch is open, the operation's own lines wait in
// it, behind the rows read so far, so that each keeps the place it has when every row is sent on its own.
//
// Threading: user-interface thread only.
class TSyncLog
{
public:
    explicit TSyncLog(ISyncView &view) : FView(view) {}
    TSyncLog(const TSyncLog &) = delete;
    TSyncLog &operator=(const TSyncLog &) = delete;

    // A line of an operation: into the open batch, if any, else at once.
    void Add(const QString &line);
    // A line written at once: what a batch writes when its rows are through.
    void Show(const QString &line);
    // The opening of an operation the user ordered: 42 "=" then "Ordre : " and its name.
    void OrderHeader(const QString &order);

    // The first line that reported a failure since the operation began; empty when none did.
    const QString &FirstError() const { return FFirstError; }
    void BeginOperation() { FFirstError.clear(); }

    // Holds the lines in the batch while it lives.
    class TBatchScope
    {
    public:
        TBatchScope(TSyncLog &log, TUpsertBatch &batch) : FLog(log) { log.FOpenBatch = &batch; }
        ~TBatchScope() { FLog.FOpenBatch = nullptr; }
        TBatchScope(const TBatchScope &) = delete;
        TBatchScope &operator=(const TBatchScope &) = delete;

    private:
        TSyncLog &FLog;
    };

private:
    ISyncView &FView;
    TUpsertBatch *FOpenBatch = nullptr;
    QString FFirstError;
};
