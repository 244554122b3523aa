#pragma once

#include "support/u_clock.h"
#include "sync/u_sync_log.h"
#include "sync/u_sync_view.h"

#include <QString>
#include <exception>
#include <functional>

class TContext;
class TSessions;
class TSyncProgressReport;

// What an operation is given besides the sessions: the settings and the program folder, where its lines
// and its progress go, whether it was asked to stop, and the clock.
struct TOperationContext
{
    TContext &Settings;
    // Ends with a separator: the resume files live there.
    QString AppFolder;
    TSyncLog &Log;
    TSyncProgressReport &Progress;
    // True once the operation should leave at its next test, after the row in progress.
    std::function<bool()> StopAsked;
    TDateTime (*Now)() = ::Now;
    qint64 (*SteadyMs)() = ::SteadyMs;
};

// How an operation ended, as every operation returns it: what the engine reports to the view and writes in
// the health row.
struct TOperationResult
{
    enum class TOutcome
    {
        Completed,
        Interrupted, // stopped by the user
        Failed,      // a connection, a table or a row failed (told by the failure lines of the log)
        // An error that the operation did not expect escaped it (told by its "exception: " line); it is
        // shown as the application shows such errors once the operation is over.
        UnexpectedError,
    };
    TOutcome Outcome = TOutcome::Completed;
    // The first failure the operation told, also when it completed all the same (a cycle whose refused rows
    // are kept to be tried again); empty when none.
    TSyncFailure FirstFailure;
    // The message of the unexpected error.
    QString UnexpectedError;
    // The rows MySQL took.
    qint64 RowsSent = 0;

    // The outcome as the view knows it: an unexpected error is a failure.
    TSyncOutcome ViewOutcome() const;
};

// The steps of one operation, which RunOperation runs between its header and its "FIN : " line.
struct TOperationSteps
{
    // The header and whatever comes before the sessions.
    std::function<void()> Begin;
    // Whether the local session is connected before the work (when it cannot be, the work does not run);
    // the remote one is opened when the work first needs it. With it, each side is held against the
    // mappings as it opens (TSessions::MappingsFit).
    bool Local = true;
    // Between the opening and the closing of the sessions.
    std::function<void()> Work;
    // Tells an error that the work raised, the sessions still open. None: the error is unexpected.
    std::function<void(const std::exception &)> OnError;
    // The "FIN : " line, written unless an unexpected error ended the operation; empty: none.
    QString End;
};

// The skeleton every operation runs: its header, its work between its sessions' opening and closing (with
// their lines), its end line, and its result. An unexpected error, from the work or from around it, is told
// by its "exception: " line at the end. The outcome: failed once a failure was told, else interrupted when
// the operation was asked to stop, else completed.
TOperationResult RunOperation(TSessions &sessions, const TOperationContext &context, const TOperationSteps &steps);
