#pragma once

#include "support/u_datetime.h"

#include <QString>
#include <QStringList>
#include <optional>

// What the engine is doing. The view decides what each state looks like.
enum class TSyncState
{
    Idle,                  // nothing runs: every operation can be started
    Cycle,                 // periodic synchronisation is on, inside a cycle or between two: it can be stopped
    StopPending,           // a stop of periodic synchronisation was asked for; the running cycle unwinds
    FullUpload,            // the full upload runs: it can be interrupted
    InterruptionRequested, // the full upload was asked to stop and is unwinding
    Clearing,              // the remote tables are being emptied
    Verification,          // the remote tables are compared with the local ones by key: it can be interrupted
};

// The questions the engine asks before an operation.
enum class TSyncQuestion
{
    ClearRemoteTables, // empty every remote table?
};

// The operations the engine runs.
enum class TSyncOperation
{
    Cycle,        // one cycle of periodic synchronisation
    Upload,       // the full upload
    Clearing,     // emptying the remote tables
    Verification, // comparing the remote tables with the local ones by key, and repairing them
};

// How far an operation has got, at the row just passed.
struct TSyncProgress
{
    TSyncOperation Operation = TSyncOperation::Cycle;
    QString Table;
    // Rows of Table passed so far: read and sent, skipped as sent before, or failed. In a cycle, the
    // rows sent so far; in a verification, the local rows compared so far.
    qint64 TableRows = 0;
    // Rows of Table, counted before the full upload; -1 in a cycle, which does not count them.
    qint64 TableTotal = -1;
    // Rows passed and rows counted over every synchronised table (full upload only).
    qint64 Rows = 0;
    qint64 Total = 0;
};

enum class TSyncOutcome
{
    Completed,   // ran to its end; a cycle moved the last synchronisation date
    Failed,      // a connection, a table or a row failed: a cycle then left the date where it was
    Interrupted, // stopped by the user
};

// Why an operation failed, in the words a practice uses: what the status line says after "Échec".
struct TSyncCause
{
    enum class TKind
    {
        None,
        MySQLUnreachable,  // no answer from the server, or none in time
        MySQLLoginRefused, // the user or the password
        MySQLNoDatabase,   // the database named does not exist, or is closed to the user
        MySQLCertificate,  // the program refused the server's certificate or key
        MySQLEncryption,   // the session could not be encrypted as SslMode asks
        MySQLLost,         // the session was lost in the middle
        LocalUnreachable,  // no answer from the computer of the CliniNova database
        LocalLoginRefused,
        LocalMissing,   // no database at that path
        RowRefused,     // MySQL refused a row: Table and Id say which
        Mapping,        // the mappings of Table do not fit its tables
        FileNotWritten, // a file of the program could not be written (a full disk, a read-only folder)
        Other,
    };
    TKind Kind = TKind::None;
    QString Table;
    qint64 Id = 0;
};

// How an operation ended.
struct TSyncEnd
{
    TSyncOperation Operation = TSyncOperation::Cycle;
    TSyncOutcome Outcome = TSyncOutcome::Completed;
    // When it ended, and the first failure it logged (empty when none): its line, and the cause the line
    // after it gave when the line itself does not say it (a connection's "…: error").
    TDateTime At;
    QString FirstError;
    QString Cause;
    // What the first failure was, for the status line; and the rows the operation sent to MySQL.
    TSyncCause Why;
    qint64 RowsSent = 0;
};

// How the synchronisation engine talks to whoever shows it: the main window, or a recording view in
// the tests. Called on the user-interface thread only.
class ISyncView
{
public:
    virtual ~ISyncView() = default;

    // Appends one time-stamped line to the log. The message may quote anything (a row's value, a server's
    // message): the view shows it as one line, its line breaks escaped (LogLineText).
    virtual void AddToLog(const QString &message) = 0;
    // Appends lines told together (the rows of a statement, with the lines that waited behind them), in
    // their order, each as AddToLog would show it; the view may stamp them once. By default, one AddToLog
    // a line.
    virtual void AddLinesToLog(const QStringList &messages)
    {
        for (const QString &message : messages)
            AddToLog(message);
    }
    // frequencyMinutes: the frequency of periodic synchronisation as the engine last read it, at start-up
    // and each time a stop of periodic synchronisation completed.
    virtual void ShowState(TSyncState state, qint32 frequencyMinutes) = 0;
    // True for yes.
    virtual bool AskConfirmation(TSyncQuestion question) = 0;
    // An error that no operation expected: shown the way the application shows such errors.
    virtual void ShowUnexpectedError(const QString &message) = 0;
    // Called at every row of a full upload and of a cycle: keep it cheap.
    virtual void ShowProgress(const TSyncProgress &progress) { Q_UNUSED(progress) }
    // Every operation ends with this call, after its last log line.
    virtual void OperationEnded(const TSyncEnd &end) { Q_UNUSED(end) }
    // Periodic synchronisation has completed no cycle for too long: since is the end of the last complete
    // window. Called once when that begins, and with none once a cycle completes again.
    virtual void ShowStalled(const std::optional<TDateTime> &since) { Q_UNUSED(since) }
};
