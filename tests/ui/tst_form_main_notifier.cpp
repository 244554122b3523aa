/*
 * Feeds made-up progress, end and stall reports to a TSyncNotifier and checks the title, the hint
 * and the signals it gives back, with no window and no real synchronisation. Each test builds its
 * own notifier and attaches its signal spies before the first report, so the counts cover the
 * whole test. Time comes from a tick count held by the test class, installed before each test and
 * removed after it. The order of reports within a test matters, since the notifier carries its
 * state from one to the next.
 */
#include "fixtures/u_test_helpers.h"
#include "support/u_clock.h"
#include "u_progress_samples.h"
#include "ui/u_form_main_notifier.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Builds the report passed to Ended(). The time and the error can be left out, as for a completed
// operation or a failure that has no message.
TSyncEnd End(TSyncOperation operation, TSyncOutcome outcome, const TDateTime &at = {}, const QString &error = {})
{
    TSyncEnd end;
    end.Operation = operation;
    end.Outcome = outcome;
    end.At = at;
    end.FirstError = error;
    return end;
}

} // namespace

class TstMainNotifier : public QObject
{
    Q_OBJECT

    quint32 FTicks = 0;
    // Holds the replacement clock in place for one test. Its callback reads FTicks through this,
    // and being declared after FTicks it is destroyed first.
    std::unique_ptr<TTickCountOverride> FClock;

private slots:
    void init()
    {
        FTicks = 1000;
        // The callback reads FTicks at each call, so a test moves time forward just by changing
        // the field. Until then the clock stands still, however long the test really takes.
        FClock = std::make_unique<TTickCountOverride>([this] { return FTicks; });
    }
    // Qt Test also runs this after a failed test, so the replaced clock doesn't outlast the test
    // that set it.
    void cleanup() { FClock.reset(); }

    void numbersAndDurationsInFrench_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("duration"); // value taken as milliseconds
        QTest::newRow("0") << qint64(0) << "0"
                           << "0 s";
        // Durations round to the nearest second: 999 ms gives 1 s, while 59 499 ms in the next row
        // stays at 59 s.
        QTest::newRow("999") << qint64(999) << "999"
                             << "1 s";
        QTest::newRow("59 499") << qint64(59499) << "59 499"
                                << "59 s";
        QTest::newRow("135 000") << qint64(135000) << "135 000"
                                 << "2 min 15 s";
        QTest::newRow("3 600 000") << qint64(3600000) << "3 600 000"
                                   << "1 h 00 min";
        // From one hour up the seconds are dropped: 1 234 567 s is 342 h, 56 min and 7 s, shown as
        // 342 h 56 min. Hours are not turned into days.
        QTest::newRow("1 234 567 890") << qint64(1234567890) << "1 234 567 890"
                                       << "342 h 56 min";
    }
    void numbersAndDurationsInFrench()
    {
        QFETCH(qint64, value);
        QFETCH(QString, rows);
        QFETCH(QString, duration);
        QCOMPARE(TSyncNotifier::FormatRows(value), rows);
        QCOMPARE(TSyncNotifier::FormatDuration(value), duration);
    }

    // The title follows the percentage over every table; the hint adds the table, and the time left once
    // ten seconds have passed; rows in between change nothing shown; at the end both are at rest.
    void fullUploadInTheTitleAndTheHint()
    {
        TSyncNotifier notifier;
        QSignalSpy titles(&notifier, &TSyncNotifier::TitleChanged);
        QSignalSpy hints(&notifier, &TSyncNotifier::HintChanged);
        // No table is named yet, so the hint has nothing to add and equals the title.
        notifier.Progress(UploadProgress(QString(), 0, -1, 0, 300000));
        QCOMPARE(notifier.Title(), QStringLiteral("CliniNova - Tidewell — remontée 0 %"));
        QCOMPARE(notifier.Hint(), notifier.Title());

        // The clock has not moved and the percentage is still 0, yet the hint changes at once: a
        // new table does not wait for HintEveryMs.
        notifier.Progress(UploadProgress(QStringLiteral("poids"), 0, 200000, 0, 300000));
        QCOMPARE(notifier.Hint(), QStringLiteral("CliniNova - Tidewell — remontée 0 %\npoids : 0 / 200 000"));
        const qsizetype titlesBefore = titles.size();
        const qsizetype hintsBefore = hints.size();
        // The percentage is cut, not rounded: 2 999 of 300 000 rows is 0.99 % and still shows 0.
        // With the clock stopped the row count in the hint is held back too, so neither signal
        // fires.
        for (qint64 row = 1; row < 3000; ++row)
            notifier.Progress(UploadProgress(QStringLiteral("poids"), row, 200000, row, 300000));
        QCOMPARE(titles.size(), titlesBefore);
        QCOMPARE(hints.size(), hintsBefore);

        // Once HintEveryMs has passed, the hint may show the new row count; row 3 000 is also
        // exactly 1 % of 300 000.
        FTicks += TSyncNotifier::HintEveryMs;
        notifier.Progress(UploadProgress(QStringLiteral("poids"), 3000, 200000, 3000, 300000));
        QCOMPARE(notifier.Title(), QStringLiteral("CliniNova - Tidewell — remontée 1 %"));
        QCOMPARE(notifier.Hint(), QStringLiteral("CliniNova - Tidewell — remontée 1 %\npoids : 3 000 / 200 000"));

        // Elapsed time counts from tick 1000, set in init(), when the first progress came in. The
        // rate gives 12 s × 165 000 / 135 000, and the percentage is 135 000 / 300 000, not the
        // table's own share.
        FTicks = 1000 + 12000; // 12 s for 135 000 of 300 000 rows: 14.7 s left
        notifier.Progress(UploadProgress(QStringLiteral("poids"), 135000, 200000, 135000, 300000));
        QCOMPARE(notifier.Title(), QStringLiteral("CliniNova - Tidewell — remontée 45 %"));
        QCOMPARE(notifier.Hint(), QStringLiteral("CliniNova - Tidewell — remontée 45 %\npoids : 135 000 / 200 000\n"
                                                 "reste environ 15 s"));
        // The new table starts at 0 while the overall count goes on from the 200 000 rows before
        // it. The line break closing the expected text shows that the time left still follows.
        notifier.Progress(UploadProgress(QStringLiteral("events"), 0, 100000, 200000, 300000));
        QVERIFY(notifier.Hint().contains(QStringLiteral("\nevents : 0 / 100 000\n")));

        notifier.Ended(End(TSyncOperation::Upload, TSyncOutcome::Completed));
        QCOMPARE(notifier.Title(), QStringLiteral("CliniNova - Tidewell"));
        QCOMPARE(notifier.Hint(), QStringLiteral("Outil de sauvegarde de CliniNova"));
        QCOMPARE(titles.last().first().toString(), QStringLiteral("CliniNova - Tidewell"));
    }

    void cycleShowsItsTableAndRowsInTheHintOnly()
    {
        TSyncNotifier notifier;
        QSignalSpy titles(&notifier, &TSyncNotifier::TitleChanged);
        // The operation and the totals keep their defaults, which the notifier words as a cycle:
        // rows sent so far, with no percentage.
        TSyncProgress progress;
        progress.Table = QStringLiteral("clients");
        progress.TableRows = 1200;
        notifier.Progress(progress);
        QCOMPARE(notifier.Hint(),
                 QStringLiteral("CliniNova - Tidewell — synchronisation\nclients : 1 200 lignes envoyées"));
        QCOMPARE(titles.size(), 0);
        notifier.Ended(End(TSyncOperation::Cycle, TSyncOutcome::Completed));
        QCOMPARE(notifier.Hint(), QStringLiteral("Outil de sauvegarde de CliniNova"));
    }

    // One run of failures: the failure state and one balloon from the first failed cycle to the next
    // completed one; a stopped cycle or another operation changes nothing.
    void failedCyclesMakeOneRunUntilACycleCompletes()
    {
        TSyncNotifier notifier;
        QSignalSpy failing(&notifier, &TSyncNotifier::FailingChanged);
        QSignalSpy runs(&notifier, &TSyncNotifier::FailureRunBegan);
        const auto cycle = TSyncOperation::Cycle;

        // A completed cycle with no failure before it changes no state, so no signal is sent.
        notifier.Ended(End(cycle, TSyncOutcome::Completed));
        QCOMPARE(failing.size(), 0);
        notifier.Ended(End(cycle, TSyncOutcome::Failed, At(2024, 3, 31, 14, 5, 0),
                           QStringLiteral("doConnectToDatabaseDistante: error")));
        QVERIFY(notifier.Failing());
        QCOMPARE(failing.size(), 1);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(notifier.Hint(), QStringLiteral("Échec de la synchronisation le 31/03/2024 à 14:05:00\n"
                                                 "doConnectToDatabaseDistante: error"));

        // A second failure in the same run replaces the time and error in the hint, but sends
        // neither signal again.
        notifier.Ended(
            End(cycle, TSyncOutcome::Failed, At(2024, 3, 31, 14, 10, 0), QStringLiteral("error synchro poids ID=7")));
        notifier.Ended(End(cycle, TSyncOutcome::Interrupted));
        notifier.Ended(End(TSyncOperation::Upload, TSyncOutcome::Completed));
        // Progress during a run of failures goes above the failure lines and doesn't hide them.
        // TableRows is left unset, hence the 0 rows.
        TSyncProgress progress;
        progress.Table = QStringLiteral("poids");
        notifier.Progress(progress);
        QCOMPARE(notifier.Hint(), QStringLiteral("CliniNova - Tidewell — synchronisation\npoids : 0 lignes envoyées\n"
                                                 "Échec de la synchronisation le 31/03/2024 à 14:10:00\n"
                                                 "error synchro poids ID=7"));
        QCOMPARE(failing.size(), 1);
        QCOMPARE(runs.size(), 1);

        notifier.Ended(End(cycle, TSyncOutcome::Completed));
        QVERIFY(!notifier.Failing());
        QCOMPARE(failing.size(), 2);
        QCOMPARE(failing.last().first().toBool(), false);
        QCOMPARE(notifier.Hint(), QStringLiteral("Outil de sauvegarde de CliniNova"));

        // The completed cycle closed the first run, so this failure begins a second one. Without
        // an error text the hint ends at the date, with no empty line after it.
        notifier.Ended(End(cycle, TSyncOutcome::Failed, At(2024, 4, 1, 0, 0, 0)));
        QCOMPARE(runs.size(), 2);
        QCOMPARE(notifier.Hint(), QStringLiteral("Échec de la synchronisation le 01/04/2024 à 00:00:00"));
    }

    // Periodic synchronisation stuck: the failure state with its line and one balloon, until a cycle
    // completes; a failed cycle meanwhile adds its own line and balloon.
    void stallShowsUntilACycleCompletes()
    {
        TSyncNotifier notifier;
        QSignalSpy failing(&notifier, &TSyncNotifier::FailingChanged);
        QSignalSpy stalls(&notifier, &TSyncNotifier::StallBegan);
        QSignalSpy runs(&notifier, &TSyncNotifier::FailureRunBegan);
        const QString line = QStringLiteral("Aucune synchronisation réussie depuis le 15/12/2026 à 09:00:00");

        notifier.Stalled(At(2026, 12, 15, 9, 0, 0));
        QVERIFY(notifier.Failing());
        QCOMPARE(notifier.Hint(), line);
        QCOMPARE(failing.size(), 1);
        QCOMPARE(stalls.size(), 1);
        QCOMPARE(stalls.first().first().toString(), line);

        // The notifier is already in the failure state because of the stall, so FailingChanged
        // stays at one while the failed cycle still begins its own run. The stall line stays first
        // in the hint.
        notifier.Ended(End(TSyncOperation::Cycle, TSyncOutcome::Failed, At(2026, 12, 15, 9, 30, 0)));
        QCOMPARE(notifier.Hint(), line + QStringLiteral("\nÉchec de la synchronisation le 15/12/2026 à 09:30:00"));
        QCOMPARE(failing.size(), 1);
        QCOMPARE(runs.size(), 1);

        notifier.Ended(End(TSyncOperation::Cycle, TSyncOutcome::Completed));
        // An empty optional reports that the stall is over. The checks come after both calls, so
        // they require a single return to normal without fixing which call brings it.
        notifier.Stalled(std::nullopt);
        QVERIFY(!notifier.Failing());
        QCOMPARE(failing.size(), 2);
        QCOMPARE(stalls.size(), 1);
        QCOMPARE(notifier.Hint(), QStringLiteral("Outil de sauvegarde de CliniNova"));
    }
};

QTEST_MAIN(TstMainNotifier)
#include "tst_form_main_notifier.moc"
