/*
 * Shows the main window over a practice set up on disk and follows the synchronisation that its
 * first activation starts. The clock is pinned and the last synchronisation date is stored in the
 * past, so the log and the history can be compared exactly. A second activation then has to leave
 * the log without another order.
 */
#include "fixtures/u_engine_fixture.h"
#include "fixtures/u_engine_probe.h"
#include "fixtures/u_test_servers.h"
#include "support/u_clock.h"
#include "support/u_objet_TIniMem.h"
#include "ui/u_form_main.h"

#include <QPlainTextEdit>
#include <QTest>

// The automatic start of periodic synchronisation, through the real window and a real practice.
class TstAutoStart : public QObject
{
    Q_OBJECT

private slots:
    // Every case needs the test servers: one check for all of them.
    void initTestCase()
    {
        if (!TTestServers::Available())
            return;
    }

    void firstActivationStartsAndRunsOneCycleOnly()
    {
        TEngineFixture practice;
        practice.SetConfig("Settings", "SynchroAutoStart", "1");
        TIniMem stored;
        // Six weeks before the pinned time, so the later comparison with now can only hold if the
        // cycle moved the date.
        stored.WriteString("Settings", "LastDateTimeSynchroFrom", "01/11/2026 00:00:00");
        stored.SaveToFile(practice.AppFolder + "history.ini");
        const TDateTime now = TDateTime::Encode(2026, 12, 15, 10, 0, 0);
        TClockOverride clock([now] { return now; });

        TContext context(practice.AppFolder);
        THistory history(practice.AppFolder);
        TFMain window(context, history, practice.AppFolder);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const auto lines = [&window] { return window.Log->LogText().split('\n'); };
        // The disconnection line serves as the end of the cycle; the log and the history are read
        // only after it.
        QTRY_COMPARE(lines().filter("doDisconnectDatabaseLocale: OK").size(), 1);
        const QStringList started = lines();
        QVERIFY(started.at(0).endsWith(" - " + QString(42, '=')));
        QVERIFY(started.at(1).endsWith(" - Ordre : Démarrage synchronisation"));
        QVERIFY(started.at(2).endsWith(" - doSynchro -----------------------------------"));
        QVERIFY(TSyncEngineProbe::PeriodicOn(window.Engine()));
        QCOMPARE(history.LastDateTimeSynchroFrom, now);

        // Activated again later (restored, or back from a dialog): nothing more starts.
        window.hide();
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Leaves the event loop time to run a start that the second activation might have queued.
        QTest::qWait(50);
        QCOMPARE(lines().filter("Ordre : ").size(), 1);
        window.Engine().btnStartStopSynchroClick();
        QVERIFY(!TSyncEngineProbe::PeriodicOn(window.Engine()));
    }
};

QTEST_MAIN(TstAutoStart)
#include "tst_common_app_autostart.moc"
