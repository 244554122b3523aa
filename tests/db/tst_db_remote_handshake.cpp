#include "db/u_db_remote.h"
#include "fixtures/u_fake_mysql_server.h"
#include "fixtures/u_test_helpers.h"

#include <QFile>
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

    static void Prepare(TRemoteConnection &connection, quint16 port, TSslMode mode)
    {
        connection.HostName = QStringLiteral("127.0.0.1");
        connection.Port = port;
        connection.User = QStringLiteral("veto");
        connection.Password = QString::fromLatin1(Password);
        connection.Database = QStringLiteral("cabinet");
        connection.SslMode = mode;
        connection.ConnectTimeoutSeconds = 5;
        connection.ReadWriteTimeoutSeconds = 5;
    }

private slots:
    void initTestCase()
    {
        QProcess make;
        make.start(QStringLiteral(TIDEWELL_TEST_SERVERS_DIR "/mariadb-server"),
                   {QStringLiteral("certificates"), FCertificates.path()});
        QVERIFY(make.waitForFinished(60000));
        QCOMPARE(make.exitCode(), 0);
        QVERIFY(QFileInfo::exists(Tls("self-signed.pem")));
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

    // A host remembered with one certificate, and someone on the way with a certificate of their own that
    // asks for the password: caching_sha2_password's full authentication would send it in clear through
    // their TLS. Under PREFERRED and REQUIRED it never goes, and the refusal names both certificates; the
    // verifying modes refuse the certificate itself.
    void noPasswordGoesThroughAnotherCertificate_data()
    {
        QTest::addColumn<TRequest>("request");
        QTest::addColumn<TSslMode>("mode");
        QTest::addColumn<QString>("outcome"); // "changed", "method" (the clear-text switch refused), "tls"
        QTest::addColumn<int>("connections");
        for (TSslMode mode : {TSslMode::Preferred, TSslMode::Required}) {
            // The full authentication is stopped; one more try checks whether the new certificate
            // verifies for the host's name, as a renewal would.
            QTest::addRow("full authentication, %s", qPrintable(SslModeName(mode)))
                << TRequest::CachingSha2FullAuthentication << mode << "changed" << 2;
            QTest::addRow("switch to clear password, %s", qPrintable(SslModeName(mode)))
                << TRequest::SwitchToClearPassword << mode << "method" << 1;
        }
        for (TSslMode mode : {TSslMode::VerifyCa, TSslMode::VerifyIdentity})
            QTest::addRow("full authentication, %s", qPrintable(SslModeName(mode)))
                << TRequest::CachingSha2FullAuthentication << mode << "tls" << 1;
    }

    void noPasswordGoesThroughAnotherCertificate()
    {
        QFETCH(TRequest, request);
        QFETCH(TSslMode, mode);
        QFETCH(QString, outcome);
        QFETCH(int, connections);
        TFakeMySQLServer::TPlay play;
        play.Request = request;
        play.CertificateFile = Tls("self-signed.pem");
        play.KeyFile = Tls("self-signed-key.pem");
        TFakeMySQLServer server(play);
        TRemoteConnection connection;
        Prepare(connection, server.Port(), mode);
        connection.SslCa = Tls("ca.pem");
        const QString remembered = TFakeMySQLServer::CertificateFingerprint(Tls("server.pem"));
        const QString shown = TFakeMySQLServer::CertificateFingerprint(Tls("self-signed.pem"));
        connection.Trust.TlsRemembered = true;
        connection.Trust.Certificate = remembered;

        QString refusal;
        try {
            connection.Connect();
            QFAIL("the session opened");
        } catch (const ERemoteCertificateChanged &error) {
            refusal = QStringLiteral("changed");
            QCOMPARE(error.Pinned(), remembered);
            QCOMPARE(error.Shown(), shown);
        } catch (const ERemoteLoginMethodError &error) {
            refusal = QStringLiteral("method");
            QCOMPARE(error.Method(), QStringLiteral("mysql_clear_password"));
        } catch (const ERemoteTlsError &) {
            refusal = QStringLiteral("tls");
        } catch (const EDatabaseError &error) {
            refusal = error.Message();
        }
        const QByteArray received = server.Received();
        QVERIFY2(!received.contains(Password), received.toHex(' ').constData());
        QCOMPARE(refusal, outcome);
        QVERIFY2(!received.contains(Password), received.toHex(' ').constData());
        QCOMPARE(server.Connections(), connections);
        QCOMPARE(received.contains("veto"), outcome != "tls");
    }

    // The login methods that prove the password without sending it still go through a certificate that
    // changed and verifies for no name: a MariaDB 11.4 host makes a new one at every start. The session
    // opens, the certificate is not taken for verified, and the next session of the run tries no
    // renewal again.
    void aChangedCertificateStillServesTheScramble()
    {
        TFakeMySQLServer::TPlay play;
        play.Request = TRequest::Accept;
        play.CertificateFile = Tls("self-signed.pem");
        play.KeyFile = Tls("self-signed-key.pem");
        TFakeMySQLServer server(play);
        TRemoteConnection connection;
        Prepare(connection, server.Port(), TSslMode::Preferred);
        connection.SslCa = Tls("ca.pem");
        connection.Trust.TlsRemembered = true;
        connection.Trust.Certificate = TFakeMySQLServer::CertificateFingerprint(Tls("server.pem"));

        connection.Connect();
        QCOMPARE(connection.TlsFingerprint(), TFakeMySQLServer::CertificateFingerprint(Tls("self-signed.pem")));
        QVERIFY(!connection.CertificateVerified());
        // The session with the remembered certificate, the check of the new one's name, then the session
        // kept.
        QCOMPARE(server.Connections(), 3);
        connection.Disconnect();
        connection.Connect();
        QCOMPARE(server.Connections(), 4);
        QVERIFY(!server.Received().contains(Password));
    }

    // On a plain session caching_sha2_password encrypts the password to the server's RSA key. Someone on
    // the way who hands out a key of their own would decrypt it: once the host gave another key at the
    // first contact, the password is neither encrypted to theirs nor sent.
    void noPasswordIsEncryptedToAnotherKey_data()
    {
        QTest::addColumn<TSslMode>("mode");
        QTest::addColumn<bool>("pinned"); // the first contact gave another key
        // "key": refused once the key came; "greeting": refused at the greeting; "taken": the first
        // contact, whose key is taken as it comes: what the listener decrypts then shows that it would
        // have read a password sent to it
        QTest::addColumn<QString>("outcome");
        QTest::newRow("DISABLED") << TSslMode::Disabled << true << "key";
        QTest::newRow("PREFERRED") << TSslMode::Preferred << true << "key";
        QTest::newRow("REQUIRED") << TSslMode::Required << true << "greeting";
        QTest::newRow("VERIFY_IDENTITY") << TSslMode::VerifyIdentity << true << "greeting";
        QTest::newRow("DISABLED, first contact") << TSslMode::Disabled << false << "taken";
    }

    void noPasswordIsEncryptedToAnotherKey()
    {
        QFETCH(TSslMode, mode);
        QFETCH(bool, pinned);
        QFETCH(QString, outcome);
        TFakeMySQLServer::TPlay play;
        play.Request = TRequest::CachingSha2FullAuthentication;
        play.RsaKeyFile = Tls("other-name-key.pem");
        TFakeMySQLServer server(play);
        TRemoteConnection connection;
        Prepare(connection, server.Port(), mode);
        const QString remembered = TFakeMySQLServer::PublicKeyFingerprint(Tls("server-key.pem"));
        if (pinned)
            connection.Trust.RsaKey = remembered;

        QString refusal;
        try {
            connection.Connect();
            QFAIL("the session opened");
        } catch (const ERemoteRsaKeyChanged &error) {
            refusal = QStringLiteral("key");
            QCOMPARE(error.Pinned(), remembered);
            QCOMPARE(error.Shown(), TFakeMySQLServer::PublicKeyFingerprint(Tls("other-name-key.pem")));
        } catch (const ERemoteTlsError &error) {
            refusal = QStringLiteral("greeting");
            QVERIFY(error.NoTlsOffered());
        } catch (const EDatabaseError &) {
            refusal = QStringLiteral("taken");
        }
        QVERIFY(!server.Received().contains(Password));
        if (outcome != "taken")
            QCOMPARE(server.Decrypted(), QByteArray());
        QCOMPARE(refusal, outcome);
        if (outcome == "taken") {
            QCOMPARE(server.Decrypted(), QByteArray(Password) + '\0');
            return;
        }
        QCOMPARE(server.Decrypted(), QByteArray());
        // The last packet the listener got is the request for its key: nothing was encrypted to it.
        if (outcome == "key")
            QVERIFY(server.Received().endsWith(QByteArray("\x01\x00\x00\x03\x02", 5)));
    }

    // A server that answers a select with far more rows than it asked for: the reading stops past the
    // rows asked for, within the memory of a few rows, and the session is closed with the rest unread.
    void anAnswerLargerThanAskedForIsNotTaken()
    {
        constexpr qint64 Asked = 20000;
        constexpr qint64 Answered = 2000000;
        TFakeMySQLServer::TPlay play;
        play.Request = TRequest::Accept;
        play.KeyRows = Answered;
        TFakeMySQLServer server(play);
        TRemoteConnection connection;
        Prepare(connection, server.Port(), TSslMode::Disabled);
        connection.Connect();

        ResetPeakMemory();
        const qint64 before = PeakMemoryKiB();
        qint64 handed = 0;
        QVERIFY_THROWS_EXCEPTION(ERemoteAnswerTooLarge,
                                 connection.SelectRows(
                                     "select id, dt_edit from clients order by id limit 20000",
                                     [&handed](const TRemoteConnection::TRow &) { ++handed; }, Asked));
        const qint64 grown = PeakMemoryKiB() - before;
        QCOMPARE(handed, Asked);
        QVERIFY(!connection.Connected());
        QVERIFY2(server.RowsSent() < Answered / 2, qPrintable(QString::number(server.RowsSent())));
        qInfo("peak resident memory while the answer came: %lld KiB above what it was before", grown);
        // Rows held whole would take hundreds of MiB; one at a time they take nothing that shows.
        QVERIFY2(grown < 32 * 1024, qPrintable(QString::number(grown)));
    }

    // The refusal of a method says what that method does: PARSEC never sends the password, the client
    // library only lacks it.
    void aRefusedMethodIsToldForWhatItDoes_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("told");
        QTest::newRow("parsec") << QByteArray("parsec")
                                << "« parsec », qui n'envoie pas le mot de passe mais que la bibliothèque MySQL de "
                                   "ce programme ne connaît pas";
        QTest::newRow("clear password") << QByteArray("mysql_clear_password")
                                        << "« mysql_clear_password », qui fait passer le mot de passe en clair";
    }

    void aRefusedMethodIsToldForWhatItDoes()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, told);
        TFakeMySQLServer::TPlay play;
        play.Request = TRequest::Accept;
        play.GreetingMethod = method;
        TFakeMySQLServer server(play);
        TRemoteConnection connection;
        Prepare(connection, server.Port(), TSslMode::Disabled);
        try {
            connection.Connect();
            QFAIL("the session opened");
        } catch (const ERemoteLoginMethodError &error) {
            QCOMPARE(error.Method(), QString::fromLatin1(method));
            QVERIFY2(error.Message().contains(told), qPrintable(error.Message()));
            QVERIFY(!error.Message().contains("peut faire passer"));
        }
    }
};

QTEST_GUILESS_MAIN(TstRemoteHandshake)
#include "tst_db_remote_handshake.moc"
