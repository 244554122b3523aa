#include "fixtures/u_engine_fixture.h"
#include "fixtures/u_engine_probe.h"
#include "fixtures/u_own_server.h"
#include "fixtures/u_test_helpers.h"
#include "fixtures/u_test_servers.h"
#include "support/u_clock.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <optional>

namespace {

constexpr int LimitSeconds = 3;
// Well past the limit, well short of the server's resumption, so that waiting for ever shows.
constexpr int MarginSeconds = 10;
constexpr int ResumeAfterSeconds = 45;

const QString Connected = QStringLiteral("doConnectDatabaseLocale: OK");

} // namespace

// The CliniNova database on another computer whose Firebird server vanishes in the middle of a cycle (its
// process stopped: the system still answers for it, keep-alive probes included, and nothing else does).
// The cycle fails within the limit of a call, and the window answers meanwhile. The server is one of the
// test's own, since its process is stopped.
class TstStoppedLocalServer : public QObject
{
    Q_OBJECT

private slots:
    // Every case needs the test servers: one check for all of them.
    void initTestCase()
    {
        if (!TTestServers::Available())
            return;
    }

    void stoppedServerFailsTheCycleWhileTheWindowAnswers()
    {
        TOwnServer server(TOwnServer::Firebird);
        TEngineFixture fixture;
        // Made by the server, in its own on-disk structure.
        const TLocalAccess practice = server.FirebirdDatabase(QStringLiteral("practice.fdb"));
        TPracticeFixture::CreateLocalDatabase(practice);
        fixture.SetConfig("Settings", "CliniNovaDatabaseIsLocal", "0");
        fixture.SetConfig("Settings", "CliniNovaDatabaseIP", server.FirebirdAddress());
        fixture.SetConfig("Settings", "CliniNovaDatabasePathFileName", practice.Path);
        fixture.SetConfig("CliniNova_Database", "User", server.FirebirdUser());
        fixture.SetConfig("CliniNova_Database", "Password", server.FirebirdPassword());
        TSyncEngineProbe::Sessions(*fixture.Engine).SetLocalServerTimeoutSeconds(LimitSeconds);
        // Every fixed row of the practice lies in the window.
        fixture.History->LastDateTimeSynchroFrom = At(2025, 1, 1);
        const TClockOverride clock([] { return At(2026, 12, 15, 10, 0, 0); });

        // The window's events, a timer and a call queued on this thread, go on meanwhile.
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(100);
        bool queuedCallRan = false;
        // The server stops once the cycle has connected, before the first table is read, and the call is
        // queued then.
        std::optional<QElapsedTimer> sinceStop;
        fixture.View.OnLog = [&](const QString &line) {
            if (line != Connected || sinceStop)
                return;
            server.Pause(ResumeAfterSeconds);
            sinceStop.emplace();
            sinceStop->start();
            QMetaObject::invokeMethod(
                &ticker, [&] { queuedCallRan = true; }, Qt::QueuedConnection);
        };
        fixture.Engine->StartSynchro();

        QVERIFY(sinceStop);
        const qint64 waited = sinceStop->elapsed();
        QVERIFY2(waited < (LimitSeconds + MarginSeconds) * 1000, qPrintable(QString::number(waited)));
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        QVERIFY(queuedCallRan);
        const QStringList log = fixture.View.LogFrom(Connected);
        QVERIFY2(log.size() >= 3, qPrintable(log.join('\n')));
        QCOMPARE(log.at(1), QStringLiteral("exception: doSelectRecordChangedOnDatabaseLocale(clients): Le serveur "
                                           "Firebird n'a pas répondu en 3 s : la connexion est abandonnée"));
        QCOMPARE(fixture.View.Ends.last().Outcome, TSyncOutcome::Failed);
        QCOMPARE(fixture.RemoteCount("clients"), 0);

        // Once the server is back, the next cycle connects again and sends the rows (but for the one row of
        // the practice that is made to fail).
        server.Resume();
        const qsizetype before = fixture.View.Log.size();
        fixture.Engine->TimerTimer();
        const QStringList next = fixture.View.Log.mid(before);
        QVERIFY2(next.contains(Connected) && Matching(next, "exception: doSelect").isEmpty(),
                 qPrintable(next.join('\n')));
        QCOMPARE(fixture.RemoteCount("clients"), 3);
        TSyncEngineProbe::StopSynchro(*fixture.Engine);
    }
};

QTEST_GUILESS_MAIN(TstStoppedLocalServer)
#include "tst_sync_sessions_stopped_server.moc"
