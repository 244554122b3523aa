/*
 * Runs the local database classes against a Firebird database reached through a server, and checks
 * what they read, what a commit does to an open result, and how a refused login or a lost server
 * ends. One database is created for the whole run and its access details are shared in FDatabase;
 * the tests only read from it. Each test builds its own session through Configure, connects,
 * starts the default transaction and only then opens queries.
 */
#include "db/u_db_local.h"
#include "fixtures/u_practice_fixture.h"
#include "fixtures/u_test_servers.h"
#include "support/u_exceptions.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

using F = TPracticeFixedRows;

// The local database on another computer: the "address/port:path" form, through the test Firebird server
// (Firebird 3, or 4 in the _fb4 runs).
class TstLocalSessionServer : public QObject
{
    Q_OBJECT

private:
    // Filled once by initTestCase, read by Configure and handed back for removal at the end. It
    // keeps its default value when no test server is available.
    TLocalAccess FDatabase;

    // The password comes as an argument so that the login test can make it the one wrong setting.
    // Connecting is left to the caller.
    void Configure(TLocalDatabase &database, const QString &password) const
    {
        database.DatabaseName = FDatabase.DatabaseName();
        database.UserName = FDatabase.User;
        database.Password = password;
        // As the program's sessions have it for a server: each call on the helper thread, bounded.
        database.ServerTimeoutSeconds = 60;
    }

private slots:
    void initTestCase()
    {
        if (!TTestServers::Available())
            return;
        // Made by the server, in its own on-disk structure.
        FDatabase = TTestServers::FirebirdDatabase(
            QStringLiteral("local_session_%1.fdb").arg(QCoreApplication::applicationPid()));
        TPracticeRows rows;
        rows.GeneratedClients = 200;
        TPracticeFixture::CreateLocalDatabase(FDatabase, rows);
    }

    void cleanupTestCase() { TTestServers::RemoveLocalDatabase(FDatabase); }

    void readsThroughTheServer()
    {
        TLocalDatabase database;
        Configure(database, TTestServers::FirebirdPassword());
        database.Connect();
        TLocalTransaction &transaction = database.DefaultTransaction();
        transaction.StartTransaction();
        TLocalQuery query(database, transaction);
        query.SetSQL(QStringLiteral("select * from clients where ID=:ID"));
        query.SetParamInteger(QStringLiteral("ID"), 1);
        query.Open();
        QCOMPARE(query.FieldByName(QStringLiteral("NOM")).AsString(), F::AccentedText);
        QCOMPARE(query.FieldByName(QStringLiteral("PRENOM")).AsString(), F::AccentedText);
        QCOMPARE(query.FieldByName(QStringLiteral("ACTIF")).AsString(), QStringLiteral("T"));
        // The same query serves twice: closed, given ID 2 and opened again without setting its
        // text a second time. The date must equal F::DstGap exactly, with no clock-change shift on
        // the way.
        query.Close();
        query.SetParamInteger(QStringLiteral("ID"), 2);
        query.Open();
        QCOMPARE(query.FieldByName(QStringLiteral("DT_CREATION")).AsDateTime(), F::DstGap);
        // The query and the transaction are still open here, so Disconnect has to cope with both.
        database.Disconnect();
        QVERIFY(!database.Connected());
    }

    // Over the network the client fetches rows ahead in batches: the commits must not cut the result.
    void commitRetainingKeepsOpenResultReadable()
    {
        TLocalDatabase database;
        Configure(database, TTestServers::FirebirdPassword());
        database.Connect();
        TLocalTransaction &transaction = database.DefaultTransaction();
        transaction.StartTransaction();
        TLocalQuery all(database, transaction);
        TLocalQuery one(database, transaction);
        all.SetSQL(QStringLiteral("select count(*) as N from events"));
        all.Open();
        // Counted beforehand, because a result cut short would otherwise just look like an early
        // Eof.
        const qint32 expected = all.FieldByName(QStringLiteral("N")).AsInteger();
        all.Close();
        all.SetSQL(QStringLiteral("select ID from events order by ID"));
        one.SetSQL(QStringLiteral("select LIBELLE from events where ID=:ID"));
        qint32 read = 0;
        for (all.Open(); !all.Eof(); all.Next()) {
            one.Close();
            one.SetParamInteger(QStringLiteral("ID"), all.FieldByName(QStringLiteral("ID")).AsInteger());
            one.Open();
            QVERIFY(!one.IsEmpty());
            one.Close();
            // Commits once per row while "all" is still open. A plain Firebird commit closes the
            // cursors of its transaction; the retaining form keeps them, so Next can go on.
            transaction.CommitRetaining();
            ++read;
        }
        QCOMPARE(read, expected);
    }

    void wrongLoginRaisesWithoutThePassword()
    {
        // Prefixing the real password gives a value that differs from it whatever it is.
        const QString password = QStringLiteral("Wrong-") + TTestServers::FirebirdPassword();
        TLocalDatabase database;
        Configure(database, password);
        try {
            database.Connect();
            QFAIL("connected with a wrong password");
        } catch (const EDatabaseError &error) {
            QVERIFY(!error.Message().isEmpty());
            QVERIFY(!error.Message().contains(password));
        }
        QVERIFY(!database.Connected());
    }

    // A lost server makes every call fail, but the objects end disconnected and connect again once the
    // server is back.
    void stoppedServerRaisesAndRecovers()
    {
        TLocalDatabase database;
        Configure(database, TTestServers::FirebirdPassword());
        database.Connect();
        TLocalTransaction &transaction = database.DefaultTransaction();
        transaction.StartTransaction();
        TLocalQuery query(database, transaction);
        query.SetSQL(QStringLiteral("select ID from clients order by ID"));
        query.Open();

        // Stopped only after the query is open, so that a session, a transaction and a result are
        // all alive when the server goes.
        TStoppedServer stopped(TStoppedServer::Firebird);

        QVERIFY_THROWS_EXCEPTION(EDatabaseError, transaction.CommitRetaining());
        try {
            database.Disconnect();
        } catch (const EDatabaseError &) {
            // whether detaching from a lost server reports it is the client library's affair
        }
        // Checked whether or not Disconnect threw: all three objects must have let go of the lost
        // session, or the reconnection below would start from stale state.
        QVERIFY(!database.Connected());
        QVERIFY(!transaction.Active());
        QVERIFY(!query.Active());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, database.Connect());
        QVERIFY(!database.Connected());

        stopped.Restart();
        database.Connect();
        transaction.StartTransaction();
        // The query still has its text from before the stop, but the transaction ended with the
        // old session and had to be started again first.
        query.Open();
        QCOMPARE(query.FieldByName(QStringLiteral("ID")).AsInteger(), 1);
    }
};

QTEST_GUILESS_MAIN(TstLocalSessionServer)
#include "tst_db_local_server_calls.moc"
