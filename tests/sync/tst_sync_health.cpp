#include "fixtures/u_engine_fixture.h"
#include "fixtures/u_test_helpers.h"
#include "fixtures/u_test_servers.h"
#include "support/u_clock.h"
#include "support/u_objet_TIniMem.h"
#include "sync/u_sync_health.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// The table where each computer writes how its last operation went, for the practice's web site.
namespace {

const QString Table = QStringLiteral("tidewell_etat");

QStringList HealthRow(const TEngineFixture &fixture)
{
    const QList<QStringList> rows = fixture.Remote(
        QStringLiteral("select poste, derniere_synchro, operation, debut, fin, resultat, erreur, fiches_envoyees, "
                       "version from %1")
            .arg(Table));
    return rows.size() == 1 ? rows.first() : QStringList{QStringLiteral("%1 rows").arg(rows.size())};
}

} // namespace

class TstHealthTable : public QObject
{
    Q_OBJECT

private:
    TDateTime FNow;
    std::unique_ptr<TClockOverride> FClock;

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
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0.18"));
    }
    void cleanup() { FClock.reset(); }

    // Made when missing; one row for this computer after each operation, with the last complete cycle.
    void rowAfterACompleteAndAFailedCycle()
    {
        TEngineFixture fixture;
        TPracticeFixture::ExecuteRemote(fixture.RemoteAccess, "drop table if exists " + Table);
        fixture.SetConfig("MySQL_Database", "TableEtat", Table);
        fixture.History->LastDateTimeSynchroFrom = At(2026, 12, 15, 9, 0);
        fixture.ExecuteLocal("update clients set DT_EDIT = ? where ID in (1, 2)",
                             {QVariant::fromValue(At(2026, 12, 15, 9, 30))});

        FNow = At(2026, 12, 15, 10, 0);
        fixture.Engine->StartSynchro();
        const QString host = QSysInfo::machineHostName();
        QCOMPARE(HealthRow(fixture), QStringList({host, "2026-12-15 10:00:00", "synchronisation", "2026-12-15 10:00:00",
                                                  "2026-12-15 10:00:00", "terminée", "<NULL>", "2", "1.0.0.18"}));

        fixture.ExecuteLocal("update clients set DT_EDIT = ? where ID = 3",
                             {QVariant::fromValue(At(2026, 12, 15, 10, 2))});
        TPracticeFixture::ExecuteRemote(fixture.RemoteAccess, "drop table clients");
        FNow = At(2026, 12, 15, 10, 5);
        fixture.Engine->TimerTimer();
        fixture.Engine->btnStartStopSynchroClick();
        const QStringList failed = HealthRow(fixture);
        QCOMPARE(failed.mid(1, 6),
                 QStringList({"2026-12-15 10:00:00", "synchronisation", "2026-12-15 10:05:00", "2026-12-15 10:05:00",
                              "échouée", fixture.View.Ends.last().FirstError}));
        QCOMPARE(failed.at(6), "clients : la table MySQL clients n'existe pas");
        QCOMPARE(failed.at(7), "0");
    }

    // A user who may not create the table costs one line in the run, and the synchronisation goes on.
    void refusedTableCostsOneLine()
    {
        TEngineFixture fixture;
        TPracticeFixture::ExecuteRemote(fixture.RemoteAccess, "drop table if exists " + Table);
        fixture.SetConfig("MySQL_Database", "TableEtat", Table);
        fixture.SetConfig("MySQL_Database", "Login", TTestServers::MySQLLimited().User);
        fixture.History->LastDateTimeSynchroFrom = At(2026, 12, 15, 9, 0);
        fixture.ExecuteLocal("update clients set DT_EDIT = ? where ID = 1",
                             {QVariant::fromValue(At(2026, 12, 15, 9, 30))});

        FNow = At(2026, 12, 15, 10, 0);
        fixture.Engine->StartSynchro();
        fixture.ExecuteLocal("update clients set DT_EDIT = ? where ID = 2",
                             {QVariant::fromValue(At(2026, 12, 15, 10, 2))});
        FNow = At(2026, 12, 15, 10, 5);
        fixture.Engine->TimerTimer();
        fixture.Engine->btnStartStopSynchroClick();

        const QStringList refusals = Matching(fixture.View.Log, "error TableEtat=tidewell_etat : ");
        QCOMPARE(refusals.size(), 1);
        QVERIFY2(refusals.first().contains("ne peut pas être écrit dans MySQL"), qPrintable(refusals.first()));
        QVERIFY(fixture.View.Log.contains("synchro clients ID=1"));
        QVERIFY(fixture.View.Log.contains("synchro clients ID=2"));
        QCOMPARE(fixture.History->LastDateTimeSynchroFrom, FNow);
        QCOMPARE(fixture.Remote("show tables like '" + Table + "'").size(), 0);
    }

    // A write that fails for another reason than a right (here a table made by hand without the columns) is
    // told once, and tried again by each operation: once the table is mended, the row waiting goes as soon
    // as the next operation's session opens, and that operation's own row at its end.
    void failedWriteIsToldOnceAndTriedAgain()
    {
        TEngineFixture fixture;
        TPracticeFixture::ExecuteRemote(fixture.RemoteAccess, "drop table if exists " + Table);
        TPracticeFixture::ExecuteRemote(fixture.RemoteAccess, "create table " + Table + " (poste varchar(64))");
        fixture.SetConfig("MySQL_Database", "TableEtat", Table);
        fixture.History->LastDateTimeSynchroFrom = At(2026, 12, 15, 9, 0);
        FNow = At(2026, 12, 15, 10, 0);
        fixture.Engine->StartSynchro();
        FNow = At(2026, 12, 15, 10, 5);
        fixture.Engine->TimerTimer();
        const QStringList told = Matching(fixture.View.Log, "error TableEtat=tidewell_etat : ");
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains("Unknown column") && told.first().contains("à l'une des prochaines opérations"),
                 qPrintable(told.first()));

        TPracticeFixture::ExecuteRemote(fixture.RemoteAccess, "drop table " + Table);
        // A row to send: the cycle opens its session.
        fixture.ExecuteLocal("update clients set DT_EDIT = ? where ID = 1",
                             {QVariant::fromValue(At(2026, 12, 15, 10, 7))});
        // What the site shows while the cycle runs, at its first row sent.
        QStringList seenAtTheStart;
        fixture.View.OnLog = [&](const QString &line) {
            if (line.startsWith("synchro ") && seenAtTheStart.isEmpty())
                seenAtTheStart = HealthRow(fixture);
        };
        FNow = At(2026, 12, 15, 10, 10);

        fixture.Engine->TimerTimer();
        fixture.View.OnLog = nullptr;
        fixture.Engine->btnStartStopSynchroClick();
        QCOMPARE(seenAtTheStart.mid(3, 2), QStringList({"2026-12-15 10:05:00", "2026-12-15 10:05:00"}));
        QCOMPARE(HealthRow(fixture).mid(1, 5), QStringList({"2026-12-15 10:10:00", "synchronisation",
                                                            "2026-12-15 10:10:00", "2026-12-15 10:10:00", "terminée"}));
        QCOMPARE(Matching(fixture.View.Log, "error TableEtat=").size(), 1);
    }

    // The health row is written only when the operation's own session neither failed nor was lost: after a
    // cycle that could not reach MySQL, nothing tries a second time.
    void noRowAfterAConnectionThatFailed()
    {
        TEngineFixture fixture;
        QTcpServer silent; // takes the connections and says nothing
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        int connections = 0;
        QObject::connect(&silent, &QTcpServer::newConnection, [&] {
            while (QTcpSocket *socket = silent.nextPendingConnection()) {
                ++connections;
                socket->setParent(&silent);
            }
        });
        fixture.SetConfig("MySQL_Database", "TableEtat", Table);
        fixture.SetConfig("MySQL_Database", "Host", "127.0.0.1");
        fixture.SetConfig("MySQL_Database", "Port", QString::number(silent.serverPort()));
        fixture.History->LastDateTimeSynchroFrom = At(2026, 12, 15, 9, 0);
        fixture.ExecuteLocal("update clients set DT_EDIT = ? where ID = 1",
                             {QVariant::fromValue(At(2026, 12, 15, 9, 30))});
        FNow = At(2026, 12, 15, 10, 0);
        fixture.Engine->StartSynchro();
        fixture.Engine->btnStartStopSynchroClick();
        QCOMPARE(Matching(fixture.View.Log, "doConnectToDatabaseDistante: error").size(), 1);
        QCOMPARE(connections, 1);
        QCOMPARE(int(fixture.View.Ends.last().Outcome), int(TSyncOutcome::Failed));
    }

    // A name that is no table's is never put into a statement.
    void foreignTextInTheNameWritesNothing()
    {
        TEngineFixture fixture;
        fixture.SetConfig("MySQL_Database", "TableEtat", "etat; drop table clients");
        FNow = At(2026, 12, 15, 10, 0);
        fixture.Engine->StartSynchro();
        fixture.Engine->TimerTimer();
        fixture.Engine->btnStartStopSynchroClick();
        QCOMPARE(
            Matching(fixture.View.Log, "TableEtat=etat; drop table clients dans config.ini n'est pas un nom").size(),
            1);
        QCOMPARE(fixture.Remote("show tables like 'clients'").size(), 1);
    }
};

QTEST_GUILESS_MAIN(TstHealthTable)
#include "tst_sync_health.moc"
