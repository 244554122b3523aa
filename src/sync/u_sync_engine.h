#pragma once

#include "sync/u_sync_clearing.h"
#include "sync/u_sync_cycle.h"
#include "sync/u_sync_full_upload.h"
#include "sync/u_sync_health.h"
#include "sync/u_sync_log.h"
#include "sync/u_sync_operation.h"
#include "sync/u_sync_progress.h"
#include "sync/u_sync_sessions.h"
#include "sync/u_sync_stall_watch.h"
#include "sync/u_sync_verification.h"
#include "sync/u_sync_verification_schedule.h"
#include "sync/u_sync_view.h"

#include <QObject>
#include <QString>
#include <QTimer>

class TContext;
class THistory;

// The synchronisation engine: it dispatches the clicks of the window and the ticks of its timer to the
// operations — a cycle of periodic synchronisation, the full upload, the clearing of the remote tables,
// the verification — over the one sessions object they share, and tells its view what it does.
//
// Its state is one current operation, whether periodic synchronisation is on (or stopping), and whether
// the running operation was asked to stop; CanStart holds the one rule of what may start when, and State
// derives what the window shows from them.
//
// Threading: everything runs on the user-interface thread. Long loops run the event loop between rows, so
// timer ticks and clicks are handled re-entrantly in the middle of an operation, on the same stack: each
// of them asks CanStart, or asks the running operation to stop, which it does at its next test.
class TSyncEngine : public QObject
{
    Q_OBJECT

public:
    // The settings, the history and the view must outlive the engine. appFolder ends with a separator.
    TSyncEngine(TContext &context, THistory &history, const QString &appFolder, ISyncView &view,
                QObject *parent = nullptr);
    ~TSyncEngine() override;

    // Shows the idle state, with the frequency of the settings just loaded.
    void ShowRestingState();
    // What the window shows now.
    TSyncState State() const;

    // Button and menu handlers. Each starts its operation when CanStart allows it; the start/stop button
    // stops periodic synchronisation when it is on, and a click on the running operation's own button or
    // menu item asks it to stop after the row in progress.
    void btnStartStopSynchroClick();
    void btnUploadAllClick();
    void btnClearDatabaseClick();
    void VerifyBaseMySQLClick();

    // Periodic synchronisation: started by its button or at start-up, a cycle at once and at each tick.
    void StartSynchro();
    void TimerTimer();

private:
    friend class TSyncEngineProbe; // the tests' access to the steps below

    enum class TOperation
    {
        None,
        Cycle,
        FullUpload,
        Clearing,
        Verification,
    };
    enum class TPeriodic
    {
        Off,
        On,
        // Its stop was asked while an operation ran: completed once that operation has ended.
        StopPending,
    };
    // What a click, a tick or the start-up asks to start.
    enum class TRequest
    {
        PeriodicSynchro,
        Cycle,
        FullUpload,
        Clearing,
        Verification,
    };
    bool CanStart(TRequest request) const;

    void StopSynchro();
    void CompleteStop();
    void doSynchro();
    void doUploadAll();
    void doClearBaseMySQL();
    void doVerifyBaseMySQL();
    // Asks the running verification to stop, once, with its line.
    void AskVerificationToStop();

    // Shows State(), with the frequency last read.
    void ShowState() { FView.ShowState(State(), FShownFrequency); }
    // Whether the current operation was asked to stop, as its loops test it.
    bool CycleStopAsked() const { return FPeriodic != TPeriodic::On; }
    bool OperationStopAsked() const { return FStopAsked; }
    bool VerificationStopAsked() const { return FStopAsked || FPeriodic == TPeriodic::StopPending; }
    void BeginOperation(TOperation operation);
    // Shows the stall of periodic synchronisation once it begins.
    void WatchForStall();
    // The end reported to the view and to the health table, from the operation's result, while the operation
    // is still the current one (the health row's connection lets the event loop run).
    void EndOperation(TSyncOperation operation, const TOperationResult &result);
    // Runs an operation other than a cycle as the current one, shows the state before and after, and the
    // error that escaped it, if any, once it is over.
    void RunByHand(TOperation current, TSyncOperation operation, const std::function<TOperationResult()> &run);

    TContext &FContext;
    THistory &FHistory;
    ISyncView &FView;

    TOperation FCurrent = TOperation::None;
    TPeriodic FPeriodic = TPeriodic::Off;
    bool FStopAsked = false;

    qint32 FShownFrequency = 0;
    // The frequency periodic synchronisation runs at, read when it started.
    qint32 FPeriodicMinutes = 0;
    TStallWatch FStallWatch;
    TDateTime FOperationStart;
    // A frequency whose interval does not fit the timer is counted in one-minute ticks instead.
    qint32 FTimerMinutes = 0;
    qint32 FMinutesLeft = 0;
    QTimer FTimer;

    TSyncLog FLog;
    TSyncProgressReport FProgress;
    TSessions FSessions;
    THealthReport FHealth;
    TOperationContext FCycleContext;
    TOperationContext FUploadContext;
    TOperationContext FClearingContext;
    TOperationContext FVerificationContext;
    TCycle FCycle;
    TFullUpload FFullUpload;
    TClearing FClearing;
    TVerification FVerification;
    TVerificationSchedule FVerificationSchedule;
};
