#include "sync/u_sync_log.h"

#include "support/u_log_text.h"
#include "sync/u_sync_upsert_batch.h"
#include "sync/u_sync_view.h"

namespace {

// The lines that report a failure: "exception: …", "error …", and "…: error" of a connection.
bool IsErrorLine(const QString &line)
{
    return line.startsWith(QLatin1String("exception: ")) || line.startsWith(QLatin1String("error ")) ||
           line.endsWith(QLatin1String(": error"));
}

} // namespace

void TSyncLog::Add(const QString &line)
{
    if (FOpenBatch)
        FOpenBatch->AddLines({line});
    else
        Show(line);
}

void TSyncLog::Show(const QString &line)
{
    // The view shows each line escaped (LogLineText); the line kept for the end of the operation, told
    // elsewhere, is escaped here.
    if (FFirstError.isEmpty() && IsErrorLine(line))
        FFirstError = LogLineText(line);
    FView.AddToLog(line);
}

void TSyncLog::OrderHeader(const QString &order)
{
    Add(QString(42, QLatin1Char('=')));
    Add(QStringLiteral("Ordre : ") + order);
}
