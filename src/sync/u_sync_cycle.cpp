#include "core/u_objet_TContext.h"
#include "core/u_objet_THistory.h"
#include "support/u_clock.h"
#include "support/u_common.h"
#include "support/u_exceptions.h"
#include "support/u_scope_guard.h"
#include "sync/u_sync_engine.h"

#include <limits>

void TSyncEngine::LogOrderHeader(const QString &order)
{
    AddToLog(QString(42, QLatin1Char('=')));
    AddToLog(QStringLiteral("Ordre : ") + order);
}

void TSyncEngine::CloseRemoteSessionIfOpen()
{
    if (!FRemoteConnected)
        return;
    CloseSession(FConnection, FRemoteQuery);
    AddToLog(QStringLiteral("doDiconnectToDatabaseDistante: OK"));
}

void TSyncEngine::RunInSessions(TSessions sessions, const std::function<void()> &work,
                                const std::function<void(const std::exception &)> &onError)
{
    const bool withLocal = sessions == TSessions::LocalAndRemote;
    FRemoteConnected = false;
    if (withLocal && !doConnectDatabaseLocale())
        return;
    try {
        work();
    } catch (const std::exception &error) {
        onError(error);
    }
    CloseRemoteSessionIfOpen();
    if (withLocal)
        doDisconnectDatabaseLocale();
}

void TSyncEngine::btnStartStopSynchroClick()
{
    if (FUploading || FStopPending)
        return; // the button is disabled then; nothing may start on top of another operation
    if (FVerifying) {
        // As during a cycle: the verification leaves after its row in progress, and periodic
        // synchronisation, when it is on, stops once it has.
        VerifyBaseMySQLClick();
        if (FRunning)
            StopSynchro();
        return;
    }
    if (FRunning)
        StopSynchro();
    else
        StartSynchro();
}

void TSyncEngine::StartSynchro()
{
    const qint32 minutes = FContext.FrequenceSynchroInMinutes;
    if (minutes <= 0 || FRunning || FUploading || FVerifying)
        return;
    FRunning = true;
    ShowState(TSyncState::Cycle);
    LogOrderHeader(QStringLiteral("Démarrage synchronisation"));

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
    doSynchro();
}

void TSyncEngine::StopSynchro()
{
    ShowState(TSyncState::StopPending);
    AddToLog(QStringLiteral("demande interruption synchro ----------------"));
    DoEvents();
    DoEvents();
    FRunning = false;
    FTimer.stop();
    // Inside a cycle this click is handled on top of it: the cycle leaves at its next test of the run
    // flag, and the stop is completed once its clean-up has run.
    if (FChange.IsChanging())
        FStopPending = true;
    else
        CompleteStop();
}

void TSyncEngine::CompleteStop()
{
    FStopPending = false;
    ShowRestingState();
    AddToLog(QStringLiteral("FIN : Démarrage synchronisation"));
    DoEvents();
    DoEvents();
}

void TSyncEngine::doSynchro()
{
    if (FChange.IsChanging() || !FRunning)
        return;
    DoEvents();
    bool completed = false;
    TDateTime cycleStart;
    {
        FChange.BeginChange();
        const TScopeGuard endChange([this] { FChange.EndChange(); });
        StartOperation();
        try {
            const TDateTime now = Now();
            cycleStart = now;
            const qint64 steadyNow = SteadyMs();
            const TDateTime from = FWindow.From(FHistory.LastDateTimeSynchroFrom, now, steadyNow);
            AddToLog(QStringLiteral("doSynchro -----------------------------------"));
            AddToLog(QStringLiteral("    entre : ") + FormatDateTimeFr(from));
            AddToLog(QStringLiteral("    et    : ") + FormatDateTimeFr(now));
            RunInSessions(
                TSessions::LocalAndRemote, [&] { completed = SynchroniseTables(from, now, steadyNow); },
                [this](const std::exception &error) { AddToLog(QStringLiteral("exception: ") + ErrorMessage(error)); });
        } catch (const std::exception &error) {
            AddToLog(QStringLiteral("exception: ") + ErrorMessage(error));
        }
    }
    // A cycle that did not move the date failed, unless it was stopped before any error.
    TSyncOutcome outcome = TSyncOutcome::Completed;
    if (!completed && OutcomeSoFar(!FRunning) != TSyncOutcome::Interrupted)
        outcome = TSyncOutcome::Failed;
    else if (!completed)
        outcome = TSyncOutcome::Interrupted;
    EndOperation(TSyncOperation::Cycle, outcome);
    DoEvents();
    if (completed && FRunning && !FStopPending)
        VerifyAfterCycleIfDue(cycleStart);
    if (FStopPending && !FChange.IsChanging())
        CompleteStop();
}

bool TSyncEngine::SynchroniseTables(const TDateTime &from, const TDateTime &now, qint64 steadyNow)
{
    DoEvents();
    if (!FRunning) {
        AddToLog(QStringLiteral("Break"));
        return false;
    }
    for (TTableDef *table : FContext.TablesInFileOrder())
        if (!doSelectRecordChangedOnDatabaseLocale(*table, from, now))
            return false; // the window stays where it was, so the next cycle reads it again
    if (!FRunning)
        return false;
    FHistory.LastDateTimeSynchroFrom = now;
    FWindow.Completed(now, steadyNow);
    try {
        FHistory.Save();
    } catch (const std::exception &error) {
        // The run goes on with the new window; a restart would read the previous one again.
        AddToLog(QStringLiteral("exception: ") + ErrorMessage(error));
        return false;
    }
    return true;
}
