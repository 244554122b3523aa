#include "sync/u_sync_engine.h"

#include "core/u_objet_TContext.h"
#include "core/u_objet_THistory.h"
#include "support/u_common.h"
#include "support/u_scope_guard.h"

#include <limits>

TSyncEngine::TSyncEngine(TContext &context, THistory &history, const QString &appFolder, ISyncView &view,
                         QObject *parent)
    : QObject(parent), FContext(context), FHistory(history), FView(view), FLog(view), FProgress(view),
      FSessions(context, FLog, appFolder),
      FHealth(context, FSessions, FLog), FCycleContext{context, appFolder, FLog, FProgress,
                                                       [this] { return CycleStopAsked(); }},
      FUploadContext{context, appFolder, FLog, FProgress, [this] { return OperationStopAsked(); }},
      FClearingContext{context, appFolder, FLog, FProgress, [this] { return OperationStopAsked(); }},
      FVerificationContext{context, appFolder, FLog, FProgress, [this] { return VerificationStopAsked(); }},
      FCycle(FSessions, FCycleContext, history), FFullUpload(FSessions, FUploadContext),
      FClearing(FSessions, FClearingContext), FVerification(FSessions, FVerificationContext)
{
    connect(&FTimer, &QTimer::timeout, this, &TSyncEngine::TimerTimer);
    // A health row that could not be written goes as soon as MySQL takes a session again.
    FSessions.SetOnRemoteOpened([this] { FHealth.WritePending(); });
}

TSyncEngine::~TSyncEngine()
{
    FTimer.stop();
}

bool TSyncEngine::CanStart(TRequest request) const
{
    // Nothing starts on top of another operation: a click that the event loop hands over in the middle of
    // one (queued before its button was disabled) or a tick that falls inside it is refused, not kept.
    if (FCurrent != TOperation::None)
        return false;
    // A cycle runs only while periodic synchronisation is on; periodic synchronisation itself, the full
    // upload, the clearing and a verification by hand start only while it is off. The verification that
    // follows a cycle is the cycle's own continuation, not a request.
    return request == TRequest::Cycle ? FPeriodic == TPeriodic::On : FPeriodic == TPeriodic::Off;
}

TSyncState TSyncEngine::State() const
{
    switch (FCurrent) {
    case TOperation::FullUpload:
        return FStopAsked ? TSyncState::InterruptionRequested : TSyncState::FullUpload;
    case TOperation::Clearing:
        return TSyncState::Clearing;
    case TOperation::Verification:
        return FPeriodic == TPeriodic::StopPending ? TSyncState::StopPending : TSyncState::Verification;
    case TOperation::None:
    case TOperation::Cycle:
        break;
    }
    switch (FPeriodic) {
    case TPeriodic::On:
        return TSyncState::Cycle;
    case TPeriodic::StopPending:
        return TSyncState::StopPending;
    case TPeriodic::Off:
        break;
    }
    return TSyncState::Idle;
}

void TSyncEngine::ShowRestingState()
{
    FShownFrequency = FContext.FrequenceSynchroInMinutes;
    ShowState();
}

void TSyncEngine::BeginOperation(TOperation operation)
{
    FCurrent = operation;
    FStopAsked = false;
    FOperationStart = Now();
    FLog.BeginOperation();
    FProgress.BeginOperation();
}

void TSyncEngine::EndOperation(TSyncOperation operation, const TOperationResult &result)
{
    TSyncEnd end;
    end.Operation = operation;
    end.Outcome = result.ViewOutcome();
    end.At = Now();
    end.FirstError = result.FirstFailure.Line;
    end.Cause = result.FirstFailure.Cause;
    end.Why = result.FirstFailure.Why;
    end.RowsSent = result.RowsSent;
    FView.OperationEnded(end);

    THealthReport::TRow row;
    switch (operation) {
    case TSyncOperation::Cycle:
        row.Operation = QStringLiteral("synchronisation");
        break;
    case TSyncOperation::Upload:
        row.Operation = QStringLiteral("remontée complète");
        break;
    case TSyncOperation::Clearing:
        row.Operation = QStringLiteral("vidage");
        break;
    case TSyncOperation::Verification:
        row.Operation = QStringLiteral("vérification");
        break;
    }
    switch (end.Outcome) {
    case TSyncOutcome::Completed:
        row.Outcome = QStringLiteral("terminée");
        break;
    case TSyncOutcome::Failed:
        row.Outcome = QStringLiteral("échouée");
        break;
    case TSyncOutcome::Interrupted:
        row.Outcome = QStringLiteral("interrompue");
        break;
    }
    row.Start = FOperationStart;
    row.End = end.At;
    row.FirstError = end.FirstError;
    row.RowsSent = FProgress.RowsSent();
    row.LastComplete = FHistory.LastDateTimeSynchroFrom;
    FHealth.Write(row);
}

void TSyncEngine::RunByHand(TOperation current, TSyncOperation operation, const std::function<TOperationResult()> &run)
{
    QString unexpectedError;
    {
        BeginOperation(current);
        // Lowered before the error box: a click during it may start another operation.
        const TScopeGuard finish([this] { FCurrent = TOperation::None; });
        ShowState();
        const TOperationResult result = run();
        unexpectedError = result.UnexpectedError;
        EndOperation(operation, result);
    }
    ShowState();
    if (!unexpectedError.isEmpty())
        FView.ShowUnexpectedError(unexpectedError);
}

// Periodic synchronisation

void TSyncEngine::btnStartStopSynchroClick()
{
    if (FCurrent == TOperation::FullUpload || FPeriodic == TPeriodic::StopPending)
        return; // the button is disabled then
    if (FCurrent == TOperation::Verification) {
        // As during a cycle: the verification leaves after its row in progress, and periodic
        // synchronisation, when it is on, stops once it has.
        AskVerificationToStop();
        if (FPeriodic == TPeriodic::On)
            StopSynchro();
        return;
    }
    if (FPeriodic == TPeriodic::On)
        StopSynchro();
    else
        StartSynchro();
}

void TSyncEngine::StartSynchro()
{
    const qint32 minutes = FContext.FrequenceSynchroInMinutes;
    if (minutes <= 0 || !CanStart(TRequest::PeriodicSynchro))
        return;
    FPeriodic = TPeriodic::On;
    FPeriodicMinutes = minutes;
    FStallWatch.Started(Now());
    ShowState();
    FLog.OrderHeader(QStringLiteral("Démarrage synchronisation"));

    const qint64 interval = qint64(minutes) * 60000;
    if (interval <= std::numeric_limits<int>::max()) {
        FTimerMinutes = 0;
        FTimer.start(int(interval));
    } else {
        FTimerMinutes = minutes;
        FMinutesLeft = minutes;
        FTimer.start(60000);
    }
    doSynchro();
}

void TSyncEngine::TimerTimer()
{
    if (FTimerMinutes > 0) {
        if (--FMinutesLeft > 0)
            return;
        FMinutesLeft = FTimerMinutes;
    }
    // A tick that no cycle can follow (an operation still runs) tells a stall all the same.
    WatchForStall();
    doSynchro();
}

void TSyncEngine::WatchForStall()
{
    if (FPeriodic == TPeriodic::On && FStallWatch.Begins(Now(), FHistory.LastDateTimeSynchroFrom, FPeriodicMinutes))
        FView.ShowStalled(FHistory.LastDateTimeSynchroFrom);
}

void TSyncEngine::StopSynchro()
{
    FPeriodic = TPeriodic::StopPending;
    ShowState();
    FLog.Add(QStringLiteral("demande interruption synchro ----------------"));
    DoEvents();
    DoEvents();
    FTimer.stop();
    // Inside an operation this click is handled on top of it: the operation leaves at its next test of
    // the stop, and the stop is completed once its clean-up has run.
    if (FCurrent == TOperation::None)
        CompleteStop();
}

void TSyncEngine::CompleteStop()
{
    FPeriodic = TPeriodic::Off;
    ShowRestingState();
    FLog.Add(QStringLiteral("FIN : Démarrage synchronisation"));
    DoEvents();
    DoEvents();
}

void TSyncEngine::doSynchro()
{
    if (!CanStart(TRequest::Cycle))
        return;
    DoEvents();
    // Asked again right before the cycle begins: a click handled just now may have stopped periodic
    // synchronisation, or started another operation that ran to its end inside that pass.
    if (!CanStart(TRequest::Cycle))
        return;
    TCycle::TResult result;
    {
        BeginOperation(TOperation::Cycle);
        const TScopeGuard finish([this] { FCurrent = TOperation::None; });
        result = FCycle.Run();
        // Still the current operation: a click handled while the health row is written is refused.
        EndOperation(TSyncOperation::Cycle, result.Operation);
    }
    if (result.Completed && FStallWatch.CycleCompleted())
        FView.ShowStalled(std::nullopt);
    else if (!result.Completed)
        WatchForStall();
    if (result.HistoryDoubted)
        FVerificationSchedule.ForceAfterNextCycle();
    DoEvents();
    if (result.Completed && FPeriodic == TPeriodic::On &&
        FVerificationSchedule.DueAfterCycle(FContext.HeureVerification, result.Start,
                                            [this](const QString &line) { FLog.Add(line); }))
        doVerifyBaseMySQL();
    if (FPeriodic == TPeriodic::StopPending && FCurrent == TOperation::None)
        CompleteStop();
}

// The full upload

void TSyncEngine::btnUploadAllClick()
{
    if (FCurrent == TOperation::FullUpload) {
        // A click handled inside the running upload asks it to stop; a further one while it is still
        // unwinding is not taken for a new start.
        if (!FStopAsked) {
            FStopAsked = true;
            ShowState();
            DoEvents();
            DoEvents();
        }
        return;
    }
    if (CanStart(TRequest::FullUpload))
        doUploadAll();
}

void TSyncEngine::doUploadAll()
{
    RunByHand(TOperation::FullUpload, TSyncOperation::Upload, [this] { return FFullUpload.Run(); });
}

// The clearing

void TSyncEngine::btnClearDatabaseClick()
{
    if (!CanStart(TRequest::Clearing))
        return; // the button is disabled while another operation runs
    // Asked again once answered: the question's own event loop may have let another operation start.
    if (FView.AskConfirmation(TSyncQuestion::ClearRemoteTables) && CanStart(TRequest::Clearing))
        doClearBaseMySQL();
}

void TSyncEngine::doClearBaseMySQL()
{
    RunByHand(TOperation::Clearing, TSyncOperation::Clearing, [this] { return FClearing.Run(); });
}

// The verification

void TSyncEngine::VerifyBaseMySQLClick()
{
    if (FCurrent == TOperation::Verification)
        AskVerificationToStop();
    else if (CanStart(TRequest::Verification))
        doVerifyBaseMySQL();
}

void TSyncEngine::AskVerificationToStop()
{
    if (FStopAsked)
        return;
    FStopAsked = true;
    FLog.Add(QStringLiteral("demande interruption vérification ----------------"));
}

void TSyncEngine::doVerifyBaseMySQL()
{
    RunByHand(TOperation::Verification, TSyncOperation::Verification, [this] { return FVerification.Run(); });
}
