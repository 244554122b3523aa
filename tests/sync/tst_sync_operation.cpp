/*
 * Runs RunOperation with made-up steps and compares its result and its log lines with what each
 * case expects. A data table gives the work as one short text, which the test turns into a line, a
 * failure or a thrown error. The surroundings wire one recording view to the log and the progress
 * report, so what the log is told can be read back from that view. A second test lets the first
 * step throw, before the work has run.
 */
#include "core/u_objet_TContext.h"
#include "fixtures/u_recording_view.h"
#include "support/u_exceptions.h"
#include "sync/u_sync_operation.h"
#include "sync/u_sync_progress.h"
#include "sync/u_sync_sessions.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// An operation's surroundings without any database: its work never asks for a session.
struct TSurroundings
{
    // The lambda holds this and reads Stopped on each call, so a test can set the flag after
    // construction and before RunOperation. It also ties the object to its address: a copy would
    // still read the first one's flag.
    explicit TSurroundings(const QString &folder)
        : Context(folder), Log(View), Progress(View),
          Sessions(Context, Log, folder), Operation{Context, folder, Log, Progress, [this] { return Stopped; }}
    {
        // Writes no line itself: in errorBeforeTheSessions the log holds nothing but the
        // exception's line.
        Log.BeginOperation();
    }

    // Members are built in this order, whatever the initialiser list says: Log and Progress take
    // View, Sessions takes Context and Log, and Operation takes several of the others, so it stays
    // last.
    TContext Context;
    TRecordingView View;
    TSyncLog Log;
    TSyncProgressReport Progress;
    TSessions Sessions;
    bool Stopped = false;
    TOperationContext Operation;
};

} // namespace

// Lets the outcome travel in a QVariant, as addColumn and QFETCH need; the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(TOperationResult::TOutcome)

// The skeleton of every operation: its lines in order, and a result that comes from what the operation
// told, never from the words of its lines.
class TstSyncOperation : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir FFolder;

private slots:
    void resultFromWhatWasTold_data()
    {
        // Empty work tells nothing, raise throws, a leading ! tells the rest as a failure, and
        // other text is a plain line.
        QTest::addColumn<QString>("work");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<bool>("handlesErrors");
        QTest::addColumn<TOperationResult::TOutcome>("outcome");
        QTest::addColumn<QString>("firstFailure");
        QTest::addColumn<QStringList>("log");
        using TOutcome = TOperationResult::TOutcome;
        const QStringList header = {QString(42, QLatin1Char('=')), QStringLiteral("Ordre : essai")};
        const QString end = QStringLiteral("FIN : essai");
        QTest::newRow("nothing told") << "" << false << true << TOutcome::Completed << "" << header + QStringList{end};
        // A line ending in ": error" that is no failure leaves the operation completed.
        QTest::newRow("a line that reads like an error") << "étape : error" << false << true << TOutcome::Completed
                                                         << "" << header + QStringList{"étape : error", end};
        QTest::newRow("a line that reads like an exception")
            << "exception: rien de grave" << false << true << TOutcome::Completed << ""
            << header + QStringList{"exception: rien de grave", end};
        QTest::newRow("a failure told") << "!la table manque" << false << true << TOutcome::Failed << "la table manque"
                                        << header + QStringList{"la table manque", end};
        QTest::newRow("stopped") << "" << true << true << TOutcome::Interrupted << "" << header + QStringList{end};
        // A failure outranks the stop: both are set here and the outcome is Failed, not
        // Interrupted.
        QTest::newRow("a failure before the stop") << "!la table manque" << true << true << TOutcome::Failed
                                                   << "la table manque" << header + QStringList{"la table manque", end};
        QTest::newRow("an error the operation tells")
            << "raise" << false << true << TOutcome::Failed << "exception: told: boom"
            << header + QStringList{"exception: told: boom", end};
        // No "FIN : " line after an error the operation did not expect; its line comes last.
        QTest::newRow("an error the operation does not expect")
            << "raise" << false << false << TOutcome::UnexpectedError << "exception: boom"
            << header + QStringList{"exception: boom"};
    }

    void resultFromWhatWasTold()
    {
        QFETCH(QString, work);
        QFETCH(bool, stopped);
        QFETCH(bool, handlesErrors);
        QFETCH(TOperationResult::TOutcome, outcome);
        QFETCH(QString, firstFailure);
        QFETCH(QStringList, log);
        TSurroundings around(FFolder.path() + QLatin1Char('/'));
        around.Stopped = stopped;
        TOperationSteps steps;
        steps.Begin = [&] { around.Log.OrderHeader(QStringLiteral("essai")); };
        steps.Local = false;
        steps.Work = [&] {
            if (work == QLatin1String("raise"))
                throw EDatabaseError(QStringLiteral("boom"));
            if (work.startsWith(QLatin1Char('!')))
                around.Log.AddFailure(work.mid(1));
            else if (!work.isEmpty())
                around.Log.Add(work);
        };
        // Left unset, the error goes past the steps: the outcome is UnexpectedError and the End
        // line is missing.
        if (handlesErrors)
            steps.OnError = [&](const std::exception &error) {
                around.Log.AddFailure(QStringLiteral("exception: told: ") + ErrorMessage(error));
            };
        steps.End = QStringLiteral("FIN : essai");

        const TOperationResult result = RunOperation(around.Sessions, around.Operation, steps);
        QCOMPARE(result.Outcome, outcome);
        QCOMPARE(result.FirstFailure.Line, firstFailure);
        // The bare message, boom, while the failure line carries the prefix: exception: boom.
        QCOMPARE(result.UnexpectedError, outcome == TOperationResult::TOutcome::UnexpectedError ? "boom" : QString());
        QCOMPARE(around.View.Log, log);
        // Four outcomes fold into three for the view: Failed and UnexpectedError both become
        // Failed.
        QCOMPARE(result.ViewOutcome(), outcome == TOperationResult::TOutcome::Completed     ? TSyncOutcome::Completed
                                       : outcome == TOperationResult::TOutcome::Interrupted ? TSyncOutcome::Interrupted
                                                                                            : TSyncOutcome::Failed);
    }

    // An error raised before the sessions (its header, what it prepares) ends it as unexpected too.
    void errorBeforeTheSessions()
    {
        TSurroundings around(FFolder.path() + QLatin1Char('/'));
        TOperationSteps steps;
        // Throws before any header is written, so the exception's line is the whole log.
        steps.Begin = [] { throw EInOutError(QStringLiteral("disque plein")); };
        steps.Local = false;
        bool worked = false;
        steps.Work = [&] { worked = true; };
        steps.End = QStringLiteral("FIN : essai");
        const TOperationResult result = RunOperation(around.Sessions, around.Operation, steps);
        QVERIFY(!worked);
        QCOMPARE(result.Outcome, TOperationResult::TOutcome::UnexpectedError);
        QCOMPARE(around.View.Log, QStringList({"exception: disque plein"}));
    }
};

QTEST_MAIN(TstSyncOperation)
#include "tst_sync_operation.moc"
