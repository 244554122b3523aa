/*
 * Gives the engine the order to empty the remote MySQL tables, on real servers, and checks what is
 * left in the tables, the resume files, the log and the view's state. Each case builds its own
 * fixture, fills it, sets the answer to the confirmation and then clicks; the click comes back
 * once the clearing has ended, so results are read straight after it. Failures are placed on a
 * table in the middle of ListOrder, which separates the tables already cleared from those that
 * must stay untouched. Where a lock is needed, TLockHolder keeps a second session open during the
 * click.
 */
#include "db/u_db_remote.h"
#include "fixtures/u_engine_fixture.h"
#include "fixtures/u_engine_probe.h"
#include "fixtures/u_own_server.h"
#include "fixtures/u_test_helpers.h"
#include "fixtures/u_test_servers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// The order in which the clearing must take the tables. The cases count on it: animaux second and
// poids third leave tables both before and after the one that fails.
const QStringList ListOrder = {"clients", "animaux", "poids", "relances", "events"};

// Another session that holds locks while it lives, as a web host's backup does. After a while its session
// is ended from the server's side, so that a clearing that would wait for ever ends late instead of never.
class TLockHolder
{
public:
    TLockHolder(const TRemoteAccess &access, const QStringList &statements) : FAccess(access)
    {
        // Without statements no session is opened and no thread started; the destructor sees this
        // by the thread that cannot be joined.
        if (statements.isEmpty())
            return;
        TTestServers::Connect(FConnection, access);
        // The session asks for its own number before it takes any lock: the thread needs it to
        // name this session in its "kill".
        FConnection.SelectRows(
            "select connection_id()",
            [this](const TRemoteConnection::TRow &row) { FSessionId = QString::fromLatin1(row.at(0).toByteArray()); },
            1);
        // All run in this one session, since table locks and an open transaction belong to the
        // session that made them. The rows read are of no use here.
        for (const QString &statement : statements)
            FConnection.SelectRows(
                statement, [](const TRemoteConnection::TRow &) {}, 1);
        // Started last, once FSessionId is written, so the thread can read it without a race.
        FEnder = std::thread([this] {
            std::unique_lock lock(FMutex);
            // The wait gives false only if 40 s pass with FDone still unset. Testing FDone also
            // covers a wake-up without cause and a release that came before the wait began. The
            // "kill" goes through FAccess, not through FConnection, which belongs to the other
            // thread.
            if (!FReleased.wait_for(lock, std::chrono::seconds(40), [this] { return FDone; }))
                TPracticeFixture::ExecuteRemote(FAccess, "kill " + FSessionId);
        });
    }
    ~TLockHolder()
    {
        if (!FEnder.joinable())
            return;
        {
            const std::lock_guard lock(FMutex);
            // Set under the mutex: otherwise the change could fall between the thread's test of
            // FDone and its sleep, and the notification would be lost for the rest of the 40 s.
            FDone = true;
        }
        FReleased.notify_one();
        // Joined before the members go: the thread uses them, and destroying a std::thread that is
        // still joinable ends the program.
        FEnder.join();
        // The end of the session makes the server release its table locks and roll back its open
        // transaction.
        FConnection.Disconnect();
    }
    TLockHolder(const TLockHolder &) = delete;
    TLockHolder &operator=(const TLockHolder &) = delete;

private:
    TRemoteAccess FAccess;
    TRemoteConnection FConnection;
    QString FSessionId;
    std::mutex FMutex;
    std::condition_variable FReleased;
    bool FDone = false;
    std::thread FEnder;
};

// Every remote table holds a row and every table has a resume file.
void Fill(TEngineFixture &fixture)
{
    for (const QString &table : ListOrder) {
        // One row with id 1 in each table: the row lock below looks for that id, and a trigger
        // "for each row" fires exactly once per clearing.
        TPracticeFixture::ExecuteRemote(fixture.RemoteAccess, "insert into " + table + " (id) values (1)");
        WriteBytes(fixture.ResumeFile(table), "1\r\n");
    }
}

} // namespace

class TstClearRemote : public QObject
{
    Q_OBJECT

private slots:
    // Every case needs the test servers: one check for all of them.
    void initTestCase()
    {
        if (!TTestServers::Available())
            return;
    }

    void clearsEveryTableAfterYes()
    {
        TEngineFixture fixture;
        // A table left out of the synchronisation is still cleared: poids stays in the expected
        // log and must end empty.
        fixture.SetConfig("Table_poids", "CanSynchro", "0");
        Fill(fixture);
        fixture.View.ConfirmationAnswer = true;
        fixture.Engine->btnClearDatabaseClick();

        QCOMPARE(fixture.View.Questions, QList<TSyncQuestion>({TSyncQuestion::ClearRemoteTables}));
        // The whole log is compared, so one line more, or a table out of order, fails the case.
        QStringList expected = {QString(42, '='), "Ordre : vider la base MySQL", "Try to connect to database MySQL...",
                                "doConnectToDatabaseDistante: OK", EncryptedSessionLine()};
        for (const QString &table : ListOrder)
            expected.append("delete from " + table + ": Ok");
        expected.append({"doDiconnectToDatabaseDistante: OK", "FIN : vider la base MySQL"});
        QCOMPARE(fixture.View.Log, expected);
        for (const QString &table : ListOrder) {
            QCOMPARE(fixture.RemoteCount(table), 0);
            QVERIFY(!QFile::exists(fixture.ResumeFile(table)));
        }
        // The clearing is entered once and must give the state back to Idle at its end.
        QCOMPARE(fixture.View.States,
                 QList<TSyncState>({TSyncState::Idle, TSyncState::Idle, TSyncState::Clearing, TSyncState::Idle}));
    }

    // Outside a cluster each table goes in one "delete from", as the server's log of statements shows (a
    // server of the test's own, whose log holds nothing else).
    void oneDeleteATableOutsideACluster()
    {
        const TOwnServer server(TOwnServer::MySQL);
        TEngineFixture fixture(5, {}, server.Access());
        Fill(fixture);
        // Sends the general log to the table mysql.general_log, where a select can read it back.
        TPracticeFixture::ExecuteRemote(server.Access(), "set global log_output = 'TABLE'");
        // Switched on after Fill and off right after the click, so that the log covers the
        // clearing and not the preparation or the checks.
        TPracticeFixture::ExecuteRemote(server.Access(), "set global general_log = 1");
        fixture.View.ConfirmationAnswer = true;
        fixture.Engine->btnClearDatabaseClick();
        TPracticeFixture::ExecuteRemote(server.Access(), "set global general_log = 0");

        QStringList statements;
        // A statement sent as text is logged as Query, a prepared one as Execute. The Prepare
        // entry is left out, or a prepared delete would count twice.
        for (const QStringList &row : TPracticeFixture::QueryRemote(
                 server.Access(), "select argument from mysql.general_log where command_type in ('Query', 'Execute') "
                                  "and argument like 'delete%'"))
            statements.append(row.value(0));
        QStringList expected;
        for (const QString &table : ListOrder)
            expected.append("delete from " + table);
        // Exact texts: a delete with a "where" or a "limit", or a table emptied in several steps,
        // would not match.
        QCOMPARE(statements, expected);
        for (const QString &table : ListOrder)
            QCOMPARE(fixture.RemoteCount(table), 0);
    }

    void noTouchesNothing()
    {
        TEngineFixture fixture;
        Fill(fixture);
        fixture.View.ConfirmationAnswer = false;
        fixture.Engine->btnClearDatabaseClick();
        // The order's first lines are written before the connection is tried, so an empty log
        // shows that the refusal stopped it before any session.
        QVERIFY(fixture.View.Log.isEmpty());
        for (const QString &table : ListOrder) {
            QCOMPARE(fixture.RemoteCount(table), 1);
            QVERIFY(QFile::exists(fixture.ResumeFile(table)));
        }
    }

    // poids fails, by its delete or by its resume file: the tables before it are cleared, those after it
    // are untouched.
    void failingTableStopsTheClearing_data()
    {
        QTest::addColumn<bool>("resumeFileStays"); // else the MySQL table is missing
        QTest::newRow("delete fails") << false;
        QTest::newRow("resume file cannot be removed") << true;
    }

    void failingTableStopsTheClearing()
    {
        QFETCH(bool, resumeFileStays);
        TEngineFixture fixture;
        Fill(fixture);
        const QString poidsResume = fixture.ResumeFile("poids");
        if (resumeFileStays) {
            // A folder in its place: it cannot be removed as a file, whoever runs the test.
            QVERIFY(QFile::remove(poidsResume));
            QVERIFY(QDir().mkdir(poidsResume));
        } else {
            // Without its table the delete of poids fails, after its resume file has been removed.
            TPracticeFixture::ExecuteRemote(fixture.RemoteAccess, "drop table poids");
        }
        fixture.View.ConfirmationAnswer = true;
        fixture.Engine->btnClearDatabaseClick();

        const QStringList &log = fixture.View.Log;
        // Lines are read from the last table that succeeds: the one before it is clients, the next
        // two are the error and its exception, and from at + 3 on comes the end of the log.
        const qsizetype at = log.indexOf("delete from animaux: Ok");
        QCOMPARE(log.at(at - 1), QStringLiteral("delete from clients: Ok"));
        QCOMPARE(log.at(at + 1), QStringLiteral("error doClearTableBaseMySQL"));
        const QString message = log.at(at + 2);
        QVERIFY2(message.startsWith("exception: ") && message.contains("poids"), qPrintable(message));
        if (resumeFileStays)
            QVERIFY2(message.contains("Impossible de supprimer le fichier " + poidsResume), qPrintable(message));
        // Compared to the end of the log, so no later table may appear, and the session is closed
        // in spite of the failure.
        QCOMPARE(log.mid(at + 3),
                 QStringList({"vider la base MySQL : la table poids n'a pas été vidée, ni les tables qui la suivent.",
                              "doDiconnectToDatabaseDistante: OK", "FIN : vider la base MySQL"}));
        for (const QString table : {"clients", "animaux"}) {
            QCOMPARE(fixture.RemoteCount(table), 0);
            QVERIFY(!QFile::exists(fixture.ResumeFile(table)));
        }
        // The resume file goes before the delete: a delete that fails only costs rows sent again.
        QCOMPARE(QFileInfo::exists(poidsResume), resumeFileStays);
        // Counted only here, since in the other case the table has been dropped. The row is still
        // there because the delete is not sent when the resume file cannot be removed.
        if (resumeFileStays)
            QCOMPARE(fixture.RemoteCount("poids"), 1);
        for (const QString table : {"relances", "events"}) {
            QCOMPARE(fixture.RemoteCount(table), 1);
            QVERIFY(QFile::exists(fixture.ResumeFile(table)));
        }
        QCOMPARE(fixture.View.State(), TSyncState::Idle);
    }

    // The server takes longer over a delete than the session's time-out allows: the client waits for it.
    void longDeleteIsWaitedFor()
    {
        TEngineFixture fixture;
        Fill(fixture);
        // Fill leaves one row in animaux, so the trigger sleeps once and the delete takes about 2
        // s.
        TPracticeFixture::ExecuteRemote(fixture.RemoteAccess,
                                        "create trigger animaux_slow before delete on animaux for each row "
                                        "set @slept = sleep(2)");
        // A limit of 1 s against a delete of 2 s: if this time-out applied to the clearing,
        // animaux would fail and the tables after it would stay full.
        TSyncEngineProbe::Sessions(*fixture.Engine).SetRemoteTimeoutSeconds(1);
        fixture.View.ConfirmationAnswer = true;
        fixture.Engine->btnClearDatabaseClick();

        QCOMPARE(Matching(fixture.View.Log, "delete from "),
                 QStringList({"delete from clients: Ok", "delete from animaux: Ok", "delete from poids: Ok",
                              "delete from relances: Ok", "delete from events: Ok"}));
        QVERIFY(Matching(fixture.View.Log, "exception").isEmpty());
        for (const QString &table : ListOrder) {
            QCOMPARE(fixture.RemoteCount(table), 0);
            QVERIFY(!QFile::exists(fixture.ResumeFile(table)));
        }
    }

    // animaux cannot be emptied in time: the clearing ends within its limit with a line that says why
    // and what to do, the tables before it emptied and those after it untouched. The server gives up a
    // delete that waits for a lock by itself, before the client's own limit would.
    void clearingUnderALockEndsWithinItsLimit_data()
    {
        QTest::addColumn<QStringList>("holder"); // the other session's statements
        QTest::addColumn<QString>("trigger");    // on the delete of animaux
        QTest::addColumn<QString>("advice");
        QTest::addColumn<int>("limitSeconds");
        // The 2 s in this text are the lock wait that the test sets with SetLockWaitSeconds.
        const QString locked =
            "vider la base MySQL : la table animaux est restée verrouillée plus de 2 s sur le serveur (par une "
            "sauvegarde de l'hébergeur, par exemple) ; rien n'en a été supprimé, ni des tables qui la suivent. "
            "Videz la base MySQL de nouveau plus tard.";
        // A read lock lets other sessions read the table but makes their deletes wait.
        QTest::newRow("table locked by a backup")
            << QStringList{"lock tables animaux read"} << QString() << locked << 2;
        // The transaction is never committed, so the lock on the row lasts as long as the holder's
        // session.
        QTest::newRow("row locked by a transaction")
            << QStringList{"start transaction", "select id from animaux where id = 1 for update"} << QString() << locked
            << 2;
        // No lock here: the delete itself sleeps 6 s, past the client's limit. That limit is 3 s
        // for a lock wait of 2 s; the second more lets the server's own refusal arrive first when
        // a lock is the cause.
        QTest::newRow("delete longer than the client waits")
            << QStringList()
            << "create trigger animaux_slow before delete on animaux for each row set @slept = sleep(6)"
            << "vider la base MySQL : le serveur n'a pas achevé la suppression dans la table animaux en 3 s et la "
               "connexion est abandonnée ; le serveur peut encore l'achever de lui-même, mais les tables qui la "
               "suivent n'ont pas été vidées. Videz la base MySQL de nouveau plus tard."
            << 3;
    }

    void clearingUnderALockEndsWithinItsLimit()
    {
        QFETCH(QStringList, holder);
        QFETCH(QString, trigger);
        QFETCH(QString, advice);
        QFETCH(int, limitSeconds);
        TEngineFixture fixture;
        Fill(fixture);
        if (!trigger.isEmpty())
            TPracticeFixture::ExecuteRemote(fixture.RemoteAccess, trigger);
        TSyncEngineProbe::Clearing(*fixture.Engine).SetLockWaitSeconds(2);
        // Taken after Fill, whose insert into animaux would otherwise wait for the lock. Declared
        // after the fixture, it is destroyed first, so the locks are gone when the fixture is
        // taken down.
        const TLockHolder lock(fixture.RemoteAccess, holder);
        fixture.View.ConfirmationAnswer = true;
        QElapsedTimer elapsed;
        elapsed.start();
        fixture.Engine->btnClearDatabaseClick();

        // The 8 s of margin allow for a slow machine: under 10 s for the locks, under 11 s for the
        // slow delete. Both are far below the 40 s after which TLockHolder ends its session, so a
        // clearing freed only by that would fail here.
        QVERIFY2(elapsed.elapsed() < (limitSeconds + 8) * 1000, qPrintable(QString::number(elapsed.elapsed())));
        const QStringList log = fixture.View.LogFrom("delete from clients: Ok");
        // Six lines: clients cleared, the error, its exception, the advice, the disconnection and
        // the end of the order.
        QCOMPARE(log.size(), 6);
        QCOMPARE(log.at(1), QStringLiteral("error doClearTableBaseMySQL"));
        QVERIFY2(log.at(2).startsWith("exception: "), qPrintable(log.at(2)));
        QCOMPARE(log.at(3), advice);
        QCOMPARE(log.mid(4), QStringList({"doDiconnectToDatabaseDistante: OK", "FIN : vider la base MySQL"}));
        QCOMPARE(fixture.RemoteCount("clients"), 0);
        // The resume file goes before the delete is tried. The rows of animaux are not counted,
        // because a server whose client has given up may still finish the delete.
        QVERIFY(!QFile::exists(fixture.ResumeFile("animaux")));
        for (const QString table : {"poids", "relances", "events"}) {
            QCOMPARE(fixture.RemoteCount(table), 1);
            QVERIFY(QFile::exists(fixture.ResumeFile(table)));
        }
        QCOMPARE(fixture.View.State(), TSyncState::Idle);
    }

    void sessionThatCannotOpenTouchesNothing()
    {
        TEngineFixture fixture;
        Fill(fixture);
        // Changed after Fill, so the tables and resume files are in place when the engine's own
        // connection is refused.
        fixture.SetConfig("MySQL_Database", "Password", "wrong");
        fixture.View.ConfirmationAnswer = true;
        fixture.Engine->btnClearDatabaseClick();
        const QStringList &log = fixture.View.Log;
        // Six lines leave no room for a delete, nor for a disconnection, as no session was opened;
        // the closing line of the order is written all the same.
        QCOMPARE(log.size(), 6);
        QCOMPARE(log.mid(0, 4),
                 QStringList({QString(42, '='), "Ordre : vider la base MySQL", "Try to connect to database MySQL...",
                              "doConnectToDatabaseDistante: error"}));
        QVERIFY2(log.at(4).startsWith("Connexion MySQL impossible : Access denied"), qPrintable(log.at(4)));
        QCOMPARE(log.at(5), "FIN : vider la base MySQL");
        // The session must open before the first resume file is removed: otherwise a refused
        // password would cost the resume files while the remote rows stay.
        for (const QString &table : ListOrder)
            QVERIFY(QFile::exists(fixture.ResumeFile(table)));
    }
};

QTEST_GUILESS_MAIN(TstClearRemote)
#include "tst_sync_clearing.moc"
