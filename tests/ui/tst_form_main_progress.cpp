// The main window over a real practice: the progress of a full upload and of a cycle in the title and the
// notification area, and failing cycles there while the MySQL server is stopped.
#include "fixtures/u_engine_fixture.h"
#include "fixtures/u_engine_probe.h"
#include "fixtures/u_test_helpers.h"
#include "fixtures/u_test_servers.h"
#include "support/u_clock.h"
#include "sync/u_sync_engine.h"
#include "u_watched_main.h"
#include "ui/u_comp_GradientButton.h"
#include "ui/u_comp_PiconeBarreTache.h"
#include "ui/u_form_main.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTest>

namespace {

const QString RestTitle = QStringLiteral("CliniNova - Tidewell");
const QString RestHint = QStringLiteral("Outil de sauvegarde de CliniNova");

// A practice that a cycle goes through without an error: generated rows only.
TPracticeRows CleanRows()
{
    TPracticeRows rows;
    rows.GeneratedClients = 150;
    rows.FixedRows = false;
    return rows;
}

} // namespace

class TstMainProgress : public QObject
{
    Q_OBJECT

    // The tick count of the notifier runs ahead of the real one when a test says so, by FAhead, and by
    // FStep more at each reading.
    QElapsedTimer FReal;
    quint32 FAhead = 0;
    quint32 FStep = 0;
    std::unique_ptr<TTickCountOverride> FTicks;

private slots:
    void initTestCase()
    {
        if (!TTestServers::Available())
            return;
        // The offscreen platform has no notification area, and says so each time the icon changes.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.core.qobject.connect.warning=false"));
        FReal.start();
        FTicks = std::make_unique<TTickCountOverride>([this] { return quint32(FReal.elapsed()) + (FAhead += FStep); });
    }
    void init() { FStep = 0; }
    void cleanupTestCase() { FTicks.reset(); }

    void fullUploadShowsItsPercentageThenRests()
    {
        TEngineFixture fixture(5, CleanRows());
        TWatchedMain window(*fixture.Context, *fixture.History, fixture.AppFolder);
        const QString poidsRows = TSyncNotifier::FormatRows(fixture.LocalIds(QStringLiteral("poids")).size());
        QStringList titles;
        QString poidsHint;
        window.OnLine = [&](const QString &line) {
            titles.append(window.windowTitle());
            if (line.startsWith(QStringLiteral("doSynchro table \"animaux\"")))
                FAhead += 20000; // the estimate comes in after ten seconds
            if (line.startsWith(QStringLiteral("doSynchro table \"relances\"")))
                poidsHint = window.PiconeBarreTache1->Hint();
        };
        QTest::mouseClick(window.btnUploadAll, Qt::LeftButton);

        QVERIFY(titles.size() > 100);
        // From the first row to the last, the title rises to 100 % of the rows counted before.
        const QRegularExpression running(QStringLiteral("^CliniNova - Tidewell — remontée (\\d+) %$"));
        int previous = 0;
        for (const QString &title : titles.mid(titles.indexOf(running))) {
            const QRegularExpressionMatch match = running.match(title);
            QVERIFY2(match.hasMatch(), qPrintable(title));
            QVERIFY(match.captured(1).toInt() >= previous);
            previous = match.captured(1).toInt();
        }
        QCOMPARE(titles.last(), QStringLiteral("CliniNova - Tidewell — remontée 100 %")); // at its "FIN" line
        const QRegularExpression hint(QStringLiteral("^CliniNova - Tidewell — remontée \\d+ %\npoids : [\\d ]+ / ") +
                                      QRegularExpression::escape(poidsRows) +
                                      QStringLiteral("\nreste environ \\d+ (s|min \\d\\d s)"
                                                     "\nRemontée de toute la base en cours : poids…$"));
        QVERIFY2(hint.match(poidsHint).hasMatch(), qPrintable(poidsHint));

        QCOMPARE(window.windowTitle(), RestTitle);
        QCOMPARE(window.PiconeBarreTache1->Hint(), RestHint + '\n' + window.Status().Text());
        QCOMPARE(window.lbStatus->text(), window.Status().Text());
        QCOMPARE(fixture.RemoteCount(QStringLiteral("poids")), fixture.LocalIds(QStringLiteral("poids")).size());
    }

    // A run of failed cycles shows the warning icon, its hint and one balloon, until a cycle completes;
    // the next failure opens a new run.
    void failingCyclesShowInTheNotificationArea()
    {
        TEngineFixture fixture(5, CleanRows());
        TWatchedMain window(*fixture.Context, *fixture.History, fixture.AppFolder);
        TPiconeBarreTache &tray = *window.PiconeBarreTache1;
        const qint64 normalIcon = window.windowIcon().cacheKey();
        QCOMPARE(tray.Icone().cacheKey(), normalIcon);
        QString cycleHint;
        window.OnLine = [&](const QString &line) {
            if (cycleHint.isEmpty() && line.startsWith(QStringLiteral("synchro animaux ID=")))
                cycleHint = tray.Hint();
        };
        FStep = TSyncNotifier::HintEveryMs; // every row shows in the hint

        std::optional<TStoppedServer> stopped(TStoppedServer::MySQL);
        fixture.History->LastDateTimeSynchroFrom = At(2019, 1, 1);
        window.Engine().StartSynchro();
        QCOMPARE(tray.Icone().cacheKey(), window.WarningIcon().cacheKey());
        QVERIFY(window.WarningIcon().cacheKey() != normalIcon);
        QStringList hint = tray.Hint().split(QLatin1Char('\n'));
        QCOMPARE(hint.size(), 3);
        QVERIFY2(QRegularExpression(QStringLiteral("^Échec de la synchronisation le \\d\\d/\\d\\d/\\d{4} à "
                                                   "\\d\\d:\\d\\d:\\d\\d$"))
                     .match(hint.at(0))
                     .hasMatch(),
                 qPrintable(hint.at(0)));
        QCOMPARE(hint.at(1), QStringLiteral("doConnectToDatabaseDistante: error"));
        // The status line says why in the words of a practice, in the window too.
        QVERIFY2(QRegularExpression(QStringLiteral("^Échec depuis \\d\\d:\\d\\d : le serveur MySQL ne répond pas "
                                                   "\\(voir le journal\\)$"))
                     .match(hint.at(2))
                     .hasMatch(),
                 qPrintable(hint.at(2)));
        QCOMPARE(window.lbStatus->text(), hint.at(2));
        QCOMPARE(tray.BalloonCount(), 1);
        QCOMPARE(tray.LastBalloon(), QStringLiteral("La synchronisation a échoué : voir le journal"));
        QCOMPARE(window.windowTitle(), RestTitle);

        window.Engine().TimerTimer(); // fails again: the same run
        QCOMPARE(tray.BalloonCount(), 1);
        QCOMPARE(tray.Icone().cacheKey(), window.WarningIcon().cacheKey());

        stopped->Restart();
        window.Engine().TimerTimer(); // completes
        QVERIFY(fixture.History->LastDateTimeSynchroFrom > At(2025, 1, 1));
        QCOMPARE(tray.Icone().cacheKey(), normalIcon);
        QCOMPARE(tray.Hint(), RestHint + '\n' + window.Status().Text());
        QVERIFY2(window.Status().Text().startsWith(QStringLiteral("À jour : dernière synchronisation réussie le ")),
                 qPrintable(window.Status().Text()));
        QCOMPARE(tray.BalloonCount(), 1);
        // During that cycle the hint gave its table and rows, and the failure still on.
        const QRegularExpressionMatch during =
            QRegularExpression(QStringLiteral("^CliniNova - Tidewell — synchronisation\nanimaux : ([\\d ]+) lignes "
                                              "envoyées\nÉchec de la synchronisation le .+\n"
                                              "doConnectToDatabaseDistante: error\n"
                                              "Synchronisation en cours : animaux…$"))
                .match(cycleHint);
        QVERIFY2(during.hasMatch(), qPrintable(cycleHint));
        QVERIFY(during.captured(1).remove(' ').toInt() > 0);

        stopped.emplace(TStoppedServer::MySQL);
        fixture.History->LastDateTimeSynchroFrom = At(2019, 1, 1);
        window.Engine().TimerTimer();
        QCOMPARE(tray.BalloonCount(), 2);
        QCOMPARE(tray.Icone().cacheKey(), window.WarningIcon().cacheKey());
        TSyncEngineProbe::StopSynchro(window.Engine());
    }
};

QTEST_MAIN(TstMainProgress)
#include "tst_form_main_progress.moc"
