/*
 * Runs one operation from its steps and turns what happened into a result. An error that the
 * sessions hand to the callback goes to OnError, or becomes the unexpected error when there is
 * none; one that escapes Begin or the sessions is caught here. The outcome is then chosen from the
 * unexpected error, the first failure in the log and the stop request, in that order.
 */
#include "sync/u_sync_operation.h"

#include "support/u_exceptions.h"
#include "sync/u_sync_sessions.h"

TSyncOutcome TOperationResult::ViewOutcome() const
{
    switch (Outcome) {
    case TOutcome::Completed:
        return TSyncOutcome::Completed;
    case TOutcome::Interrupted:
        return TSyncOutcome::Interrupted;
    case TOutcome::Failed:
    case TOutcome::UnexpectedError:
        break;
    }
    return TSyncOutcome::Failed;
}

TOperationResult RunOperation(TSessions &sessions, const TOperationContext &context, const TOperationSteps &steps)
{
    TOperationResult result;
    try {
        steps.Begin();
        sessions.RunInSessions(
            steps.Local ? TSessions::TUse::LocalAndRemote : TSessions::TUse::RemoteOnly, steps.Work,
            [&](const std::exception &error) {
                if (steps.OnError)
                    steps.OnError(error);
                else
                    result.UnexpectedError = ErrorMessage(error);
            },
            steps.Local);
        if (result.UnexpectedError.isEmpty() && !steps.End.isEmpty())
            context.Log.Add(steps.End);
    } catch (const std::exception &error) {
        result.UnexpectedError = ErrorMessage(error);
    }
    if (!result.UnexpectedError.isEmpty()) {
        context.Log.AddFailure(QStringLiteral("exception: ") + result.UnexpectedError);
        result.Outcome = TOperationResult::TOutcome::UnexpectedError;
    } else if (!context.Log.FirstFailure().IsEmpty()) {
        result.Outcome = TOperationResult::TOutcome::Failed;
    } else if (context.StopAsked()) {
        result.Outcome = TOperationResult::TOutcome::Interrupted;
    }
    // Read after the exception line was added, since that line can itself be the first failure.
    result.FirstFailure = context.Log.FirstFailure();
    result.RowsSent = context.Log.SentCount();
    return result;
}
