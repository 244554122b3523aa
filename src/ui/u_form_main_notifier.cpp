/*
 * Turns the engine's reports of progress, end and stall, and the journal's failures, into a title,
 * a hint and a failure state. The reporting methods finish in Show, which adds the standing
 * failure lines and signals only text that differs from what was last shown. The failure state is
 * derived from three independent reasons, so a method that changes one reads Failing() beforehand
 * and hands it to FailingMayHaveChanged.
 */
#include "ui/u_form_main_notifier.h"

#include "support/u_clock.h"

const QString TSyncNotifier::RestTitle = QStringLiteral("CliniNova - Tidewell");
const QString TSyncNotifier::RestHint = QStringLiteral("Outil de sauvegarde de CliniNova");

// Starting from the rest texts emits nothing, so a listener reads Title() and Hint() for its first
// display.
TSyncNotifier::TSyncNotifier(QObject *parent) : QObject(parent), FTitle(RestTitle), FHint(RestHint) {}

QString TSyncNotifier::FormatRows(qint64 rows)
{
    QString digits = QString::number(qAbs(rows));
    // Going from right to left keeps the remaining positions valid: 1234567 becomes "1234 567",
    // then "1 234 567". The sign is added afterwards so that it is not counted as a digit.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(' '));
    return rows < 0 ? QLatin1Char('-') + digits : digits;
}

QString TSyncNotifier::FormatDuration(qint64 milliseconds)
{
    // Rounds to the nearest second before choosing the unit: 59 500 ms gives 60, shown as "1 min
    // 00 s". Negative durations give 0.
    const qint64 seconds = qMax<qint64>(0, (milliseconds + 500) / 1000);
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'));
}

void TSyncNotifier::Progress(const TSyncProgress &progress)
{
    const quint32 now = GetTickCount();
    bool fresh = false;
    if (!FRunning) {
        FRunning = true;
        FStartTick = now;
        fresh = true;
    }
    const bool upload = progress.Operation == TSyncOperation::Upload;
    // The cap covers more rows than the announced total; cycles and verifications stay at 0, so
    // only time, table or operation refreshes them.
    const int percent =
        !upload || progress.Total <= 0 ? 0 : int(qMin<qint64>(100, progress.Rows * 100 / progress.Total));
    // Most rows change nothing worth showing: they end here.
    if (!fresh && percent == FPercent && now - FHintTick < HintEveryMs && progress.Table == FLast.Table &&
        progress.Operation == FLast.Operation)
        return;
    // Stored only for reports that are shown, so the test above compares with the display and not
    // with the previous row.
    FLast = progress;
    FPercent = percent;
    FHintTick = now;

    if (!upload) {
        const bool verifying = progress.Operation == TSyncOperation::Verification;
        QString hint =
            RestTitle + (verifying ? QStringLiteral(" — vérification") : QStringLiteral(" — synchronisation"));
        if (!progress.Table.isEmpty())
            hint += QLatin1Char('\n') + progress.Table + QStringLiteral(" : ") + FormatRows(progress.TableRows) +
                    (verifying ? QStringLiteral(" lignes comparées") : QStringLiteral(" lignes envoyées"));
        Show(RestTitle, hint);
        return;
    }
    const QString title = RestTitle + QStringLiteral(" — remontée %1 %").arg(percent);
    QString hint = title;
    if (!progress.Table.isEmpty()) {
        hint += QLatin1Char('\n') + progress.Table + QStringLiteral(" : ") + FormatRows(progress.TableRows);
        if (progress.TableTotal >= 0)
            hint += QStringLiteral(" / ") + FormatRows(progress.TableTotal);
    }
    const quint32 elapsed = now - FStartTick;
    // The test on Rows also prevents a division by zero. With 1 000 of 5 000 rows after 20 s, 20
    // 000 * 4 000 / 1 000 gives 80 000 ms, "1 min 20 s".
    if (elapsed >= EstimateAfterMs && progress.Rows > 0 && progress.Total > progress.Rows)
        hint += QStringLiteral("\nreste environ ") +
                FormatDuration(qint64(elapsed) * (progress.Total - progress.Rows) / progress.Rows);
    Show(title, hint);
}

void TSyncNotifier::Ended(const TSyncEnd &end)
{
    // Makes the next report count as fresh, which restarts the clock and shows it at once.
    FRunning = false;
    FPercent = -1;
    FLast = TSyncProgress();
    const bool wasFailing = Failing();
    bool began = false;
    if (end.Operation == TSyncOperation::Cycle) {
        if (end.Outcome == TSyncOutcome::Failed) {
            // Looks at failed cycles alone: a stall or journal failure already showing does not
            // suppress FailureRunBegan.
            began = !FFailing;
            FFailing = true;
            FFailureHint = QStringLiteral("Échec de la synchronisation le %1 à %2")
                               .arg(FormatDateFr(end.At), FormatTimeFr(end.At));
            if (!end.FirstError.isEmpty())
                FFailureHint += QLatin1Char('\n') + end.FirstError;
        } else if (end.Outcome == TSyncOutcome::Completed) {
            // A completed cycle also ends a stall, but the journal's line stays until
            // JournalFailure receives an empty one.
            FFailing = false;
            FFailureHint.clear();
            FStallHint.clear();
        }
    }
    Show(RestTitle, QString());
    FailingMayHaveChanged(wasFailing);
    if (began)
        emit FailureRunBegan();
}

void TSyncNotifier::Stalled(const std::optional<TDateTime> &since)
{
    const bool wasFailing = Failing();
    FStallHint = since ? QStringLiteral("Aucune synchronisation réussie depuis le %1 à %2")
                             .arg(FormatDateFr(*since), FormatTimeFr(*since))
                       : QString();
    // Keeps the title of a running upload; its progress lines leave the hint until the next report
    // that is shown.
    Show(FTitle, QString());
    FailingMayHaveChanged(wasFailing);
    if (since)
        emit StallBegan(FStallHint);
}

void TSyncNotifier::JournalFailure(const QString &line)
{
    const bool wasFailing = Failing();
    FJournalHint = line;
    Show(FTitle, QString());
    FailingMayHaveChanged(wasFailing);
}

void TSyncNotifier::FailingMayHaveChanged(bool wasFailing)
{
    // A second reason arriving, or one of two going away, emits nothing.
    if (Failing() != wasFailing)
        emit FailingChanged(Failing());
}

void TSyncNotifier::Show(const QString &title, const QString &progressHint)
{
    QString hint = progressHint;
    for (const QString &failure : {FStallHint, FFailureHint, FJournalHint})
        if (!failure.isEmpty())
            hint += (hint.isEmpty() ? QString() : QStringLiteral("\n")) + failure;
    if (hint.isEmpty())
        hint = RestHint;
    if (title != FTitle) {
        // Stored before the signal so that a slot calling Title() gets the new text; Hint() is
        // still the old one at that point.
        FTitle = title;
        emit TitleChanged(FTitle);
    }
    if (hint != FHint) {
        FHint = hint;
        emit HintChanged(FHint);
    }
}
