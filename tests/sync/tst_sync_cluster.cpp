#include "fixtures/u_engine_fixture.h"
#include "fixtures/u_galera_cluster.h"
#include "fixtures/u_test_helpers.h"
#include "support/u_clock.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>

// The web database as a MariaDB Galera cluster of three nodes: the program writes to node 1, and every node
// must end up holding the practice's rows.
namespace {

const QStringList ListOrder = {"clients", "animaux", "poids", "relances", "events"};
const QString HealthTable = QStringLiteral("tidewell_etat");
// The DT_EDIT of the rows a test makes in bulk, on both sides.
const QString BulkStamp = QStringLiteral("2025-01-10 08:00:00");

// Local poids rows with the IDs [from, to), all of one animal and one stamp.
void AddLocalWeights(const TEngineFixture &fixture, int from, int to, double weight = 4.5)
{
    fixture.ExecuteLocal(QStringLiteral("execute block as declare i integer = %1; begin while (i < %2) do begin "
                                        "insert into poids (ID, ID_ANIMAL, POIDS, DT_PESEE, DT_EDIT) values (:i, 1, "
                                        "%3, null, timestamp '%4'); i = i + 1; end end")
                             .arg(from)
                             .arg(to)
                             .arg(weight)
                             .arg(BulkStamp));
}

// The same rows in MySQL, through node 1.
void AddRemoteWeights(int from, int to, double weight = 4.5)
{
    TPracticeFixture::ExecuteRemote(TGaleraCluster::Node(1),
                                    QStringLiteral("insert into poids (id, id_animal, poids, dt_pesee, dt_edit) select "
                                                   "seq, 1, %3, null, '%4' from seq_%1_to_%2")
                                        .arg(from)
                                        .arg(to - 1)
                                        .arg(weight)
                                        .arg(BulkStamp));
}

// Counts and a checksum of every column of a table, as node n holds it once it has applied everything.
QStringList TableSum(int n, const QString &table)
{
    const QList<QStringList> columns = TGaleraCluster::QuerySynced(
        n, QStringLiteral("select COLUMN_NAME from information_schema.COLUMNS where TABLE_SCHEMA = DATABASE() and "
                          "TABLE_NAME = '%1' order by ORDINAL_POSITION")
               .arg(table));
    QStringList names;
    for (const QStringList &column : columns)
        names.append(QStringLiteral("coalesce(%1, '<NULL>')").arg(column.value(0)));
    return TGaleraCluster::QuerySynced(n, QStringLiteral("select count(*), coalesce(sum(crc32(concat_ws('|', %1))), 0) "
                                                         "from %2")
                                              .arg(names.join(QStringLiteral(", ")), table))
        .value(0);
}

// What every node holds of every table is the same.
void CompareNodes()
{
    for (const QString &table : ListOrder) {
        const QStringList first = TableSum(1, table);
        for (int n = 2; n <= TGaleraCluster::Nodes; ++n)
            QCOMPARE(TableSum(n, table), first);
    }
}

qint64 StatusOf(int n, const QString &name)
{
    return TPracticeFixture::QueryRemote(TGaleraCluster::Node(n),
                                         QStringLiteral("show global status like '%1'").arg(name))
        .value(0)
        .value(1)
        .toLongLong();
}

QString HealthOutcome()
{
    return TPracticeFixture::QueryRemote(TGaleraCluster::Node(1),
                                         QStringLiteral("select resultat from %1").arg(HealthTable))
        .value(0)
        .value(0);
}

// Node n is cut off from the others while it lives, and joins them again when it goes.
class TIsolatedNode
{
public:
    explicit TIsolatedNode(int n) : FNode(n)
    {
        try {
            TGaleraCluster::Isolate(n);
        } catch (...) {
            Rejoin();
            throw;
        }
    }
    ~TIsolatedNode()
    {
        try {
            Rejoin();
        } catch (const std::exception &) {
            // the next test meets it
        }
    }
    TIsolatedNode(const TIsolatedNode &) = delete;
    TIsolatedNode &operator=(const TIsolatedNode &) = delete;
    void Rejoin()
    {
        if (std::exchange(FIsolated, false))
            TGaleraCluster::Rejoin(FNode);
    }

private:
    int FNode;
    bool FIsolated = true;
};

// Another client of the web site that updates rows of poids on another node, over and over, while it lives:
// the command-line client in a process of its own (the program's connections are for one thread).
class TOtherWriter
{
public:
    TOtherWriter(int node, int from, int to)
    {
        QByteArray script;
        for (int round = 0; round < 200; ++round)
            for (int at = from; at < to; at += 20)
                script +=
                    QStringLiteral("update poids set vues = vues + 1 where id >= %1 and id < %2; do sleep(0.005);\n")
                        .arg(at)
                        .arg(at + 20)
                        .toLatin1();
        const TRemoteAccess access = TGaleraCluster::Node(node);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MYSQL_PWD"), access.Password);
        FProcess.setProcessEnvironment(environment);
        // Its own conflicts do not stop it.
        FProcess.start(QStringLiteral("mariadb"),
                       {QStringLiteral("--no-defaults"), QStringLiteral("--force"), QStringLiteral("--silent"),
                        QStringLiteral("--protocol=tcp"), QStringLiteral("--host=") + access.Host,
                        QStringLiteral("--port=%1").arg(access.Port), QStringLiteral("--user=") + access.User,
                        access.Database});
        FProcess.waitForStarted();
        FProcess.write(script);
        FProcess.closeWriteChannel();
    }
    ~TOtherWriter() { Stop(); }
    TOtherWriter(const TOtherWriter &) = delete;
    TOtherWriter &operator=(const TOtherWriter &) = delete;
    // Whether it was still writing.
    bool Stop()
    {
        if (FProcess.state() == QProcess::NotRunning)
            return false;
        FProcess.kill();
        FProcess.waitForFinished();
        return true;
    }

private:
    QProcess FProcess;
};

} // namespace

class TstGaleraCluster : public QObject
{
    Q_OBJECT

private:
    TDateTime FNow;
    std::unique_ptr<TClockOverride> FClock;

private slots:
    // Every case needs the Galera cluster: one check for all of them.
    void initTestCase()
    {
        if (!TGaleraCluster::Available())
            return;
    }

    void init()
    {
        FNow = At(2026, 12, 15, 10, 0);
        FClock = std::make_unique<TClockOverride>([this] { return FNow; });
    }
    void cleanup() { FClock.reset(); }

    // A table larger than the cluster lets one transaction change, in rows or in bytes, is emptied all the
    // same, on every node; so are the tables before and after it.
    void clearingWithinTheClusterBounds_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("limit");
        QTest::newRow("300,000 rows under wsrep_max_ws_rows") << "wsrep_max_ws_rows"
                                                              << "100000";
        QTest::newRow("20 MB of rows under wsrep_max_ws_size") << "wsrep_max_ws_size"
                                                               << "1048576";
    }

    void clearingWithinTheClusterBounds()
    {
        QFETCH(QString, variable);
        QFETCH(QString, limit);
        TEngineFixture fixture(5, {}, TGaleraCluster::Node(1));
        const TRemoteAccess node = TGaleraCluster::Node(1);
        for (const QString &table : ListOrder)
            TPracticeFixture::ExecuteRemote(node, "insert into " + table + " (id) values (1), (2), (3)");
        if (variable == "wsrep_max_ws_rows") {
            TPracticeFixture::ExecuteRemote(node, "delete from poids");
            AddRemoteWeights(1, 300001);
        } else {
            // Rows of 10 kB: a part of the rows that the bound by bytes assumes still makes a write set too large.
            TPracticeFixture::ExecuteRemote(node, "alter table clients add column notes text");
            TPracticeFixture::ExecuteRemote(node, "insert into clients (id, notes) select seq, repeat('n', 10000) "
                                                  "from seq_10_to_2009");
        }
        fixture.View.ConfirmationAnswer = true;
        {
            const TGlobalVariable bound(node, variable, limit);
            fixture.Engine->btnClearDatabaseClick();
        }

        QStringList expected;
        for (const QString &table : ListOrder)
            expected.append("delete from " + table + ": Ok");
        QCOMPARE(Matching(fixture.View.Log, "delete from "), expected);
        QCOMPARE(Matching(fixture.View.Log, "error"), QStringList());
        for (int n = 1; n <= TGaleraCluster::Nodes; ++n)
            for (const QString &table : ListOrder)
                QCOMPARE(TGaleraCluster::QuerySynced(n, "select count(*) from " + table).value(0).value(0), "0");
    }

    // 25,000 rows that the practice no longer holds, among 255,000, deleted under a bound of 10,000 rows a
    // transaction: on every node.
    void verificationDeletesWithinTheRowBound()
    {
        TEngineFixture fixture(5, {}, TGaleraCluster::Node(1));
        fixture.SetConfig("Settings", "SupprimerFichesEffacees", "1");
        fixture.ExecuteLocal("update events set QUANTITE = 7 where ID = 5");
        AddLocalWeights(fixture, 1000, 231000);
        AddRemoteWeights(1000, 231000);
        AddRemoteWeights(300000, 325000);
        {
            const TGlobalVariable bound(TGaleraCluster::Node(1), "wsrep_max_ws_rows", "10000");
            fixture.Engine->VerifyBaseMySQLClick();
        }
        const QStringList &log = fixture.View.Log;
        QCOMPARE(Matching(log, "suppression poids ID=").size(), 25000);
        QCOMPARE(Matching(log, "error"), QStringList());
        for (int n = 1; n <= TGaleraCluster::Nodes; ++n) {
            QCOMPARE(TGaleraCluster::QuerySynced(n, "select count(*), max(id) from poids").value(0),
                     QStringList({"230004", "230999"}));
        }
    }

    // A mapped table that the cluster does not replicate is told at each session, with its engine.
    void tableOtherThanInnoDbIsTold()
    {
        TEngineFixture fixture(5, {}, TGaleraCluster::Node(1));
        TPracticeFixture::ExecuteRemote(TGaleraCluster::Node(1), "alter table relances engine=MyISAM");
        fixture.View.ConfirmationAnswer = true;
        fixture.Engine->btnClearDatabaseClick();
        fixture.Engine->VerifyBaseMySQLClick();
        const QString line = "La table MySQL relances est en MyISAM : le cluster Galera ne réplique que les tables "
                             "InnoDB, et ses fiches ne sont que sur le nœud qui les reçoit. Convertissez-la : ALTER "
                             "TABLE relances ENGINE=InnoDB";
        QCOMPARE(Matching(fixture.View.Log, "La table MySQL "), QStringList({line, line}));
        // Right after the session's opening lines.
        QCOMPARE(fixture.View.Log.at(fixture.View.Log.indexOf(line) - 2), "doConnectToDatabaseDistante: OK");
    }

    // Node 1 loses its quorum: the cycles fail and the health row cannot be written. Once the node takes
    // writes again the row tells the failure, then the cycle that succeeded.
    void healthRowThroughAQuorumLoss()
    {
        TEngineFixture fixture(5, {}, TGaleraCluster::Node(1));
        fixture.SetConfig("MySQL_Database", "TableEtat", HealthTable);
        fixture.History->LastDateTimeSynchroFrom = At(2026, 12, 15, 9, 0);
        fixture.ExecuteLocal("update clients set DT_EDIT = ? where ID = 1",
                             {QVariant::fromValue(At(2026, 12, 15, 9, 30))});
        fixture.Engine->StartSynchro();
        QCOMPARE(HealthOutcome(), "terminée");

        {
            TIsolatedNode isolated(1);
            for (const int minute : {5, 10}) {
                fixture.ExecuteLocal("update clients set DT_EDIT = ? where ID = 2",
                                     {QVariant::fromValue(At(2026, 12, 15, 10, minute - 1))});
                FNow = At(2026, 12, 15, 10, minute);
                fixture.Engine->TimerTimer();
                QCOMPARE(fixture.View.Ends.last().Outcome, TSyncOutcome::Failed);
            }
            QVERIFY(Matching(fixture.View.Log, "error TableEtat=").size() <= 1);
            isolated.Rejoin();
        }
        // What the site shows while the cycle runs, at its first row sent.
        QString seenAtTheStart;
        fixture.View.OnLog = [&](const QString &line) {
            if (line.startsWith("synchro ") && seenAtTheStart.isEmpty())
                seenAtTheStart = HealthOutcome();
        };
        FNow = At(2026, 12, 15, 10, 15);
        fixture.Engine->TimerTimer();
        fixture.View.OnLog = nullptr;
        fixture.Engine->btnStartStopSynchroClick();
        QCOMPARE(fixture.View.Ends.last().Outcome, TSyncOutcome::Completed);
        QCOMPARE(seenAtTheStart, "échouée");
        QCOMPARE(TPracticeFixture::QueryRemote(TGaleraCluster::Node(1),
                                               "select resultat, derniere_synchro from " + HealthTable)
                     .value(0),
                 QStringList({"terminée", "2026-12-15 10:15:00"}));
        QCOMPARE(Matching(fixture.View.Log, "error TableEtat=").filter("prochain démarrage"), QStringList());
    }

    // Another client of the web site updates the same rows through node 2 while a cycle writes them through
    // node 1: its conflicts are sent again, the cycle completes, and every node holds the practice's values.
    void cycleWhileAnotherNodeUpdatesTheSameRows()
    {
        TEngineFixture fixture(5, {}, TGaleraCluster::Node(1));
        const TRemoteAccess node = TGaleraCluster::Node(1);
        TPracticeFixture::ExecuteRemote(node, "alter table poids add column vues int not null default 0");
        AddLocalWeights(fixture, 1000, 21000);
        AddRemoteWeights(1000, 21000);
        // The server's own single retry off, as some hosts have it: every conflict reaches the program.
        const TGlobalVariable noServerRetry(node, "wsrep_retry_autocommit", "0");
        const qint64 conflictsBefore = StatusOf(1, "wsrep_local_cert_failures") + StatusOf(1, "wsrep_local_bf_aborts");

        fixture.History->LastDateTimeSynchroFrom = At(2026, 12, 15, 9, 0);
        for (int round = 1; round <= 3; ++round) {
            const double weight = 5.0 + round;
            const qint64 minute = 60 * TDateTime::TicksPerSecond;
            fixture.ExecuteLocal(
                QStringLiteral("update poids set POIDS = %1, DT_EDIT = ? where ID >= 1000").arg(weight),
                {QVariant::fromValue(TDateTime::FromTicks(FNow.Ticks() + minute / 2))});
            FNow = TDateTime::FromTicks(FNow.Ticks() + minute);
            {
                TOtherWriter writer(2, 1000, 21000);
                if (round == 1)
                    fixture.Engine->StartSynchro();
                else
                    fixture.Engine->TimerTimer();
                QVERIFY(writer.Stop());
            }
            QCOMPARE(Matching(fixture.View.Log, "error"), QStringList());
            QCOMPARE(fixture.View.Ends.last().Outcome, TSyncOutcome::Completed);
            QCOMPARE(fixture.History->LastDateTimeSynchroFrom, FNow);
            for (int n = 1; n <= TGaleraCluster::Nodes; ++n)
                QCOMPARE(
                    TGaleraCluster::QuerySynced(
                        n, QStringLiteral("select count(*), sum(poids = %1) from poids where id >= 1000").arg(weight))
                        .value(0),
                    QStringList({"20000", "20000"}));
        }
        fixture.Engine->btnStartStopSynchroClick();
        QVERIFY(TGaleraCluster::QuerySynced(2, "select sum(vues) from poids").value(0).value(0).toLongLong() > 0);
        QVERIFY2(StatusOf(1, "wsrep_local_cert_failures") + StatusOf(1, "wsrep_local_bf_aborts") > conflictsBefore,
                 "no conflict was met: the test did not try what it is for");
    }

    // A node killed in the middle of a full upload rejoins with the same rows as the others.
    void fullUploadWithANodeKilledAndStartedAgain()
    {
        TPracticeRows rows;
        rows.GeneratedClients = 1000;
        TEngineFixture fixture(5, rows, TGaleraCluster::Node(1));
        fixture.ExecuteLocal("update events set QUANTITE = 7 where ID = 5");
        int sent = 0;
        bool killed = false;
        fixture.View.OnLog = [&](const QString &line) {
            if (line.startsWith("synchro ") && ++sent == 4000) {
                TGaleraCluster::Kill(3);
                killed = true;
            }
        };
        struct TRestart
        {
            ~TRestart()
            {
                try {
                    TGaleraCluster::StartNode(3);
                } catch (const std::exception &) {
                    // the next test meets it
                }
            }
        } restart;
        fixture.Engine->btnUploadAllClick();
        fixture.View.OnLog = nullptr;
        QVERIFY(killed);
        QCOMPARE(Matching(fixture.View.Log, "error"), QStringList());
        TGaleraCluster::StartNode(3);
        for (const QString &table : ListOrder)
            QCOMPARE(TableSum(1, table).value(0).toInt(), fixture.LocalIds(table).size());
        CompareNodes();
    }
};

QTEST_GUILESS_MAIN(TstGaleraCluster)
#include "tst_sync_cluster.moc"
