#include "db/u_db_remote.h"
#include "fixtures/u_practice_fixture.h"
#include "fixtures/u_test_servers.h"

#include <QTest>
#include <memory>

// What only MySQL servers do to a session, against the real MySQL server: the first login of an account
// with caching_sha2_password, MySQL's default, whose password goes through TLS or, on a plain session,
// under the server's RSA key; and the certificate MySQL generates itself when it is given none.
class TstMySQLSession : public QObject
{
    Q_OBJECT

    TRemoteAccess FAccess;
    std::unique_ptr<TMySQLOffering> FOwnCertificate;

    void Connect(TRemoteConnection &connection, TSslMode mode, const QString &ca = QString()) const
    {
        connection.SslMode = mode;
        connection.SslCa = ca;
        TTestServers::ConnectMySQL(connection);
    }

    // The session works: a statement goes through, and the server is read from its greeting.
    void VerifyWorks(TRemoteConnection &connection) const
    {
        QVERIFY(connection.Connected());
        QCOMPARE(connection.Server().Family, TRemoteServer::TFamily::MySQL);
        QVERIFY(connection.Server().AtLeast(8, 0, 0));
        TPracticeFixture::ExecuteRemote(FAccess, "drop table if exists login_probe");
        TPracticeFixture::ExecuteRemote(FAccess, "create table login_probe (id INT NOT NULL PRIMARY KEY)");
        TRemoteQuery query(connection);
        query.SetSQL("insert into login_probe (id) values (:id)");
        query.SetParamInteger("id", 7);
        query.ExecSQL();
        QCOMPARE(TPracticeFixture::QueryRemote(FAccess, "select id from login_probe"), QList<QStringList>{{"7"}});
    }

private slots:
    void initTestCase()
    {
        if (!TTestServers::Available())
            return;
        FAccess = TTestServers::MySQL();
        if (TTestServers::Family() != TRemoteServer::TFamily::MySQL)
            QFAIL("this test runs against the MySQL server (tests/servers/with-mysql)");
        QCOMPARE(TPracticeFixture::QueryRemote(FAccess, "select distinct plugin from mysql.user where user = '" +
                                                            FAccess.User + "'"),
                 QList<QStringList>{{"caching_sha2_password"}});
    }

    // The server keeps the accounts that logged in since it started, or since its privileges were
    // flushed, in a cache; the first login of an account is a full authentication, whose password must
    // not cross in clear: through TLS when the session is encrypted, under the server's RSA public key
    // otherwise.
    void firstLoginWithCachingSha2_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("encrypted");
        QTest::newRow("plain session: the RSA key") << int(TSslMode::Disabled) << false;
        QTest::newRow("preferred: through TLS") << int(TSslMode::Preferred) << true;
        QTest::newRow("verified: through TLS") << int(TSslMode::VerifyIdentity) << true;
    }

    void firstLoginWithCachingSha2()
    {
        QFETCH(int, mode);
        QFETCH(bool, encrypted);
        // Empties the cache: the next login of every account is a first one again.
        TPracticeFixture::ExecuteRemote(FAccess, "flush privileges");

        TRemoteConnection connection;
        Connect(connection, TSslMode(mode), TTestServers::MySQLCa());
        QCOMPARE(!connection.TlsVersion().isEmpty(), encrypted);
        VerifyWorks(connection);
        // The wrong password is refused on a first login as on any other, and never shown.
        TPracticeFixture::ExecuteRemote(FAccess, "flush privileges");
        TRemoteConnection wrong;
        wrong.SslMode = TSslMode(mode);
        wrong.SslCa = TTestServers::MySQLCa();
        wrong.HostName = FAccess.Host;
        wrong.Port = FAccess.Port;
        wrong.Database = FAccess.Database;
        wrong.User = FAccess.User;
        wrong.Password = FAccess.Password + "x";
        try {
            wrong.Connect();
            QFAIL("connected with a wrong password");
        } catch (const EDatabaseError &error) {
            QVERIFY2(error.Message().contains("Access denied"), qPrintable(error.Message()));
            QVERIFY(!error.Message().contains(wrong.Password));
        }
    }

    // A server given no certificate shows the one it generated in its data folder, signed by a CA of its
    // own: the default mode encrypts with it, and a mode that checks the certificate against our CA
    // refuses it.
    void ownCertificateOfTheServer_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("refused");
        QTest::newRow("preferred") << int(TSslMode::Preferred) << false;
        QTest::newRow("required") << int(TSslMode::Required) << false;
        QTest::newRow("verify ca") << int(TSslMode::VerifyCa) << true;
    }

    void ownCertificateOfTheServer()
    {
        QFETCH(int, mode);
        QFETCH(bool, refused);
        if (!FOwnCertificate)
            FOwnCertificate = std::make_unique<TMySQLOffering>("auto");

        TRemoteConnection connection;
        if (refused) {
            QVERIFY_THROWS_EXCEPTION(ERemoteTlsError, Connect(connection, TSslMode(mode), TTestServers::MySQLCa()));
            QVERIFY(!connection.Connected());
        } else {
            Connect(connection, TSslMode(mode));
            QVERIFY2(connection.TlsVersion().startsWith("TLSv1."), qPrintable(connection.TlsVersion()));
            VerifyWorks(connection);
        }
    }

    void cleanupTestCase() { FOwnCertificate.reset(); }
};

QTEST_GUILESS_MAIN(TstMySQLSession)
#include "tst_db_remote_mysql_server.moc"
