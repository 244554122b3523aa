#pragma once

#include "db/u_db_local.h"
#include "db/u_db_remote.h"
#include "support/u_datetime.h"
#include "support/u_objet_TChange.h"
#include "sync/u_sync_view.h"
#include "sync/u_sync_window.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class TContext;
class THistory;
class TRowReader;
class TTableDef;
class TUpsertBatch;
struct TTableVerification;

// The synchronisation engine: periodic synchronisation, the full upload and the clearing of the
// remote tables, with the local and remote database sessions they use.
//
// Threading: everything runs on the user-interface thread. Long loops call DoEvents between rows, so
// timer ticks and clicks are handled re-entrantly in the middle of an operation; the run flag and the
// busy counter are the only guards, and every loop tests the run flag after DoEvents.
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

    // Button handlers.
    void btnStartStopSynchroClick();
    void btnUploadAllClick();
    void btnClearDatabaseClick();

    // Periodic synchronisation.
    void StartSynchro();
    void StopSynchro();
    void TimerTimer();
    void doSynchro();

    // Change scan of one table over the window (dateTimeFrom, dateTimeNow]; the upsert of the current row
    // of a local query, queued in the batch that writes the table's rows (false, with its lines queued,
    // when the row cannot be read).
    bool doSelectRecordChangedOnDatabaseLocale(TTableDef &table, const TDateTime &dateTimeFrom,
                                               const TDateTime &dateTimeNow);
    bool doSynchroRecord(TUpsertBatch &batch, const TRowReader &reader);

    // Full upload of one table; clearing of the remote tables.
    void doUploadTable(TTableDef &table);
    void doClearBaseMySQL();
    void doClearTableBaseMySQL(TTableDef &table);

    // Verification by key of every synchronised table: the menu's item starts it at rest and, while it
    // runs, asks it to stop after the row in progress. doVerifyBaseMySQL runs it, whoever starts it.
    void VerifyBaseMySQLClick();
    void doVerifyBaseMySQL();
    // False when the table failed or was interrupted.
    bool doVerifyTable(TTableDef &table);

    // Local session.
    bool doConnectDatabaseLocale();
    bool doDisconnectDatabaseLocale();
    bool CommitTransaction(TLocalTransaction &transaction);

    // Remote session. The time-out after which a statement that the server does not answer fails (30 s;
    // tests shorten it) holds for the sessions opened afterwards. OpenSession closes what the connection
    // had open, then opens a session with the settings and a query on it in the slot; nothing raises.
    void SetRemoteTimeoutSeconds(int seconds) { FRemoteTimeoutSeconds = seconds; }
    void SetupConnection(TRemoteConnection &connection) const;
    bool CreateQuery(TRemoteConnection &connection, std::unique_ptr<TRemoteQuery> &slot);
    bool OpenSession(TRemoteConnection &connection, std::unique_ptr<TRemoteQuery> &querySlot);
    void CloseSession(TRemoteConnection &connection, std::unique_ptr<TRemoteQuery> &querySlot);
    bool doConnectToDatabaseDistante();
    bool EnsureDatabaseDistante();
    // Whether an open session is encrypted, and how, for the log.
    static QString EncryptionLine(const TRemoteConnection &connection);

    // State, for the window and the tests.
    bool Running() const { return FRunning; }
    bool Busy() const { return FChange.IsChanging(); }
    bool Verifying() const { return FVerifying; }
    bool RemoteConnected() const { return FRemoteConnected; }
    const QTimer &Timer() const { return FTimer; }

private:
    // While a batch is open the engine's lines wait in it, behind the rows read so far, so that each
    // keeps the place it has when every row is sent on its own.
    class TBatchScope
    {
    public:
        TBatchScope(TSyncEngine &engine, TUpsertBatch &batch) : FEngine(engine) { engine.FOpenBatch = &batch; }
        ~TBatchScope() { FEngine.FOpenBatch = nullptr; }
        TBatchScope(const TBatchScope &) = delete;
        TBatchScope &operator=(const TBatchScope &) = delete;

    private:
        TSyncEngine &FEngine;
    };

    // Every line of the engine goes through here; the first error line of an operation is kept for
    // its end.
    void AddToLog(const QString &message);
    // Where every line ends, in the order the log shows them (a batch's lines included).
    void ShowLine(const QString &message);
    void ShowState(TSyncState state) { FView.ShowState(state, FShownFrequency); }
    void CompleteStop();
    void LogOrderHeader(const QString &order);
    void CloseRemoteSessionIfOpen();
    // Runs the work of an operation between the opening and the closing of its sessions, with their log
    // lines. The remote session starts closed and is opened when the work first needs it; the local one,
    // when used, is connected first, and nothing runs when it cannot be. An error the work raises goes to
    // onError, and the sessions are closed after it.
    enum class TSessions
    {
        RemoteOnly,
        LocalAndRemote,
    };
    void RunInSessions(TSessions sessions, const std::function<void()> &work,
                       const std::function<void(const std::exception &)> &onError);
    // True when every table went through and the new date was stored.
    bool SynchroniseTables(const TDateTime &from, const TDateTime &now, qint64 steadyNow);
    bool SendChangedRows(TTableDef &table);
    void UploadRows(TTableDef &table);
    // Progress: the rows of each synchronised table, counted before a full upload (silently: a table
    // that cannot be counted counts 0, and the upload logs its error); the start of a table; a row passed.
    void CountRowsToUpload();
    void StartTableProgress(TSyncOperation operation, const TTableDef &table);
    void RowPassed();
    void StartOperation();
    // A verification goes on until its stop is asked, or the stop of periodic synchronisation.
    bool VerificationGoesOn() const { return !FVerifyStopAsked && !FStopPending; }
    // Runs the verification when a cycle that started at cycleStart completed and it is the first of the
    // day at or after HeureVerification.
    void VerifyAfterCycleIfDue(const TDateTime &cycleStart);
    // The verification of one table: the merge of its local and remote keys, missing and stale rows sent,
    // the IDs to delete collected; then those deleted, unless a guard holds.
    void CompareTableKeys(TTableDef &table, TTableVerification &found);
    void DeleteRemoteOnlyRowsIfSafe(const TTableDef &table, TTableVerification &found);
    // The rows of a table that MySQL holds and the local database no longer does, deleted in statements
    // bounded by bytes; the rows that failed are counted.
    void DeleteRemoteRows(const TTableDef &table, const std::vector<qint64> &ids, qint64 &deleted, qint64 &failed);
    // Failed once an error line was logged, otherwise interrupted or completed.
    TSyncOutcome OutcomeSoFar(bool interrupted) const;
    void EndOperation(TSyncOperation operation, TSyncOutcome outcome);
    // The end of an operation other than a cycle: the error that escaped it, if any, logged, the end
    // reported, then the error shown.
    void EndOperation(TSyncOperation operation, bool interrupted, const QString &unexpectedError);

    TContext &FContext;
    THistory &FHistory;
    QString FAppFolder;
    ISyncView &FView;

    bool FRunning = false;
    bool FStopPending = false;
    bool FUploading = false;
    bool FVerifying = false;
    bool FVerifyStopAsked = false;
    bool FVerifyBreakLogged = false; // the stop was met inside a table, which said "Break"
    // The day of the last verification started after a cycle, and whether a HeureVerification that is
    // no time was reported.
    QDate FLastAutoVerification;
    bool FBadVerificationTimeReported = false;
    // A frequency whose interval does not fit the timer is counted in one-minute ticks instead.
    qint32 FTimerMinutes = 0;
    qint32 FMinutesLeft = 0;
    TChange FChange;
    TSynchroWindow FWindow;
    bool FRemoteConnected = false;
    // Why the last connection was refused, when its encryption could not be had.
    QString FRemoteRefusal;
    // The first connection of the run tells whether the session is encrypted; later ones do not.
    bool FEncryptionReported = false;
    int FRemoteTimeoutSeconds = 30;
    // The remote session of every operation, opened and closed as they need it; it outlives the
    // queries and the batches made on it.
    TRemoteConnection FConnection;
    std::unique_ptr<TRemoteQuery> FRemoteQuery;
    TUpsertBatch *FOpenBatch = nullptr;
    qint32 FShownFrequency = 0;
    QString FFirstError;
    TSyncProgress FProgress;
    std::map<const TTableDef *, qint64> FUploadTotals;

    TLocalDatabase IBDatabase;
    TLocalTransaction &IBTransaction;
    TLocalQuery Query;
    TLocalQuery QueryAll;
    QTimer FTimer;
};
