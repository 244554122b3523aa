#include "fixtures/u_engine_fixture.h"
#include "fixtures/u_engine_probe.h"
#include "fixtures/u_test_helpers.h"
#include "fixtures/u_test_servers.h"
#include "support/u_clock.h"

#include <QTest>
#include <QTimer>
#include <map>
#include <optional>

// What may start when: every click, tick and start-up request handled in the middle of each operation
// (as the event loop that the operation runs hands it over) is refused, asks the running operation to
// stop, or starts, as the engine's start rule says. A refused request leaves no trace at all: the run
// logs and ends exactly as the same run without it.
namespace {

enum class TRunning
{
    Cycle,
    StopPending,   // a cycle unwinding after a stop of periodic synchronisation
    BetweenCycles, // periodic synchronisation on, waiting for its next tick
    FullUpload,
    Clearing,
    Verification,           // by hand, at rest
    VerificationAfterCycle, // by itself, after a complete cycle
};

enum class TAsk
{
    Tick,
    StartUp, // the start of periodic synchronisation at the window's first activation
    StartStopClick,
    UploadClick,
    ClearClick,
    VerifyClick,
};

enum class TOutcome
{
    Refused,
    Stops, // the running operation, or periodic synchronisation, is asked to stop
    Starts,
};

TSyncEngineProbe::TRequest RequestOf(TAsk ask)
{
    switch (ask) {
    case TAsk::Tick:
        return TSyncEngineProbe::TRequest::Cycle;
    case TAsk::StartUp:
    case TAsk::StartStopClick:
        return TSyncEngineProbe::TRequest::PeriodicSynchro;
    case TAsk::UploadClick:
        return TSyncEngineProbe::TRequest::FullUpload;
    case TAsk::ClearClick:
        return TSyncEngineProbe::TRequest::Clearing;
    case TAsk::VerifyClick:
        break;
    }
    return TSyncEngineProbe::TRequest::Verification;
}

void Ask(TSyncEngine &engine, TAsk ask)
{
    switch (ask) {
    case TAsk::Tick:
        engine.TimerTimer();
        break;
    case TAsk::StartUp:
        engine.StartSynchro();
        break;
    case TAsk::StartStopClick:
        engine.btnStartStopSynchroClick();
        break;
    case TAsk::UploadClick:
        engine.btnUploadAllClick();
        break;
    case TAsk::ClearClick:
        engine.btnClearDatabaseClick();
        break;
    case TAsk::VerifyClick:
        engine.VerifyBaseMySQLClick();
        break;
    }
}

// The line at which the request is handled, inside the running operation.
QString LineInside(TRunning running)
{
    switch (running) {
    case TRunning::Cycle:
    case TRunning::StopPending:
        return QStringLiteral("doConnectDatabaseLocale: OK");
    case TRunning::FullUpload:
        return QStringLiteral("doSynchro table \"animaux\" -----------------------------------");
    case TRunning::Clearing:
        return QStringLiteral("delete from clients: Ok");
    case TRunning::Verification:
    case TRunning::VerificationAfterCycle:
    case TRunning::BetweenCycles:
        break;
    }
    return QStringLiteral("Ordre : vérifier la base MySQL");
}

// Everything a run shows.
struct TRun
{
    QStringList Log;
    QStringList Ends; // "operation outcome", in order
    qsizetype Questions = 0;
    bool Asked = false;
    bool CanStart = false;
    TSyncState StateAfterAsk = TSyncState::Idle;
};

TRun Run(TRunning running, std::optional<TAsk> ask)
{
    TEngineFixture fixture;
    if (running == TRunning::VerificationAfterCycle)
        fixture.SetConfig(QStringLiteral("Settings"), QStringLiteral("HeureVerification"), QStringLiteral("00:00"));
    fixture.History->LastDateTimeSynchroFrom = At(2026, 11, 1);
    fixture.View.ConfirmationAnswer = true;
    TSyncEngine &engine = *fixture.Engine;

    TRun run;
    const auto act = [&] {
        run.Asked = true;
        if (running == TRunning::StopPending)
            TSyncEngineProbe::StopSynchro(engine);
        if (!ask)
            return;
        run.CanStart = TSyncEngineProbe::CanStart(engine, RequestOf(*ask));
        Ask(engine, *ask);
        run.StateAfterAsk = engine.State();
    };
    const QString inside = LineInside(running);
    fixture.View.OnLog = [&](const QString &line) {
        if (!run.Asked && line == inside)
            act();
    };
    switch (running) {
    case TRunning::Cycle:
    case TRunning::StopPending:
    case TRunning::VerificationAfterCycle:
        engine.StartSynchro();
        break;
    case TRunning::BetweenCycles:
        engine.StartSynchro();
        act();
        break;
    case TRunning::FullUpload:
        engine.btnUploadAllClick();
        break;
    case TRunning::Clearing:
        engine.btnClearDatabaseClick();
        break;
    case TRunning::Verification:
        engine.VerifyBaseMySQLClick();
        break;
    }
    fixture.View.OnLog = nullptr;
    if (TSyncEngineProbe::PeriodicOn(engine))
        engine.btnStartStopSynchroClick();

    run.Log = fixture.View.Log;
    static const char *const outcomes[] = {"completed", "failed", "interrupted"};
    static const char *const operations[] = {"cycle", "upload", "clearing", "verification"};
    for (const TSyncEnd &end : std::as_const(fixture.View.Ends))
        run.Ends.append(QLatin1String(operations[int(end.Operation)]) + QLatin1Char(' ') +
                        QLatin1String(outcomes[int(end.Outcome)]));
    run.Questions = fixture.View.Questions.size();
    return run;
}

} // namespace

Q_DECLARE_METATYPE(TRunning)
Q_DECLARE_METATYPE(TAsk)
Q_DECLARE_METATYPE(TOutcome)

class TstStartRule : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TClockOverride> FClock;
    // The run of each situation without a request, made once.
    std::map<TRunning, TRun> FAlone;

private slots:
    // Every case needs the test servers: one check for all of them.
    void initTestCase()
    {
        if (!TTestServers::Available())
            return;
    }

    void init()
    {
        FClock = std::make_unique<TClockOverride>([] { return At(2026, 12, 15, 10, 0, 0); });
    }
    void cleanup() { FClock.reset(); }

    void requestInsideAnOperation_data()
    {
        QTest::addColumn<TRunning>("running");
        QTest::addColumn<TAsk>("ask");
        QTest::addColumn<TOutcome>("outcome");
        // For a stop: the state right after the request.
        QTest::addColumn<TSyncState>("stateAfter");

        const struct
        {
            const char *Name;
            TRunning Running;
        } situations[] = {
            {"cycle", TRunning::Cycle},
            {"stop pending", TRunning::StopPending},
            {"between cycles", TRunning::BetweenCycles},
            {"full upload", TRunning::FullUpload},
            {"clearing", TRunning::Clearing},
            {"verification", TRunning::Verification},
            {"verification after a cycle", TRunning::VerificationAfterCycle},
        };
        const struct
        {
            const char *Name;
            TAsk Ask;
        } asks[] = {
            {"tick", TAsk::Tick},
            {"start-up", TAsk::StartUp},
            {"start/stop click", TAsk::StartStopClick},
            {"upload click", TAsk::UploadClick},
            {"clear click", TAsk::ClearClick},
            {"verify click", TAsk::VerifyClick},
        };
        // What is not refused.
        const auto expected = [](TRunning running, TAsk ask) -> std::pair<TOutcome, TSyncState> {
            if (running == TRunning::BetweenCycles && ask == TAsk::Tick)
                return {TOutcome::Starts, TSyncState::Cycle};
            if (ask == TAsk::StartStopClick) {
                switch (running) {
                case TRunning::Cycle:
                case TRunning::VerificationAfterCycle:
                    return {TOutcome::Stops, TSyncState::StopPending};
                case TRunning::BetweenCycles:
                    return {TOutcome::Stops, TSyncState::Idle};
                case TRunning::Verification:
                    return {TOutcome::Stops, TSyncState::Verification};
                default:
                    break;
                }
            }
            if (ask == TAsk::UploadClick && running == TRunning::FullUpload)
                return {TOutcome::Stops, TSyncState::InterruptionRequested};
            if (ask == TAsk::VerifyClick &&
                (running == TRunning::Verification || running == TRunning::VerificationAfterCycle))
                return {TOutcome::Stops, TSyncState::Verification};
            return {TOutcome::Refused, TSyncState::Idle};
        };
        for (const auto &situation : situations)
            for (const auto &ask : asks) {
                const auto [outcome, state] = expected(situation.Running, ask.Ask);
                QTest::addRow("%s, %s", situation.Name, ask.Name) << situation.Running << ask.Ask << outcome << state;
            }
    }

    void requestInsideAnOperation()
    {
        QFETCH(TRunning, running);
        QFETCH(TAsk, ask);
        QFETCH(TOutcome, outcome);
        QFETCH(TSyncState, stateAfter);

        if (!FAlone.count(running))
            FAlone.emplace(running, Run(running, std::nullopt));
        const TRun &alone = FAlone.at(running);
        const TRun run = Run(running, ask);
        QVERIFY(run.Asked);
        QCOMPARE(run.CanStart, outcome == TOutcome::Starts);
        switch (outcome) {
        case TOutcome::Refused:
            QCOMPARE(run.Log, alone.Log);
            QCOMPARE(run.Ends, alone.Ends);
            QCOMPARE(run.Questions, alone.Questions);
            break;
        case TOutcome::Starts:
            // One more cycle, right away.
            QCOMPARE(run.Log.count(QStringLiteral("doSynchro -----------------------------------")),
                     alone.Log.count(QStringLiteral("doSynchro -----------------------------------")) + 1);
            QCOMPARE(run.Ends.count(QStringLiteral("cycle completed")),
                     alone.Ends.count(QStringLiteral("cycle completed")) + 1);
            break;
        case TOutcome::Stops:
            QCOMPARE(run.StateAfterAsk, stateAfter);
            // The running operation ends interrupted where alone it ran to its end.
            if (running != TRunning::BetweenCycles) {
                QVERIFY2(run.Ends.last().endsWith(QLatin1String("interrupted")), qPrintable(run.Ends.join(", ")));
                QVERIFY2(!alone.Ends.last().endsWith(QLatin1String("interrupted")), qPrintable(alone.Ends.join(", ")));
            }
            break;
        }
    }

    // A stop and an upload clicked just before a tick's cycle begins, both handled in the pass of the event
    // loop that comes before it: the stop completes, the upload runs at rest on its own, and no stale cycle
    // runs after them, nor with the window showing it at rest.
    void clicksQueuedBeforeACycleBegins()
    {
        TEngineFixture fixture;
        fixture.History->LastDateTimeSynchroFrom = At(2026, 11, 1);
        TSyncEngine &engine = *fixture.Engine;
        engine.StartSynchro();
        const QString cycle = QStringLiteral("doSynchro -----------------------------------");
        QCOMPARE(fixture.View.Log.count(cycle), 1);

        QTimer::singleShot(0, &engine, [&engine] { engine.btnStartStopSynchroClick(); });
        QTimer::singleShot(0, &engine, [&engine] { engine.btnUploadAllClick(); });
        engine.TimerTimer();

        const QStringList &log = fixture.View.Log;
        QCOMPARE(log.count(cycle), 1);
        QVERIFY(log.indexOf(QStringLiteral("FIN : Démarrage synchronisation")) <
                log.indexOf(QStringLiteral("Ordre : Remonter toute la base CliniNova vers Internet")));
        QCOMPARE(log.last(), QStringLiteral("FIN : Remonter toute la base CliniNova vers Internet"));
        QCOMPARE(fixture.View.Ends.size(), 2);
        QCOMPARE(int(fixture.View.Ends.last().Operation), int(TSyncOperation::Upload));
        QCOMPARE(engine.State(), TSyncState::Idle);
        QVERIFY(!TSyncEngineProbe::Busy(engine));
        QVERIFY(!TSyncEngineProbe::PeriodicOn(engine));
    }

    // A start of periodic synchronisation handled while the clearing's question is open: the answer "yes"
    // then starts no clearing on top of it.
    void clearingAskedAgainOnceAnswered()
    {
        TEngineFixture fixture;
        fixture.History->LastDateTimeSynchroFrom = At(2026, 11, 1);
        fixture.View.ConfirmationAnswer = true;
        fixture.View.OnQuestion = [&fixture] { fixture.Engine->btnStartStopSynchroClick(); };
        fixture.Engine->btnClearDatabaseClick();
        fixture.View.OnQuestion = nullptr;
        QVERIFY(!fixture.View.Log.contains(QStringLiteral("Ordre : vider la base MySQL")));
        QVERIFY(TSyncEngineProbe::PeriodicOn(*fixture.Engine));
        fixture.Engine->btnStartStopSynchroClick();
    }

    // At rest, everything but a cycle may start; a cycle only comes from periodic synchronisation.
    void everythingButACycleStartsAtRest()
    {
        TEngineFixture fixture;
        for (const auto request : {TSyncEngineProbe::TRequest::PeriodicSynchro, TSyncEngineProbe::TRequest::FullUpload,
                                   TSyncEngineProbe::TRequest::Clearing, TSyncEngineProbe::TRequest::Verification})
            QVERIFY(TSyncEngineProbe::CanStart(*fixture.Engine, request));
        QVERIFY(!TSyncEngineProbe::CanStart(*fixture.Engine, TSyncEngineProbe::TRequest::Cycle));
    }
};

QTEST_GUILESS_MAIN(TstStartRule)
#include "tst_sync_engine.moc"
