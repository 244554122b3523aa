#pragma once

#include "sync/u_sync_view.h"

#include <QObject>
#include <QString>
#include <optional>

// What the window's title and the notification area show of the engine's work, in French: how far a
// full upload or a cycle has got, and whether periodic synchronisation is failing.
//
// It takes what the engine tells its view (Progress at every row, Ended at the end of each operation)
// and signals only the changes worth showing, so that a row costs no repaint: the title when the
// percentage changes, the hint at each new table and at most every HintEveryMs otherwise, the failure
// state when a run of failed cycles begins or ends.
//
// - Full upload: title "CliniNova - Tidewell — remontée 45 %", over the rows of every synchronised
//   table; the hint adds the table and its rows ("poids : 135 000 / 300 000") and, once EstimateAfterMs
//   have passed, the time left at the pace so far.
// - Cycle: the title stays; the hint gives the table and the rows sent so far.
// - A failed cycle puts the failure state on (the time and the first error line in the hint) until a
//   cycle completes; FailureRunBegan is signalled at the first failure of each run only. A cycle
//   stopped by the user changes nothing.
// - Periodic synchronisation that completes no cycle for too long puts the failure state on too, with
//   "Aucune synchronisation réussie depuis le …" in the hint, until a cycle completes; StallBegan is
//   signalled once, with that line.
// - A journal that cannot be written puts the failure state on too, with its line in the hint, until it is
//   written again.
// - At rest: the title RestTitle, the hint RestHint or the failure.
//
// Threading: the user-interface thread; time comes from GetTickCount.
class TSyncNotifier : public QObject
{
    Q_OBJECT

public:
    static const QString RestTitle;
    static const QString RestHint;
    static constexpr quint32 HintEveryMs = 500;
    static constexpr quint32 EstimateAfterMs = 10000;

    explicit TSyncNotifier(QObject *parent = nullptr);

    void Progress(const TSyncProgress &progress);
    void Ended(const TSyncEnd &end);
    void Stalled(const std::optional<TDateTime> &since);
    // The journal on disk cannot be written: the failure state, with that line in the hint, until it is
    // told with an empty line that the journal is written again.
    void JournalFailure(const QString &line);

    QString Title() const { return FTitle; }
    QString Hint() const { return FHint; }
    bool Failing() const { return FFailing || !FStallHint.isEmpty() || !FJournalHint.isEmpty(); }

    // "135 000": groups of three digits apart.
    static QString FormatRows(qint64 rows);
    // "45 s", "2 min 05 s", "1 h 20 min".
    static QString FormatDuration(qint64 milliseconds);

signals:
    void TitleChanged(const QString &title);
    void HintChanged(const QString &hint);
    void FailingChanged(bool failing);
    void FailureRunBegan();
    void StallBegan(const QString &line);

private:
    void Show(const QString &title, const QString &progressHint);
    // Emits FailingChanged when the state differs from wasFailing.
    void FailingMayHaveChanged(bool wasFailing);

    bool FRunning = false;
    TSyncProgress FLast;
    int FPercent = -1;
    quint32 FStartTick = 0;
    quint32 FHintTick = 0;
    QString FTitle;
    QString FHint;
    bool FFailing = false;
    QString FFailureHint;
    QString FStallHint;
    QString FJournalHint;
};
