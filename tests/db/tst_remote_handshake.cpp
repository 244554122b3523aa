#include "db/u_db_remote.h"
#include "fixtures/u_fake_mysql_server.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using TRequest = TFakeMySQLServer::TRequest;
Q_DECLARE_METATYPE(TRequest)
Q_DECLARE_METATYPE(TSslMode)

// What the MySQL session sends to a server it cannot trust yet. Someone on the way to the web host can take
// TLS out of the server's greeting and ask for the password in a form they can read: a listener that does
// exactly that must never receive the password, whatever the mode.
class TstRemoteHandshake : public QObject
{
    Q_OBJECT

    static constexpr const char *Password = "Mot-de-passe-du-site-42";

    // The test CA's certificates, made once by the script that makes those of the test servers.
    QTemporaryDir FCertificates;
    QString Tls(const QString &file) const { return FCertificates.path() + "/mariadb/tls/" + file; }

private slots:
    void initTestCase()
    {
        QProcess make;
        make.start(QStringLiteral(TIDEWELL_TEST_SERVERS_DIR "/mariadb-server"),
                   {QStringLiteral("certificates"), FCertificates.path()});
        QVERIFY(make.waitForFinished(60000));
        QCOMPARE(make.exitCode(), 0);
        QVERIFY(QFileInfo::exists(Tls("other-name.pem")));
    }

    void noPasswordReachesAServerThatTakesTlsAway_data()
    {
        QTest::addColumn<TRequest>("request");
        QTest::addColumn<TSslMode>("mode");
        QTest::addColumn<bool>("remembered"); // the host gave an encrypted session before
        // "greeting": refused at the greeting, nothing sent; "method": the login method refused, by its
        // name; "key": the server's RSA key asked for instead of the password
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("connections");

        const struct
        {
            const char *name;
            TRequest request;
        } requests[] = {
            {"clear password in the greeting", TRequest::ClearPasswordInGreeting},
            {"switch to clear password", TRequest::SwitchToClearPassword},
            {"caching_sha2 full authentication", TRequest::CachingSha2FullAuthentication},
        };
        for (const auto &[name, request] : requests) {
            // A method named in the greeting is refused before anything is sent, TLS or not.
            const bool inGreeting = request == TRequest::ClearPasswordInGreeting;
            const QString plainOutcome = request == TRequest::CachingSha2FullAuthentication ? "key" : "method";
            const QString tlsOutcome = inGreeting ? "method" : "greeting";
            for (TSslMode mode : {TSslMode::Required, TSslMode::VerifyCa, TSslMode::VerifyIdentity})
                QTest::addRow("%s, %s", name, qPrintable(SslModeName(mode)))
                    << request << mode << false << tlsOutcome << 1;
            // Preferred asks for TLS first, and connects again as plain once the greeting offered none.
            QTest::addRow("%s, PREFERRED", name)
                << request << TSslMode::Preferred << false << plainOutcome << (inGreeting ? 1 : 2);
            QTest::addRow("%s, PREFERRED, host remembered", name)
                << request << TSslMode::Preferred << true << tlsOutcome << 1;
            QTest::addRow("%s, DISABLED", name) << request << TSslMode::Disabled << false << plainOutcome << 1;
        }
    }

    void noPasswordReachesAServerThatTakesTlsAway()
    {
        QFETCH(TRequest, request);
        QFETCH(TSslMode, mode);
        QFETCH(bool, remembered);
        QFETCH(QString, outcome);
        QFETCH(int, connections);

        TFakeMySQLServer server(request);
        TRemoteConnection connection;
        connection.HostName = QStringLiteral("127.0.0.1");
        connection.Port = server.Port();
        connection.User = QStringLiteral("veto");
        connection.Password = QString::fromLatin1(Password);
        connection.Database = QStringLiteral("cabinet");
        connection.SslMode = mode;
        connection.Trust.TlsRemembered = remembered;
        connection.ConnectTimeoutSeconds = 5;
        connection.ReadWriteTimeoutSeconds = 5;

        QString refusal;
        try {
            connection.Connect();
            QFAIL("the session opened");
        } catch (const ERemoteTlsError &error) {
            refusal = QStringLiteral("greeting");
            QVERIFY(error.NoTlsOffered());
            QCOMPARE(error.Message(), "Chiffrement MySQL impossible (SslMode=" + SslModeName(mode) +
                                          ") : le serveur ne propose pas TLS");
        } catch (const ERemoteLoginMethodError &error) {
            refusal = QStringLiteral("method");
            QCOMPARE(error.Method(), QStringLiteral("mysql_clear_password"));
            QVERIFY2(error.Message().contains("« mysql_clear_password »"), qPrintable(error.Message()));
        } catch (const EDatabaseError &) {
            // The listener closes once it has the client's answer to its request: what that answer was is
            // checked below.
            refusal = QStringLiteral("key");
        }
        QCOMPARE(refusal, outcome);
        QVERIFY(!connection.Connected());

        const QByteArray received = server.Received();
        QVERIFY2(!received.contains(Password), received.toHex(' ').constData());
        QCOMPARE(server.Connections(), connections);
        if (outcome == "greeting")
            QCOMPARE(received, QByteArray());
        if (outcome == "key") // a packet of one byte, 2: "send me your public key"
            QVERIFY2(received.endsWith(QByteArray("\x01\x00\x00\x03\x02", 5)), received.toHex(' ').constData());
        if (request == TRequest::ClearPasswordInGreeting)
            QCOMPARE(received, QByteArray()); // refused before the login packet
        else if (outcome != "greeting")
            QVERIFY(received.contains("veto")); // the login went, without the password
    }

    // Under the verifying modes a certificate that does not verify ends the session in the TLS handshake,
    // before the login goes through it.
    void aCertificateThatDoesNotVerifyGetsNoLogin_data()
    {
        QTest::addColumn<TSslMode>("mode");
        QTest::addColumn<QString>("ca");
        QTest::addColumn<QString>("shown"); // the server's certificate
        QTest::addColumn<bool>("login");
        QTest::newRow("verify ca, another CA") << TSslMode::VerifyCa << "other-ca.pem"
                                               << "server" << false;
        QTest::newRow("verify identity, another name") << TSslMode::VerifyIdentity << "ca.pem"
                                                       << "other-name" << false;
        // What the refusals are measured against: a certificate that verifies, or no check at all.
        QTest::newRow("verify identity, verified") << TSslMode::VerifyIdentity << "ca.pem"
                                                   << "server" << true;
        QTest::newRow("required, not checked") << TSslMode::Required << ""
                                               << "other-name" << true;
    }

    void aCertificateThatDoesNotVerifyGetsNoLogin()
    {
        QFETCH(TSslMode, mode);
        QFETCH(QString, ca);
        QFETCH(QString, shown);
        QFETCH(bool, login);
        TFakeMySQLServer server(Tls(shown + ".pem"), Tls(shown + "-key.pem"));
        TRemoteConnection connection;
        connection.HostName = QStringLiteral("127.0.0.1");
        connection.Port = server.Port();
        connection.User = QStringLiteral("veto");
        connection.Password = QString::fromLatin1(Password);
        connection.SslMode = mode;
        connection.SslCa = ca.isEmpty() ? QString() : Tls(ca);
        connection.ConnectTimeoutSeconds = 5;
        connection.ReadWriteTimeoutSeconds = 5;
        // The listener answers a login with a switch to mysql_clear_password, which is refused too.
        if (login)
            QVERIFY_THROWS_EXCEPTION(ERemoteLoginMethodError, connection.Connect());
        else
            QVERIFY_THROWS_EXCEPTION(ERemoteTlsError, connection.Connect());
        const QByteArray received = server.Received();
        QVERIFY2(!received.contains(Password), received.toHex(' ').constData());
        QCOMPARE(received.contains("veto"), login);
        if (login)
            QVERIFY(server.Encrypted());
    }
};

QTEST_GUILESS_MAIN(TstRemoteHandshake)
#include "tst_remote_handshake.moc"
