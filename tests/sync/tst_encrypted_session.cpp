/*
 * Checks how a MySQL session is encrypted, first on TRemoteConnection alone and then through the
 * engine and its log. Offer puts the server into the state a test needs, Connect opens a session
 * with a given mode, and ServerSideCipher asks the server what it sees. The engine tests use the
 * command that clears the remote database as their way to open a session, and read the lines
 * around the connection. They also follow the certificate fingerprints kept per host in
 * mysql_tls.ini. The tests share the current offering, so each one that depends on it calls Offer
 * first.
 */
#include "db/u_db_remote.h"
#include "fixtures/u_engine_fixture.h"
#include "fixtures/u_test_servers.h"
#include "support/u_objet_TIniMem.h"

#include <QRegularExpression>
#include <QTest>
#include <memory>

// The MySQL session's encryption against the real server, offering TLS with its own CA's certificate
// for 127.0.0.1 and localhost, a certificate of that CA for another name, or no TLS at all.
class TstEncryptedSession : public QObject
{
    Q_OBJECT

    TRemoteAccess FAccess;
    // What the server offers now. "on" is the state without a TMySQLOffering, so FOffering is null
    // exactly then.
    QByteArray FOfferingName = "on";
    std::unique_ptr<TMySQLOffering> FOffering;

    // Restarts the server only when the offering changes, so that the rows of a table that share one
    // offering share one start.
    void Offer(const QByteArray &tls)
    {
        if (tls == FOfferingName)
            return;
        // The old offering must be gone before the next is built; assigning the new one directly
        // would construct it while the old one still stands.
        FOffering.reset();
        // Should the construction below throw, the name still agrees with the empty FOffering, and
        // the next call starts from the right state.
        FOfferingName = "on";
        if (tls != "on")
            FOffering = std::make_unique<TMySQLOffering>(tls);
        FOfferingName = tls;
    }

    void Connect(TRemoteConnection &connection, TSslMode mode, const QString &ca, const QString &host) const
    {
        // The host is a parameter of its own because VERIFY_IDENTITY compares it with the names in
        // the certificate.
        connection.HostName = host;
        connection.Port = FAccess.Port;
        connection.Database = FAccess.Database;
        connection.User = FAccess.User;
        connection.Password = FAccess.Password;
        connection.SslMode = mode;
        connection.SslCa = ca;
        connection.Connect();
    }

    // The cipher of the session as the server sees it, read through the session itself.
    QString ServerSideCipher(TRemoteConnection &connection) const
    {
        // The query runs on the connection under test, since the status belongs to the session
        // that asks. Its answer is stored in tls_probe and read back from there.
        TRemoteQuery query(connection);
        // MySQL keeps the session's status in the performance schema only.
        const QString status = TTestServers::Family() == TRemoteServer::TFamily::MySQL
                                   ? "performance_schema.session_status"
                                   : "information_schema.session_status";
        query.SetSQL("insert into tls_probe (cipher) select variable_value from " + status +
                     " where variable_name = 'Ssl_cipher'");
        query.ExecSQL();
        const QList<QStringList> rows = TPracticeFixture::QueryRemote(FAccess, "select cipher from tls_probe");
        // The first row is taken, so the table must have been empty before. The marker keeps a
        // missing row apart from a session that has no cipher.
        return rows.isEmpty() ? QStringLiteral("(none)") : rows.at(0).at(0);
    }

private slots:
    void initTestCase()
    {
        if (!TTestServers::Available())
            return;
        FAccess = TTestServers::MySQL();
    }
    // Ends the last offering after the final test, whichever one that was.
    void cleanupTestCase() { FOffering.reset(); }
    // Qt Test calls this before each test function and again before each row of its table, so
    // tls_probe starts empty every time.
    void init()
    {
        if (!TTestServers::Available())
            return;
        TPracticeFixture::ExecuteRemote(FAccess, "drop table if exists tls_probe");
        // The column t is a longtext because the long text below exceeds the 65,535 bytes of a
        // plain text column.
        TPracticeFixture::ExecuteRemote(FAccess, "create table tls_probe (cipher varchar(200), t longtext) "
                                                 "engine=InnoDB default charset=utf8mb4");
    }

    void eachModeConnectsOrRefusesAsItSays_data()
    {
        QTest::addColumn<QByteArray>("offering");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("ca"); // "": none; "own": the server's CA; "other": a CA that signed nothing
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("outcome"); // "plain", "encrypted" or "refused"

        // DISABLED stays plain even though the server offers TLS.
        QTest::newRow("tls, disabled") << QByteArray("on") << "DISABLED"
                                       << ""
                                       << "127.0.0.1"
                                       << "plain";
        QTest::newRow("tls, preferred") << QByteArray("on") << "PREFERRED"
                                        << ""
                                        << "127.0.0.1"
                                        << "encrypted";
        QTest::newRow("tls, required") << QByteArray("on") << "REQUIRED"
                                       << ""
                                       << "127.0.0.1"
                                       << "encrypted";
        QTest::newRow("tls, verify ca, own ca") << QByteArray("on") << "VERIFY_CA"
                                                << "own"
                                                << "127.0.0.1"
                                                << "encrypted";
        QTest::newRow("tls, verify ca, other ca") << QByteArray("on") << "VERIFY_CA"
                                                  << "other"
                                                  << "127.0.0.1"
                                                  << "refused";
        // Without a CA file the system's store decides, and it does not know the test servers' own
        // CA.
        QTest::newRow("tls, verify ca, system store") << QByteArray("on") << "VERIFY_CA"
                                                      << ""
                                                      << "127.0.0.1"
                                                      << "refused";
        QTest::newRow("tls, verify identity, by address") << QByteArray("on") << "VERIFY_IDENTITY"
                                                          << "own"
                                                          << "127.0.0.1"
                                                          << "encrypted";
        // The certificate names both the address and localhost, so either way of reaching the
        // server passes.
        QTest::newRow("tls, verify identity, by name") << QByteArray("on") << "VERIFY_IDENTITY"
                                                       << "own"
                                                       << "localhost"
                                                       << "encrypted";
        QTest::newRow("tls, verify identity, other ca") << QByteArray("on") << "VERIFY_IDENTITY"
                                                        << "other"
                                                        << "127.0.0.1"
                                                        << "refused";
        // VERIFY_CA checks who signed the certificate but not whom it names, so this passes; the
        // next row, with the same certificate, does not.
        QTest::newRow("other name, verify ca") << QByteArray("other-name") << "VERIFY_CA"
                                               << "own"
                                               << "127.0.0.1"
                                               << "encrypted";
        QTest::newRow("other name, verify identity") << QByteArray("other-name") << "VERIFY_IDENTITY"
                                                     << "own"
                                                     << "127.0.0.1"
                                                     << "refused";
        // PREFERRED takes encryption if it is there and goes on without it otherwise. REQUIRED
        // refuses the same server in the next row.
        QTest::newRow("no tls, preferred") << QByteArray("off") << "PREFERRED"
                                           << ""
                                           << "127.0.0.1"
                                           << "plain";
        QTest::newRow("no tls, required") << QByteArray("off") << "REQUIRED"
                                          << ""
                                          << "127.0.0.1"
                                          << "refused";
        QTest::newRow("no tls, verify ca") << QByteArray("off") << "VERIFY_CA"
                                           << "own"
                                           << "127.0.0.1"
                                           << "refused";
    }

    void eachModeConnectsOrRefusesAsItSays()
    {
        if (!TTestServers::Available())
            return;
        QFETCH(QByteArray, offering);
        QFETCH(QString, mode);
        QFETCH(QString, ca);
        QFETCH(QString, host);
        QFETCH(QString, outcome);
        Offer(offering);
        const QString caFile = ca == "own"     ? TTestServers::MySQLCa()
                               : ca == "other" ? TTestServers::MySQLOtherCa()
                                               : "";

        TRemoteConnection connection;
        // The mode goes through the same names that the configuration uses, so the table also
        // exercises the parser.
        const std::optional<TSslMode> sslMode = SslModeFromName(mode);
        QVERIFY(sslMode);
        if (outcome == "refused") {
            // The type matters: a refusal over TLS must be distinguishable from other connection
            // errors.
            QVERIFY_THROWS_EXCEPTION(ERemoteTlsError, Connect(connection, *sslMode, caFile, host));
            // A refused attempt must not leave a half-open session behind.
            QVERIFY(!connection.Connected());
            return;
        }
        QVERIFY_THROWS_NO_EXCEPTION(Connect(connection, *sslMode, caFile, host));
        if (outcome == "plain") {
            // Both ends are asked: the client for its TLS version and the server for the cipher it
            // uses.
            QCOMPARE(connection.TlsVersion(), QString());
            QCOMPARE(ServerSideCipher(connection), QString());
        } else {
            QVERIFY2(connection.TlsVersion().startsWith("TLSv1."), qPrintable(connection.TlsVersion()));
            QVERIFY(!ServerSideCipher(connection).isEmpty());
        }
    }

    void refusalNamesTheModeAndTheCause()
    {
        if (!TTestServers::Available())
            return;
        Offer("off");
        TRemoteConnection connection;
        try {
            Connect(connection, TSslMode::Required, QString(), "127.0.0.1");
            // Reached only if no exception came; QFAIL then records the failure and leaves the
            // function.
            QFAIL("connected without TLS under REQUIRED");
        } catch (const ERemoteTlsError &error) {
            // The mode is named as it is written in the configuration; the cause after the colon
            // is left open.
            QVERIFY2(error.Message().startsWith("Chiffrement MySQL impossible (SslMode=REQUIRED) : "),
                     qPrintable(error.Message()));
        }
    }

    void modeNamesAreThoseOfMySQLClients_data()
    {
        QTest::addColumn<QString>("name");
        // The mode travels as an int so that -1 can stand for a name that is not recognised.
        QTest::addColumn<int>("mode"); // -1: none
        QTest::newRow("disabled") << "DISABLED" << int(TSslMode::Disabled);
        // Case and surrounding spaces do not matter, but the underscore does: VERIFY-CA is refused
        // below.
        QTest::newRow("lower case, spaces") << "  verify_identity " << int(TSslMode::VerifyIdentity);
        QTest::newRow("verify ca") << "Verify_CA" << int(TSslMode::VerifyCa);
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("typo") << "VERIFY-CA" << -1;
    }

    void modeNamesAreThoseOfMySQLClients()
    {
        QFETCH(QString, name);
        QFETCH(int, mode);
        const std::optional<TSslMode> parsed = SslModeFromName(name);
        QCOMPARE(parsed ? int(*parsed) : -1, mode);
        // The name written for a mode must lead back to the same mode.
        if (parsed)
            QCOMPARE(SslModeFromName(SslModeName(*parsed)), parsed);
    }

    void longAccentedTextCrossesAnEncryptedSessionIntact()
    {
        if (!TTestServers::Available())
            return;
        Offer("on");
        TRemoteConnection connection;
        Connect(connection, TSslMode::VerifyIdentity, TTestServers::MySQLCa(), "127.0.0.1");
        QString text;
        // About 5,500 sentences are needed. The running number makes them differ, so a lost,
        // doubled or swapped piece would show. The text is far longer than the 16 KB that one TLS
        // record can carry, and its accents take more than one byte in UTF-8.
        for (int i = 0; text.size() < 400000; ++i)
            text += QStringLiteral("Médor, chien de Mme Hélène Lefèvre, vacciné à Noël %1 ; œdème résorbé. ").arg(i);
        TRemoteQuery query(connection);
        query.SetSQL("insert into tls_probe (cipher, t) values ('x', :t)");
        query.SetParamText("t", text);
        query.ExecSQL();
        // Read back through QueryRemote, not through the session that wrote it.
        const QList<QStringList> rows = TPracticeFixture::QueryRemote(FAccess, "select t from tls_probe");
        QCOMPARE(rows.size(), 1);
        // The length is compared first, so a cut text shows as two numbers.
        QCOMPARE(rows.at(0).at(0).size(), text.size());
        QVERIFY(rows.at(0).at(0) == text);
    }

    // A started statement leaves the caller free while the server works on it, encrypted or not: the
    // statement waits for a lock that is only given back once StartExecSQL has returned. Had the start
    // waited for the answer, the lock would have been refused after its wait and the row would say 0.
    void startedStatementDoesNotWaitForItsAnswer_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("plain") << int(TSslMode::Disabled);
        QTest::newRow("through TLS") << int(TSslMode::VerifyIdentity);
    }
    void startedStatementDoesNotWaitForItsAnswer()
    {
        if (!TTestServers::Available())
            return;
        QFETCH(int, mode);
        Offer("on");
        TRemoteConnection holder;
        Connect(holder, TSslMode::Disabled, QString(), "127.0.0.1");
        TRemoteQuery hold(holder);
        // get_lock gives 1 once it has the lock and 0 if 10 s pass without it. The lock belongs to
        // the session, so holder must stay connected.
        hold.SetSQL("select get_lock('tidewell_probe', 10)");
        hold.ExecSQL();

        TRemoteConnection connection;
        Connect(connection, TSslMode(mode), TTestServers::MySQLCa(), "127.0.0.1");
        TRemoteQuery waiting(connection);
        // The result of get_lock becomes the row, which tells afterwards how the wait ended.
        waiting.SetSQL("insert into tls_probe (cipher) select get_lock('tidewell_probe', 10)");
        // This must return while the lock is still held; the release below is sent by this same
        // thread.
        waiting.StartExecSQL({});

        hold.SetSQL("do release_lock('tidewell_probe')");
        hold.ExecSQL();
        // Collects the answer. The session can take no other statement before that.
        waiting.FinishExecSQL();
        // 1 means the lock was obtained after the release, so the start did not wait.
        QCOMPARE(TPracticeFixture::QueryRemote(FAccess, "select cipher from tls_probe"),
                 QList<QStringList>{{QStringLiteral("1")}});
        // The session goes on with the blocking calls as before.
        waiting.SetSQL("insert into tls_probe (cipher) values ('next')");
        waiting.ExecSQL();
        // The row from the lock and the row just written.
        QCOMPARE(TPracticeFixture::QueryRemote(FAccess, "select count(*) from tls_probe"),
                 QList<QStringList>{{QStringLiteral("2")}});
    }

    // The engine: one line at the first connection of the run, the reason after the error line.
    void firstConnectionOfTheRunTellsTheEncryption()
    {
        if (!TTestServers::Available())
            return;
        Offer("on");
        // A new fixture brings a new engine, and with it a run that has not connected yet.
        TEngineFixture fixture;
        fixture.View.ConfirmationAnswer = true;
        fixture.Engine->btnClearDatabaseClick();
        const QStringList first = fixture.View.Log;
        const qsizetype ok = first.indexOf("doConnectToDatabaseDistante: OK");
        QVERIFY(ok > 0);
        // value gives an empty text if the log ends at the connection line, so the match fails
        // cleanly instead of reading past the end.
        QVERIFY2(
            QRegularExpression("^Connexion MySQL chiffrée \\(TLSv1\\.[0-9]\\)$").match(first.value(ok + 1)).hasMatch(),
            qPrintable(first.value(ok + 1)));

        fixture.View.Log.clear();
        fixture.Engine->btnClearDatabaseClick();
        // The second click does connect again, so the absence of the encryption line below is not
        // due to a missing connection.
        QVERIFY(fixture.View.Log.contains("doConnectToDatabaseDistante: OK"));
        QCOMPARE(fixture.View.Log.filter("Connexion MySQL").size(), 0);
    }

    // The lines of one operation that needs the MySQL session, from its connection on.
    static QStringList ConnectionLines(TEngineFixture &fixture)
    {
        // The log is emptied first so that the lines come from this operation alone. The answer is
        // yes, so a successful call really empties the remote tables.
        fixture.View.Log.clear();
        fixture.View.ConfirmationAnswer = true;
        fixture.Engine->btnClearDatabaseClick();
        const QStringList &log = fixture.View.Log;
        return log.mid(log.indexOf("Try to connect to database MySQL..."));
    }
    static QString HostKey(const TEngineFixture &fixture)
    {
        return "127.0.0.1:" + QString::number(fixture.RemoteAccess.Port);
    }
    static QString StoredFingerprint(const TEngineFixture &fixture)
    {
        // The file is loaded anew at each call, so the result is what the engine has written by
        // then.
        TIniMem store;
        store.LoadFromFile(fixture.AppFolder + "mysql_tls.ini");
        return store.ReadString("Hosts", HostKey(fixture), "(none)");
    }

    // Someone on the way can take TLS out of the greeting of a host that offered it yesterday: under
    // PREFERRED the session is refused, with the line that says how to accept it, until the user does.
    void aHostThatGaveTlsIsNotDowngradedSilently()
    {
        if (!TTestServers::Available())
            return;
        Offer("on");
        TEngineFixture fixture;
        fixture.SetConfig("MySQL_Database", "Host", "127.0.0.1");
        fixture.SetConfig("MySQL_Database", "SslMode", "PREFERRED");
        QVERIFY(ConnectionLines(fixture).contains("doConnectToDatabaseDistante: OK"));
        // A SHA-256 fingerprint has 32 bytes: 31 pairs of hexadecimal digits with a colon and one
        // without.
        QVERIFY2(StoredFingerprint(fixture).contains(QRegularExpression("^([0-9A-F]{2}:){31}[0-9A-F]{2}$")),
                 qPrintable(StoredFingerprint(fixture)));

        // The fixture and its mysql_tls.ini stay, so the host is remembered while its server no
        // longer offers TLS.
        Offer("off");
        const QStringList refused = ConnectionLines(fixture);
        const qsizetype error = refused.indexOf("doConnectToDatabaseDistante: error");
        QVERIFY2(error > 0, qPrintable(refused.join('\n')));
        // The text is compared whole, because the user acts on it: it names the host, the setting
        // and the file to edit.
        QCOMPARE(refused.value(error + 1),
                 "Connexion MySQL refusée : " + HostKey(fixture) +
                     " a déjà donné une session chiffrée et ne propose plus TLS (quelqu'un sur le chemin a pu le "
                     "retirer). Pour accepter une session non chiffrée : SslMode=DISABLED dans config.ini, ou "
                     "retirer la ligne de cet hôte de " +
                     fixture.AppFolder + "mysql_tls.ini");
        // The refusal comes before the first delete.
        QVERIFY(!refused.contains("delete from clients: Ok"));

        // Either way the user accepts it: DISABLED, or the host's line taken out of the file.
        fixture.SetConfig("MySQL_Database", "SslMode", "DISABLED");
        QVERIFY(ConnectionLines(fixture).contains("doConnectToDatabaseDistante: OK"));
        fixture.SetConfig("MySQL_Database", "SslMode", "PREFERRED");
        // The session accepted under DISABLED did not erase the memory of the host, so PREFERRED
        // refuses again.
        QVERIFY(ConnectionLines(fixture).contains("doConnectToDatabaseDistante: error"));
        TIniMem store;
        store.LoadFromFile(fixture.AppFolder + "mysql_tls.ini");
        // Forgetting the host makes it one seen for the first time, for which PREFERRED accepts a
        // plain session.
        store.DeleteKey("Hosts", HostKey(fixture));
        store.SaveToFile(fixture.AppFolder + "mysql_tls.ini");
        QVERIFY(ConnectionLines(fixture).contains("doConnectToDatabaseDistante: OK"));
        // A plain session has no certificate, so it leaves no entry behind, and the next one is
        // accepted as well.
        QCOMPARE(StoredFingerprint(fixture), QStringLiteral("(none)"));
    }

    // Hosts renew their certificates: the new one is accepted, said once with both fingerprints, and
    // remembered.
    void aRenewedCertificateIsAcceptedAndToldOnce()
    {
        if (!TTestServers::Available())
            return;
        Offer("on");
        TEngineFixture fixture;
        fixture.SetConfig("MySQL_Database", "Host", "127.0.0.1");
        fixture.SetConfig("MySQL_Database", "SslMode", "VERIFY_IDENTITY");
        // The renewed certificate must come from this CA as well: VERIFY_IDENTITY still checks it,
        // and the remembered fingerprint does not replace that check.
        fixture.SetConfig("MySQL_Database", "SslCa", TTestServers::MySQLCa());
        QVERIFY(ConnectionLines(fixture).contains("doConnectToDatabaseDistante: OK"));
        const QString before = StoredFingerprint(fixture);

        Offer("renewed");
        const QStringList renewed = ConnectionLines(fixture);
        QVERIFY2(renewed.contains("doConnectToDatabaseDistante: OK"), qPrintable(renewed.join('\n')));
        const QString after = StoredFingerprint(fixture);
        // The new fingerprint has taken the place of the old one in the file.
        QVERIFY(after != before);
        // Checked before first below, which needs a list that is not empty.
        QCOMPARE(renewed.filter("a changé").size(), 1);
        QCOMPARE(renewed.filter("a changé").first(), "Le certificat du serveur MySQL " + HostKey(fixture) +
                                                         " a changé : empreinte SHA-256 " + before + " auparavant, " +
                                                         after + " maintenant");
        // The certificate is unchanged since the last connection, so nothing is told.
        QCOMPARE(ConnectionLines(fixture).filter("a changé").size(), 0);
    }

    void engineLinesForEachOutcome_data()
    {
        QTest::addColumn<QByteArray>("offering");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("connected");
        // Brackets that belong to the message are escaped. Where the cause of a failure follows,
        // the pattern asks only that some text be there.
        QTest::addColumn<QString>("line"); // a pattern

        QTest::newRow("plain by choice") << QByteArray("on") << "DISABLED"
                                         << "OK"
                                         << "^Connexion MySQL non chiffrée : SslMode=DISABLED$";
        // An unknown name is an error, not a silent fall back to another mode, and the line lists
        // the accepted values.
        QTest::newRow("unknown mode")
            << QByteArray("on") << "VERIFY"
            << "error"
            << "^SslMode inconnu dans config.ini : « VERIFY » \\(valeurs : DISABLED, PREFERRED, "
               "REQUIRED, VERIFY_CA, VERIFY_IDENTITY\\)$";
        QTest::newRow("server without tls, preferred")
            << QByteArray("off") << "PREFERRED"
            << "OK"
            << "^Connexion MySQL non chiffrée : le serveur ne propose pas TLS$";
        QTest::newRow("server without tls, required") << QByteArray("off") << "REQUIRED"
                                                      << "error"
                                                      << "^Chiffrement MySQL impossible \\(SslMode=REQUIRED\\) : .+";
        QTest::newRow("certificate for another name")
            << QByteArray("other-name") << "VERIFY_IDENTITY"
            << "error"
            << "^Chiffrement MySQL impossible \\(SslMode=VERIFY_IDENTITY\\) : .+";
    }

    void engineLinesForEachOutcome()
    {
        if (!TTestServers::Available())
            return;
        QFETCH(QByteArray, offering);
        QFETCH(QString, mode);
        QFETCH(QString, connected);
        QFETCH(QString, line);
        Offer(offering);
        TEngineFixture fixture;
        fixture.SetConfig("MySQL_Database", "SslMode", mode);
        // The right CA is given in each row, so the certificate for another name is refused for
        // its name and not for its signer.
        fixture.SetConfig("MySQL_Database", "SslCa", TTestServers::MySQLCa());
        fixture.View.ConfirmationAnswer = true;
        fixture.Engine->btnClearDatabaseClick();

        const QStringList &log = fixture.View.Log;
        // The outcome line is the anchor: the attempt stands just before it, and the explanation
        // must come right after it, whether the connection succeeded or not.
        const qsizetype at = log.indexOf("doConnectToDatabaseDistante: " + connected);
        QVERIFY2(at > 0, qPrintable(log.join('\n')));
        QVERIFY2(log.value(at - 1) == "Try to connect to database MySQL...", qPrintable(log.join('\n')));
        QVERIFY2(QRegularExpression(line).match(log.value(at + 1)).hasMatch(), qPrintable(log.join('\n')));
    }
};

QTEST_MAIN(TstEncryptedSession)
#include "tst_encrypted_session.moc"
