/*
 * Passes each log line on to the main window first, then tallies it in the public counters, so
 * that a run can be judged by its figures. Both overrides feed Count, which sorts a line by its
 * fixed beginning, end or whole text.
 */
#include "u_bench_window.h"

#include <QRegularExpression>

void TBenchWindow::AddToLog(const QString &message)
{
    TFMain::AddToLog(message);
    Count(message);
}

void TBenchWindow::AddLinesToLog(const QStringList &messages)
{
    TFMain::AddLinesToLog(messages);
    for (const QString &message : messages)
        Count(message);
}

void TBenchWindow::Count(const QString &message)
{
    // The lines of rows, one a row, are told apart first: searching them for an error would weigh on the
    // figures of the operation measured.
    if (message.startsWith(QLatin1String("synchro "))) {
        ++Sent;
        return;
    }
    if (message.endsWith(u": déjà fait")) {
        ++Skipped;
        return;
    }
    if (message == QLatin1String("doConnectToDatabaseDistante: OK"))
        ++RemoteConnections;
    else if (message == QLatin1String("Break"))
        ++Breaks;
    else if (message.startsWith(QLatin1String("FIN : ")))
        Finished = true;
    else if (message.startsWith(u"vérification ")) {
        // Static, so the pattern is compiled once: "vérification clients : 120 fiches locales"
        // adds 120 to Verified.
        static const QRegularExpression summary(QStringLiteral("^vérification \\S+ : (\\d+) fiches locales"));
        const QRegularExpressionMatch match = summary.match(message);
        if (match.hasMatch())
            Verified += match.captured(1).toLongLong();
    }
    // Tested apart from the chain above, so a line counted there can also be kept here, up to
    // five.
    if ((message.contains(QLatin1String("error"), Qt::CaseInsensitive) ||
         message.startsWith(QLatin1String("exception"))) &&
        Errors.size() < 5)
        Errors.append(message);
}
