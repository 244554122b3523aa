#include "fixtures/u_engine_fixture.h"
#include "fixtures/u_test_helpers.h"
#include "fixtures/u_test_servers.h"
#include "support/u_clock.h"
#include "support/u_exceptions.h"
#include "support/u_objet_TIniMem.h"

#include <QFile>
#include <QTest>
#include <functional>

// The rows that a window of time stamps misses, each repaired: a row stamped before the window that is
// open when it can be read (a workstation's clock behind, a form saved after the cycle that should have
// read it) by the look-back of the next cycle; the rows of a last synchronised date that cannot be
// trusted by a verification right after the next complete cycle; and, for whoever never set it, a
// verification every day.
namespace {

const QString Order = QStringLiteral("Ordre : vérifier la base MySQL");

int Count(const QStringList &log, const QString &line)
{
    return int(log.count(line));
}

QString RemoteName(const TEngineFixture &fixture, int id)
{
    return fixture.Remote(QStringLiteral("select nom from clients where id = %1").arg(id)).value(0).value(0);
}

// Every row of every table in MySQL, as the full upload sends them.
void Uploaded(TEngineFixture &fixture)
{
    fixture.ExecuteLocal("update events set QUANTITE = 7 where ID = 5"); // so that every row goes
    fixture.Engine->btnUploadAllClick();
    for (const char *table : {"clients", "animaux", "poids", "relances", "events"})
        QFile::remove(fixture.ResumeFile(table));
    fixture.View.Log.clear();
    fixture.View.Ends.clear();
}

} // namespace

class TstMissedRows : public QObject
{
    Q_OBJECT

private:
    TDateTime FNow;
    std::unique_ptr<TClockOverride> FClock;
    std::unique_ptr<TSteadyClockOverride> FSteadyClock;

    static TDateTime Today(int hour, int minute) { return At(2026, 12, 15, hour, minute); }

private slots:
    // Every case needs the test servers: one check for all of them.
    void initTestCase()
    {
        if (!TTestServers::Available())
            return;
    }

    void init()
    {
        FClock = std::make_unique<TClockOverride>([this] { return FNow; });
        FSteadyClock = std::make_unique<TSteadyClockOverride>([] { return qint64(1000000); });
    }
    void cleanup()
    {
        FSteadyClock.reset();
        FClock.reset();
    }

    // A row that becomes readable after the cycle whose window held its stamp arrives with the next cycle,
    // once, with one line; the cycle after that reads it again in its look-back and leaves it.
    void lateRowArrivesOnce_data()
    {
        QTest::addColumn<bool>("openTransaction");
        // A workstation three minutes behind saves clients 2 after the cycle of 10:05, stamped 10:02.
        QTest::newRow("stamped before the previous cycle's end") << false;
        // A form left open across that cycle: clients 2 stamped 10:04, committed after it.
        QTest::newRow("committed after the cycle") << true;
    }

    void lateRowArrivesOnce()
    {
        QFETCH(bool, openTransaction);
        TEngineFixture fixture;
        fixture.SetConfig("Settings", "RecouvrementMinutes", "10");
        fixture.History->LastDateTimeSynchroFrom = Today(10, 0);
        const QString update = QStringLiteral("update clients set NOM = 'Tardif', DT_EDIT = ? where ID = 2");

        std::unique_ptr<TLocalTransactionInProgress> form;
        if (openTransaction) {
            form = std::make_unique<TLocalTransactionInProgress>(fixture.Local);
            form->Execute(update, {QVariant::fromValue(Today(10, 4))});
        }
        FNow = Today(10, 5);
        fixture.Engine->StartSynchro();
        QVERIFY(!fixture.View.Log.contains("synchro clients ID=2"));
        if (openTransaction)
            form->Commit();
        else
            fixture.ExecuteLocal(update, {QVariant::fromValue(Today(10, 2))});

        FNow = Today(10, 10);
        fixture.Engine->TimerTimer();
        QVERIFY(fixture.View.Log.contains("    entre : 15/12/2026 09:55:00"));
        FNow = Today(10, 15);
        fixture.Engine->TimerTimer();
        QVERIFY(fixture.View.Log.contains("    entre : 15/12/2026 10:00:00"));
        fixture.Engine->btnStartStopSynchroClick();

        QCOMPARE(Count(fixture.View.Log, "synchro clients ID=2"), 1);
        QCOMPARE(RemoteName(fixture, 2), QStringLiteral("Tardif"));
        QCOMPARE(fixture.History->LastDateTimeSynchroFrom, Today(10, 15));
        // The look-back of the third cycle held nothing new: it did not even open MySQL.
        QCOMPARE(Count(fixture.View.Log, "Try to connect to database MySQL..."), 1);
    }

    // Without a look-back the window starts at the last date, as it always did.
    void noLookBackWhenTurnedOff()
    {
        TEngineFixture fixture; // RecouvrementMinutes=0
        fixture.History->LastDateTimeSynchroFrom = Today(10, 0);
        FNow = Today(10, 5);
        fixture.Engine->StartSynchro();
        fixture.Engine->btnStartStopSynchroClick();
        QVERIFY(fixture.View.Log.contains("    entre : 15/12/2026 10:00:00"));
    }

    // A last synchronised date that cannot be trusted is told in one line, and a verification right after
    // the next complete cycle sends the rows changed since the real last cycle, which no window read.
    void untrustedHistoryIsRepaired_data()
    {
        QTest::addColumn<QByteArray>("history");
        QTest::addColumn<QString>("line");
        QTest::newRow("unreadable") << QByteArray("[\0S\0e\0t\0t\0i\0n\0g\0s\0]\0", 20) << "history.ini illisible (";
        QTest::newRow("no date") << QByteArray("[Settings]\r\nLastDateTimeSynchroFrom=hier soir\r\n")
                                 << "history.ini : LastDateTimeSynchroFrom=« hier soir » n'est pas une date";
        QTest::newRow("in the future") << QByteArray("[Settings]\r\nLastDateTimeSynchroFrom=15/12/2027 10:00:00\r\n")
                                       << "history.ini : LastDateTimeSynchroFrom=15/12/2027 10:00:00 est dans le futur";
    }

    void untrustedHistoryIsRepaired()
    {
        QFETCH(QByteArray, history);
        QFETCH(QString, line);
        TEngineFixture fixture; // HeureVerification empty: never by itself
        FNow = Today(9, 0);
        Uploaded(fixture);
        // Changed since the real last cycle, before now.
        fixture.ExecuteLocal("update clients set NOM = 'Oublié', DT_EDIT = ? where ID = 2",
                             {QVariant::fromValue(Today(8, 30))});
        WriteBytes(fixture.AppFolder + QStringLiteral("history.ini"), history);
        try {
            fixture.History->Load();
        } catch (const EEncodingError &) {
            // the window says it at start; the cycle tells the repair
        }

        FNow = Today(10, 0);
        fixture.Engine->StartSynchro();
        fixture.Engine->btnStartStopSynchroClick();
        const QStringList &log = fixture.View.Log;
        const auto told = std::find_if(log.begin(), log.end(), [&](const QString &l) { return l.startsWith(line); });
        QVERIFY2(told != log.end(), qPrintable(log.join('\n')));
        QVERIFY(told->endsWith(QStringLiteral(" ; la base MySQL sera vérifiée après le prochain cycle complet")));
        QCOMPARE(std::count_if(log.begin(), log.end(), [](const QString &l) { return l.startsWith("history.ini"); }),
                 1);
        QVERIFY(log.indexOf(Order) > log.indexOf("doDisconnectDatabaseLocale: OK"));
        QCOMPARE(RemoteName(fixture, 2), QStringLiteral("Oublié"));
        // Stored afterwards as ever: the end of the cycle's window.
        QCOMPARE(fixture.History->LastDateTimeSynchroFrom, Today(10, 0));
    }

    // A config.ini without HeureVerification verifies after the first complete cycle past 03:00, once a
    // day; an empty value still means never.
    void dailyVerificationByDefault_data()
    {
        QTest::addColumn<bool>("keyPresentEmpty");
        QTest::newRow("no key: 03:00") << false;
        QTest::newRow("empty: never") << true;
    }

    void dailyVerificationByDefault()
    {
        QFETCH(bool, keyPresentEmpty);
        TEngineFixture fixture;
        if (!keyPresentEmpty) {
            TIniMem store;
            const QString config = fixture.AppFolder + QStringLiteral("config.ini");
            store.LoadFromFile(config);
            store.DeleteKey(QStringLiteral("Settings"), QStringLiteral("HeureVerification"));
            store.SaveToFile(config);
            fixture.Reload();
        }
        fixture.History->LastDateTimeSynchroFrom = At(2026, 12, 15, 2, 40);
        const QList<TDateTime> cycles = {At(2026, 12, 15, 2, 50), At(2026, 12, 15, 3, 5), At(2026, 12, 15, 3, 10)};
        QList<bool> verified;
        for (const TDateTime &at : cycles) {
            FNow = at;
            const qsizetype before = fixture.View.Log.size();
            if (at == cycles.first())
                fixture.Engine->StartSynchro();
            else
                fixture.Engine->TimerTimer();
            verified.append(fixture.View.Log.mid(before).contains(Order));
        }
        fixture.Engine->btnStartStopSynchroClick();
        QCOMPARE(verified, QList<bool>({false, !keyPresentEmpty, false}));
    }
};

QTEST_GUILESS_MAIN(TstMissedRows)
#include "tst_sync_cycle_lookback.moc"
