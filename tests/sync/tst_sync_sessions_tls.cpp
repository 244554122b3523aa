/*
 * Checks the encryption of MySQL sessions at two levels. The first tests open a TRemoteConnection
 * themselves, under a given mode and certificate authority, and ask the server which cipher it
 * sees. The later ones run an operation of the engine that needs the session, then read its log
 * and what it remembers of the host in mysql_tls.ini. Offer decides what the server presents; that
 * state outlives a test, so a test calls Offer before the connections it checks. The table
 * tls_probe is made afresh before each test and each data row, which lets the tests count its rows
 * from zero.
 */
#include "db/u_db_remote.h"
#include "fixtures/u_engine_fixture.h"
#include "fixtures/u_test_servers.h"
#include "support/u_objet_TIniMem.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <memory>

// The MySQL session's encryption against the real server, offering TLS with its own CA's certificate
// for 127.0.0.1 and localhost, a certificate of that CA for another name, or no TLS at all.
class TstEncryptedSession : public QObject
{
    Q_OBJECT

    TRemoteAccess FAccess;
    // What the server offers now. "on" is its usual state, the one without a TMySQLOffering, so
    // FOffering is null exactly when this says "on".
    QByteArray FOfferingName = "on";
    std::unique_ptr<TMySQLOffering> FOffering;

    // Restarts the server only when the offering changes, so that the rows of a table that share one
    // offering share one start.
    void Offer(const QByteArray &tls)
    {
        // With the rows "on", "on", "off", "off", only the third one changes the server.
        if (tls == FOfferingName)
            return;
        // The old offering has to end before the next one begins. Assigning the new object
        // straight away would construct it while the old one still held the server, and destroy
        // the old one afterwards, on top of the new state.
        FOffering.reset();
        // Should the constructor below throw, the name already matches the null FOffering, and the
        // next call to Offer starts from a true state. The new name is recorded only once the
        // offering stands.
        FOfferingName = "on";
        if (tls != "on")
            FOffering = std::make_unique<TMySQLOffering>(tls);
        FOfferingName = tls;
    }

    // Only the mode, the authority and the host vary between tests; port, database and account
    // come from FAccess. What Connect throws goes through to the caller, which is how the refusals
    // are tested.
    void Connect(TRemoteConnection &connection, TSslMode mode, const QString &ca, const QString &host) const
    {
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
        // The status belongs to one session, so the insert that copies it must run on the
        // connection under test. Reading it back can be done by another session, and QueryRemote
        // opens its own from FAccess.
        TRemoteQuery query(connection);
        // MySQL keeps the session's status in the performance schema only.
        const QString status = TTestServers::Family() == TRemoteServer::TFamily::MySQL
                                   ? "performance_schema.session_status"
                                   : "information_schema.session_status";
        query.SetSQL("insert into tls_probe (cipher) select variable_value from " + status +
                     " where variable_name = 'Ssl_cipher'");
        query.ExecSQL();
        const QList<QStringList> rows = TPracticeFixture::QueryRemote(FAccess, "select cipher from tls_probe");
        // A plain session has a row with an empty cipher. "(none)" stands for no row at all, so
        // that the comparison with an empty text fails when the status was not found.
        return rows.isEmpty() ? QStringLiteral("(none)") : rows.at(0).at(0);
    }

private slots:
    void initTestCase()
    {
        if (!TTestServers::Available())
            return;
        FAccess = TTestServers::MySQL();
    }
    // Gives up the last offering while the server can still be put back, before the test object
    // itself goes.
    void cleanupTestCase() { FOffering.reset(); }
    void init()
    {
        // Dropped first, since the previous test leaves its table behind. The longtext column is
        // for the long text, and utf8mb4 for its accents.
        TPracticeFixture::ExecuteRemote(FAccess, "drop table if exists tls_probe");
        TPracticeFixture::ExecuteRemote(FAccess, "create table tls_probe (cipher varchar(200), t longtext) "
                                                 "engine=InnoDB default charset=utf8mb4");
    }

    // Each row crosses an offering of the server with a mode and an authority of the client. The
    // address is used as the host except in the row that checks the name.
    void eachModeConnectsOrRefusesAsItSays_data()
    {
        QTest::addColumn<QByteArray>("offering");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("ca"); // "": none; "own": the server's CA; "other": a CA that signed nothing
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("outcome"); // "plain", "encrypted" or "refused"

        // The server offers TLS here: it is the client's mode that keeps the session plain.
        QTest::newRow("tls, disabled") << QByteArray("on") << "DISABLED"
                                       << ""
                                       << "127.0.0.1"
                                       << "plain";
        // No authority is given, and the session is encrypted all the same: PREFERRED and REQUIRED
        // do not need a certificate that verifies, as the next row shows for REQUIRED.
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
        // With no authority given, the check falls back on the system's store, which does not know
        // the tests' own authority. An empty SslCa therefore does not turn the verification off.
        QTest::newRow("tls, verify ca, system store") << QByteArray("on") << "VERIFY_CA"
                                                      << ""
                                                      << "127.0.0.1"
                                                      << "refused";
        QTest::newRow("tls, verify identity, by address") << QByteArray("on") << "VERIFY_IDENTITY"
                                                          << "own"
                                                          << "127.0.0.1"
                                                          << "encrypted";
        // The same certificate as in the row above, which names both the address and localhost.
        QTest::newRow("tls, verify identity, by name") << QByteArray("on") << "VERIFY_IDENTITY"
                                                       << "own"
                                                       << "localhost"
                                                       << "encrypted";
        QTest::newRow("tls, verify identity, other ca") << QByteArray("on") << "VERIFY_IDENTITY"
                                                        << "other"
                                                        << "127.0.0.1"
                                                        << "refused";
        // The certificate is signed by the right authority but for another name. VERIFY_CA looks
        // at the signature only and accepts it; the next row differs by its mode alone and is
        // refused.
        QTest::newRow("other name, verify ca") << QByteArray("other-name") << "VERIFY_CA"
                                               << "own"
                                               << "127.0.0.1"
                                               << "encrypted";
        QTest::newRow("other name, verify identity") << QByteArray("other-name") << "VERIFY_IDENTITY"
                                                     << "own"
                                                     << "127.0.0.1"
                                                     << "refused";
        // PREFERRED is the one mode here that falls back to a plain session when the server offers
        // no TLS. Connecting directly, nothing recalls an earlier encrypted session; the engine's
        // tests below add that.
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
        // Empty for a name that is no mode, so a misspelt row stops here and does not run under
        // some other mode.
        const std::optional<TSslMode> sslMode = SslModeFromName(mode);
        QVERIFY(sslMode);
        if (outcome == "refused") {
            // The type matters: a wrong password or an unreachable server must not pass for a
            // refusal of the encryption. The connection must not be left half open either.
            QVERIFY_THROWS_EXCEPTION(ERemoteTlsError, Connect(connection, *sslMode, caFile, host));
            QVERIFY(!connection.Connected());
            return;
        }
        QVERIFY_THROWS_NO_EXCEPTION(Connect(connection, *sslMode, caFile, host));
        if (outcome == "plain") {
            // Both ends have to agree that the session is plain: the client has no TLS version and
            // the server no cipher.
            QCOMPARE(connection.TlsVersion(), QString());
            QCOMPARE(ServerSideCipher(connection), QString());
        } else {
            // The prefix accepts TLSv1.2 as well as TLSv1.3, since the two ends choose the version
            // between them.
            QVERIFY2(connection.TlsVersion().startsWith("TLSv1."), qPrintable(connection.TlsVersion()));
            QVERIFY(!ServerSideCipher(connection).isEmpty());
        }
    }

    void refusalNamesTheModeAndTheCause()
    {
        Offer("off");
        TRemoteConnection connection;
        try {
            Connect(connection, TSslMode::Required, QString(), "127.0.0.1");
            // Reached only when Connect returned, that is when a plain session was accepted under
            // REQUIRED.
            QFAIL("connected without TLS under REQUIRED");
        } catch (const ERemoteTlsError &error) {
            // Only the beginning is compared: the cause that follows the colon is not fixed by
            // this test.
            QVERIFY2(error.Message().startsWith("Chiffrement MySQL impossible (SslMode=REQUIRED) : "),
                     qPrintable(error.Message()));
        }
    }

    void longAccentedTextCrossesAnEncryptedSessionIntact()
    {
        Offer("on");
        TRemoteConnection connection;
        Connect(connection, TSslMode::VerifyIdentity, TTestServers::MySQLCa(), "127.0.0.1");
        QString text;
        // Some 5,500 sentences of about 73 characters each. A TLS record carries at most 16,384
        // bytes, so the text is cut into many records, and a cut can fall inside an accented
        // letter, which takes two bytes in UTF-8. The number in each sentence makes them all
        // different, so that a part lost, repeated or moved shows.
        for (int i = 0; text.size() < 400000; ++i)
            text += QStringLiteral("Médor, chien de Mme Hélène Lefèvre, vacciné à Noël %1 ; œdème résorbé. ").arg(i);
        TRemoteQuery query(connection);
        query.SetSQL("insert into tls_probe (cipher, t) values ('x', :t)");
        query.SetParamText("t", text);
        query.ExecSQL();
        const QList<QStringList> rows = TPracticeFixture::QueryRemote(FAccess, "select t from tls_probe");
        QCOMPARE(rows.size(), 1);
        // The length goes first, as a short text tells more by its size. The content is compared
        // with QVERIFY so that a failure does not print the text itself.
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
        QFETCH(int, mode);
        Offer("on");
        // The lock needs a session of its own: a named lock belongs to the session that took it,
        // and the same session could take it again without waiting.
        TRemoteConnection holder;
        Connect(holder, TSslMode::Disabled, QString(), "127.0.0.1");
        TRemoteQuery hold(holder);
        hold.SetSQL("select get_lock('tidewell_probe', 10)");
        hold.ExecSQL();

        TRemoteConnection connection;
        Connect(connection, TSslMode(mode), TTestServers::MySQLCa(), "127.0.0.1");
        // get_lock gives 1 when the lock is obtained and 0 after ten seconds without it, and the
        // insert keeps that answer in the table, where it can be read afterwards.
        TRemoteStatement waiting(connection, "insert into tls_probe (cipher) select get_lock('tidewell_probe', 10)");
        waiting.StartExecSQL({});

        // Has to come between the start and the finish. Finishing first would wait for a lock that
        // this same thread still holds through the other session, until the ten seconds ran out
        // and the row said 0.
        hold.SetSQL("do release_lock('tidewell_probe')");
        hold.ExecSQL();
        waiting.FinishExecSQL();
        QCOMPARE(TPracticeFixture::QueryRemote(FAccess, "select cipher from tls_probe"),
                 QList<QStringList>{{QStringLiteral("1")}});
        // The session goes on with the blocking calls as before.
        TRemoteQuery next(connection);
        next.SetSQL("insert into tls_probe (cipher) values ('next')");
        next.ExecSQL();
        // The row of the lock and the row "next". The lock taken by this session is given back
        // when the connection closes at the end of the test, which lets the next data row take it
        // under the same name.
        QCOMPARE(TPracticeFixture::QueryRemote(FAccess, "select count(*) from tls_probe"),
                 QList<QStringList>{{QStringLiteral("2")}});
    }

    // The engine: one line at the first connection of the run, the reason after the error line.
    void firstConnectionOfTheRunTellsTheEncryption()
    {
        Offer("on");
        TEngineFixture fixture;
        // The answer to the question the view is asked before the database is cleared. The click
        // is used for the session it opens, not for the clearing.
        fixture.View.ConfirmationAnswer = true;
        fixture.Engine->btnClearDatabaseClick();
        const QStringList first = fixture.View.Log;
        const qsizetype ok = first.indexOf("doConnectToDatabaseDistante: OK");
        QVERIFY(ok > 0);
        // value gives an empty text when no line follows, so that a missing line fails the match
        // and does not run past the end of the list.
        QVERIFY2(
            QRegularExpression("^Connexion MySQL chiffrée \\(TLSv1\\.[0-9]\\)$").match(first.value(ok + 1)).hasMatch(),
            qPrintable(first.value(ok + 1)));

        fixture.View.Log.clear();
        // The same engine, hence the same run: it connects again, but the line on the encryption
        // is not repeated.
        fixture.Engine->btnClearDatabaseClick();
        QVERIFY(fixture.View.Log.contains("doConnectToDatabaseDistante: OK"));
        QCOMPARE(fixture.View.Log.filter("Connexion MySQL").size(), 0);
    }

    // The lines of one operation that needs the MySQL session, from its connection on.
    static QStringList ConnectionLines(TEngineFixture &fixture)
    {
        // Cleared first, so that the lines of an earlier operation are not counted again. The
        // result begins with the line of the attempt, at index 0, which is why the tests ask for
        // an error at an index above 0: indexOf gives -1 when there is none. The lines logged
        // before the attempt are left out; a test that needs them reads View.Log.
        fixture.View.Log.clear();
        fixture.View.ConfirmationAnswer = true;
        fixture.Engine->btnClearDatabaseClick();
        const QStringList &log = fixture.View.Log;
        return log.mid(log.indexOf("Try to connect to database MySQL..."));
    }
    static QString HostKey(const TEngineFixture &fixture)
    {
        // The key of the host in each section of mysql_tls.ini. The port is part of it: two
        // servers on one address, on ports 3306 and 3307, are two hosts.
        return "127.0.0.1:" + QString::number(fixture.RemoteAccess.Port);
    }
    static QString StoredFingerprint(const TEngineFixture &fixture, const QString &section = "Hosts")
    {
        // Reads the file afresh at each call, so it shows what was saved and not what the engine
        // holds in memory. "(none)" means that the section has no line for the host. In
        // "VerifiedHosts" the value is "1" and not a fingerprint.
        TIniMem store;
        store.LoadFromFile(fixture.AppFolder + "mysql_tls.ini");
        return store.ReadString(section, HostKey(fixture), "(none)");
    }
    static QString TlsFile(const TEngineFixture &fixture) { return fixture.AppFolder + "mysql_tls.ini"; }
    static bool IsFingerprint(const QString &text)
    {
        // SHA-256 gives 32 bytes: 31 pairs of digits with their colon and a last pair without one,
        // 31 x 3 + 2 = 95 characters, in capitals only.
        return QRegularExpression("^([0-9A-F]{2}:){31}[0-9A-F]{2}$").match(text).hasMatch();
    }

    // Someone on the way can take TLS out of the greeting of a host that offered it yesterday: under
    // PREFERRED the session is refused, with the line that says how to accept it, until the user does.
    void aHostThatGaveTlsIsNotDowngradedSilently()
    {
        // The first session is encrypted and leaves the host's fingerprint in the file. That line
        // is what turns the later plain greeting into a refusal.
        Offer("on");
        TEngineFixture fixture;
        fixture.SetConfig("MySQL_Database", "Host", "127.0.0.1");
        fixture.SetConfig("MySQL_Database", "SslMode", "PREFERRED");
        QVERIFY(ConnectionLines(fixture).contains("doConnectToDatabaseDistante: OK"));
        QVERIFY2(StoredFingerprint(fixture).contains(QRegularExpression("^([0-9A-F]{2}:){31}[0-9A-F]{2}$")),
                 qPrintable(StoredFingerprint(fixture)));

        // The server restarts without TLS while the fixture lives on, so the engine and its file
        // still know the host.
        Offer("off");
        const QStringList refused = ConnectionLines(fixture);
        const qsizetype error = refused.indexOf("doConnectToDatabaseDistante: error");
        QVERIFY2(error > 0, qPrintable(refused.join('\n')));
        QCOMPARE(refused.value(error + 1),
                 "Connexion MySQL refusée : " + HostKey(fixture) +
                     " a déjà donné une session chiffrée et ne propose plus TLS (quelqu'un sur le chemin a pu le "
                     "retirer). Pour accepter une session non chiffrée : SslMode=DISABLED dans config.ini, ou "
                     "retirer la ligne de cet hôte de " +
                     fixture.AppFolder + "mysql_tls.ini");
        // The refusal has to stop the operation itself: nothing may be deleted through a session
        // that was not accepted.
        QVERIFY(!refused.contains("delete from clients: Ok"));

        // Either way the user accepts it: DISABLED, or the host's line taken out of the file.
        fixture.SetConfig("MySQL_Database", "SslMode", "DISABLED");
        QVERIFY(ConnectionLines(fixture).contains("doConnectToDatabaseDistante: OK"));
        fixture.SetConfig("MySQL_Database", "SslMode", "PREFERRED");
        // DISABLED let the plain session through without forgetting the host, so going back to
        // PREFERRED refuses it again.
        QVERIFY(ConnectionLines(fixture).contains("doConnectToDatabaseDistante: error"));
        TIniMem store;
        store.LoadFromFile(fixture.AppFolder + "mysql_tls.ini");
        // Without its line the host is one never met, and PREFERRED takes a plain session from it.
        store.DeleteKey("Hosts", HostKey(fixture));
        store.SaveToFile(fixture.AppFolder + "mysql_tls.ini");
        QVERIFY(ConnectionLines(fixture).contains("doConnectToDatabaseDistante: OK"));
        // A plain session has no certificate, so the host is not remembered again.
        QCOMPARE(StoredFingerprint(fixture), QStringLiteral("(none)"));
    }

    // Hosts renew their certificates: the new one is accepted, said once with both fingerprints, and
    // remembered.
    void aRenewedCertificateIsAcceptedAndToldOnce()
    {
        Offer("on");
        TEngineFixture fixture;
        fixture.SetConfig("MySQL_Database", "Host", "127.0.0.1");
        fixture.SetConfig("MySQL_Database", "SslMode", "VERIFY_IDENTITY");
        fixture.SetConfig("MySQL_Database", "SslCa", TTestServers::MySQLCa());
        QVERIFY(ConnectionLines(fixture).contains("doConnectToDatabaseDistante: OK"));
        // Kept before the renewal, since the line checked below quotes the old and the new
        // fingerprint and the file then holds only the new one.
        const QString before = StoredFingerprint(fixture);

        Offer("renewed");
        const QStringList renewed = ConnectionLines(fixture);
        QVERIFY2(renewed.contains("doConnectToDatabaseDistante: OK"), qPrintable(renewed.join('\n')));
        const QString after = StoredFingerprint(fixture);
        QVERIFY(after != before);
        // The count comes first, so that first() is never called on an empty list.
        QCOMPARE(renewed.filter("a changé").size(), 1);
        QCOMPARE(renewed.filter("a changé").first(), "Le certificat du serveur MySQL " + HostKey(fixture) +
                                                         " a changé : empreinte SHA-256 " + before + " auparavant, " +
                                                         after + " maintenant");
        // The new fingerprint was saved by the session before, so this one finds no change to
        // tell.
        QCOMPARE(ConnectionLines(fixture).filter("a changé").size(), 0);
    }

    // Under PREFERRED and REQUIRED a host whose certificate verified for its name (against SslCa here) is
    // remembered as verified; its renewal from the same CA is accepted, told once and remembered.
    void aCertificateRenewedFromItsCaIsAcceptedOnce_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("PREFERRED") << "PREFERRED";
        QTest::newRow("REQUIRED") << "REQUIRED";
    }

    void aCertificateRenewedFromItsCaIsAcceptedOnce()
    {
        QFETCH(QString, mode);
        Offer("on");
        TEngineFixture fixture;
        fixture.SetConfig("MySQL_Database", "Host", "127.0.0.1");
        fixture.SetConfig("MySQL_Database", "SslMode", mode);
        // This makes the difference with the self-signed test further down: with the authority
        // known, the certificate verifies for the host even though neither mode requires it, and
        // the host gets its mark in VerifiedHosts.
        fixture.SetConfig("MySQL_Database", "SslCa", TTestServers::MySQLCa());
        QVERIFY(ConnectionLines(fixture).contains("doConnectToDatabaseDistante: OK"));
        const QString before = StoredFingerprint(fixture);
        QVERIFY(IsFingerprint(before));
        QCOMPARE(StoredFingerprint(fixture, "VerifiedHosts"), "1");

        Offer("renewed");
        const QStringList renewed = ConnectionLines(fixture);
        QVERIFY2(renewed.contains("doConnectToDatabaseDistante: OK"), qPrintable(renewed.join('\n')));
        const QString after = StoredFingerprint(fixture);
        QVERIFY(IsFingerprint(after) && after != before);
        // Comparing the whole list checks the count and the text at once: one line about the
        // change, and exactly this one.
        QCOMPARE(renewed.filter("a changé"),
                 QStringList{"Le certificat du serveur MySQL " + HostKey(fixture) + " a changé : empreinte SHA-256 " +
                             before + " auparavant, " + after + " maintenant"});
        // The mark must survive the renewal, as the refusal below depends on it.
        QCOMPARE(StoredFingerprint(fixture, "VerifiedHosts"), "1");
        QCOMPARE(ConnectionLines(fixture).filter("a changé").size(), 0);

        // From then on the host is held to its name: a certificate of no CA is refused before any login.
        Offer("self-signed");
        // PREFERRED and REQUIRED would accept such a certificate from a host that was never
        // verified. The mark is what raises the demand here, and the message says so after naming
        // the mode of the settings.
        const QStringList refused = ConnectionLines(fixture);
        const qsizetype error = refused.indexOf("doConnectToDatabaseDistante: error");
        QVERIFY2(error > 0, qPrintable(refused.join('\n')));
        QVERIFY2(refused.value(error + 1).startsWith("Chiffrement MySQL impossible (SslMode=" + mode + ") : "),
                 qPrintable(refused.value(error + 1)));
        QVERIFY2(refused.value(error + 1).contains("le certificat de cet hôte était vérifié pour son nom"),
                 qPrintable(refused.value(error + 1)));
        // A refused certificate does not replace the remembered one, so the real server is still
        // recognised when it comes back.
        QCOMPARE(StoredFingerprint(fixture), after);
    }

    // A host remembered with a certificate that verified for no name, restarted with a certificate of no CA
    // made afresh (as MariaDB 11.4 does at each start): the password itself never goes through it. An
    // account whose login method only proves the password (MariaDB's mysql_native_password and
    // client_ed25519) goes on, told once; caching_sha2_password's full authentication (MySQL, whose cache
    // of logins the restart emptied) is refused with both fingerprints and the way to accept a real change.
    void aSelfSignedCertificateGetsNoPassword_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("account"); // "usual": the test user; "ed25519": an account of MariaDB's
        for (const char *mode : {"PREFERRED", "REQUIRED"}) {
            // Four rows, named for instance "PREFERRED" and "PREFERRED, ed25519". Against MySQL
            // the two ed25519 ones are skipped by the test.
            QTest::addRow("%s", mode) << mode << "usual";
            QTest::addRow("%s, ed25519", mode) << mode << "ed25519";
        }
    }

    void aSelfSignedCertificateGetsNoPassword()
    {
        QFETCH(QString, mode);
        QFETCH(QString, account);
        const bool mysql = TTestServers::Family() == TRemoteServer::TFamily::MySQL;
        if (account == "ed25519" && mysql)
            QSKIP("client_ed25519 is MariaDB's");
        Offer("on");
        TEngineFixture fixture;
        // No SslCa is set, so the certificate of the first session verifies for no name. Its
        // fingerprint is kept, but the host gets no mark in VerifiedHosts, as the check below
        // makes sure. With the mark, the next certificate would be refused for every account, and
        // the login method would make no difference.
        fixture.SetConfig("MySQL_Database", "Host", "127.0.0.1");
        fixture.SetConfig("MySQL_Database", "SslMode", mode);
        if (account == "ed25519")
            fixture.SetConfig("MySQL_Database", "Login", TTestServers::MySQLEd25519().User);
        QVERIFY(ConnectionLines(fixture).contains("doConnectToDatabaseDistante: OK"));
        const QString pinned = StoredFingerprint(fixture);
        QVERIFY(IsFingerprint(pinned));
        QCOMPARE(StoredFingerprint(fixture, "VerifiedHosts"), "(none)");

        Offer("self-signed");
        const QStringList lines = ConnectionLines(fixture);
        // The two families part here. With MySQL the login would need the password itself and the
        // session is refused; with MariaDB the login only proves the password and the session goes
        // on with a warning.
        if (mysql) {
            const qsizetype error = lines.indexOf("doConnectToDatabaseDistante: error");
            QVERIFY2(error > 0, qPrintable(lines.join('\n')));
            // The host and the path are escaped, since their dots and other signs mean something
            // in a pattern; the pinned fingerprint holds only digits, capitals and colons. The new
            // fingerprint cannot be known beforehand, so 95 characters of its alphabet are
            // captured.
            const QRegularExpression refusal(
                "^Connexion MySQL refusée : le certificat du serveur MySQL " +
                QRegularExpression::escape(HostKey(fixture)) + " a changé \\(empreinte SHA-256 " + pinned +
                " auparavant, ([0-9A-F:]{95}) maintenant\\) et n'est "
                "vérifié pour le nom de l'hôte par aucune autorité de certification : le mot de passe, .* n'est pas "
                "envoyé\\. Si l'hôte a vraiment changé de certificat, retirer la ligne de cet hôte de la section "
                "\\[Hosts\\] de " +
                QRegularExpression::escape(TlsFile(fixture)) + "$");
            QVERIFY2(refusal.match(lines.value(error + 1)).hasMatch(), qPrintable(lines.value(error + 1)));
            // The message must quote the new certificate as the present one, not the remembered
            // one twice.
            QVERIFY(refusal.match(lines.value(error + 1)).captured(1) != pinned);
        } else {
            QVERIFY2(lines.contains("doConnectToDatabaseDistante: OK"), qPrintable(lines.join('\n')));
            const QStringList told = lines.filter("a changé");
            // One line only, with the old fingerprint, the assurance about the password and the
            // way to accept the change, each checked in turn.
            QCOMPARE(told.size(), 1);
            QVERIFY2(told.first().startsWith("Le certificat du serveur MySQL " + HostKey(fixture) +
                                             " a changé : empreinte SHA-256 " + pinned + " auparavant, "),
                     qPrintable(told.first()));
            QVERIFY2(told.first().contains("La session continue sans que le mot de passe passe par lui"),
                     qPrintable(told.first()));
            QVERIFY(told.first().endsWith("retirer la ligne de cet hôte de la section [Hosts] de " + TlsFile(fixture)));
            // Told once a run; the next session goes on without a word.
            const QStringList next = ConnectionLines(fixture);
            QVERIFY(next.contains("doConnectToDatabaseDistante: OK"));
            // The warning is held back because it was already given in this run, not because the
            // certificate was accepted: the check after this block finds the old fingerprint still
            // in the file.
            QCOMPARE(next.filter("a changé").size(), 0);
        }
        // The certificate that did not prove itself is not remembered.
        QCOMPARE(StoredFingerprint(fixture), pinned);
    }

    // MySQL makes its own certificate once, in its data folder, and shows the same one at every start.
    void mysqlsOwnCertificateIsTheSameAcrossRestarts()
    {
        if (TTestServers::Family() != TRemoteServer::TFamily::MySQL)
            QSKIP("the certificate MySQL makes itself");
        Offer("auto");
        TEngineFixture fixture;
        fixture.SetConfig("MySQL_Database", "Host", "127.0.0.1");
        fixture.SetConfig("MySQL_Database", "SslMode", "PREFERRED");
        QVERIFY(ConnectionLines(fixture).contains("doConnectToDatabaseDistante: OK"));
        const QString pinned = StoredFingerprint(fixture);
        QVERIFY(IsFingerprint(pinned));
        // Stopped and started directly, as Offer("auto") would return at once, the name being the
        // same. The offering stays in place between the two, so the server comes back with the
        // same settings.
        TTestServers::StopMySQL();
        TTestServers::StartMySQL();
        const QStringList lines = ConnectionLines(fixture);
        QVERIFY2(lines.contains("doConnectToDatabaseDistante: OK"), qPrintable(lines.join('\n')));
        // If a restart made a new certificate, a line about the change would appear here and the
        // user would be warned for nothing.
        QCOMPARE(lines.filter("a changé").size(), 0);
        QCOMPARE(StoredFingerprint(fixture), pinned);
    }

    // On a plain session caching_sha2_password's full authentication encrypts the password to the RSA key
    // the server hands out: the key of the first contact is remembered, and another one refused with the
    // way to accept a real change. MySQL forgets its cache of logins at FLUSH PRIVILEGES, so that each
    // session below goes through the full authentication.
    void theRsaKeyOfTheFirstContactIsKept()
    {
        if (TTestServers::Family() != TRemoteServer::TFamily::MySQL)
            QSKIP("caching_sha2_password is MySQL's");
        Offer("on");
        TEngineFixture fixture;
        fixture.SetConfig("MySQL_Database", "Host", "127.0.0.1");
        // A plain session by choice: no certificate is shown, and the server's RSA key is the only
        // thing the client can recognise.
        fixture.SetConfig("MySQL_Database", "SslMode", "DISABLED");
        TPracticeFixture::ExecuteRemote(FAccess, "FLUSH PRIVILEGES");
        QVERIFY(ConnectionLines(fixture).contains("doConnectToDatabaseDistante: OK"));
        const QString key = StoredFingerprint(fixture, "RsaKeys");
        QVERIFY2(IsFingerprint(key), qPrintable(key));
        // Each kind of proof has its own section: the key goes to RsaKeys, and Hosts stays without
        // a line since no TLS session took place.
        QCOMPARE(StoredFingerprint(fixture, "Hosts"), "(none)");
        TPracticeFixture::ExecuteRemote(FAccess, "FLUSH PRIVILEGES");
        // Once more through the full authentication, with the same key: it is recognised and the
        // session accepted.
        QVERIFY(ConnectionLines(fixture).contains("doConnectToDatabaseDistante: OK"));

        // 31 times "AB:" and a last "AB" make 95 characters, the form of a real fingerprint, so
        // that the refusal comes from the difference and not from a value that could not be read.
        const QString other = QString("AB:").repeated(31) + "AB";
        TIniMem store;
        store.LoadFromFile(TlsFile(fixture));
        // The remembered key is changed and not the server's: to the engine it is the same
        // disagreement, without a new key to make. The message below therefore gives the written
        // value as the former key and the true one as the present key.
        store.WriteString("RsaKeys", HostKey(fixture), other);
        store.SaveToFile(TlsFile(fixture));
        TPracticeFixture::ExecuteRemote(FAccess, "FLUSH PRIVILEGES");
        const QStringList refused = ConnectionLines(fixture);
        const qsizetype error = refused.indexOf("doConnectToDatabaseDistante: error");
        QVERIFY2(error > 0, qPrintable(refused.join('\n')));
        QCOMPARE(refused.value(error + 1),
                 "Connexion MySQL refusée : le serveur MySQL " + HostKey(fixture) +
                     " donne une autre clé RSA qu'à la première connexion (empreinte SHA-256 " + other +
                     " auparavant, " + key +
                     " maintenant) : le mot de passe n'est ni chiffré pour elle, ni envoyé. "
                     "Si le serveur a vraiment changé de clé, retirer la ligne de cet hôte de la section [RsaKeys] "
                     "de " +
                     TlsFile(fixture));
    }

    // A damaged mysql_tls.ini (a disk that filled, an editor that crashed) forgets none of the hosts it
    // names, before the damage or after it, and says where it is damaged; a server of such a host that
    // offers no TLS is refused as before the damage.
    void aDamagedFileOfHostsForgetsNoHost_data()
    {
        // The bytes put before and after what the engine wrote in the file; an empty column leaves
        // that end as it was.
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        static constexpr char Garbage[] = "\x00\xFF\xFE\x80 d\xE9g\xE2t\x00\x00=\x01\r\n\x93\x00[Hos";
        // The length is given because the bytes include zeros, at which a length taken from the
        // text would stop. The subtraction leaves out the terminator that the compiler adds.
        const QByteArray garbage(Garbage, sizeof Garbage - 1);
        QTest::newRow("garbage after the host") << QByteArray() << garbage;
        // The line break ends the damaged line, so that the section's heading, and after it the
        // engine's own text, begin on lines of their own.
        QTest::newRow("garbage before the host") << garbage + "\r\n[Hosts]\r\n" << QByteArray();
    }

    void aDamagedFileOfHostsForgetsNoHost()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        Offer("on");
        TEngineFixture fixture;
        fixture.SetConfig("MySQL_Database", "Host", "127.0.0.1");
        fixture.SetConfig("MySQL_Database", "SslMode", "PREFERRED");
        QVERIFY(ConnectionLines(fixture).contains("doConnectToDatabaseDistante: OK"));
        QFile file(TlsFile(fixture));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Kept in memory for the last check as well, which compares the file with it byte for
        // byte.
        const QByteArray whole = before + file.readAll() + after;
        // Closed before it is opened again: open fails on a QFile that is already open.
        file.close();
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(whole);
        file.close();

        Offer("off");
        // The click is made here and not through ConnectionLines, so that the line on the damage
        // is found wherever it stands in the log, before the attempt included.
        fixture.View.Log.clear();
        fixture.View.ConfirmationAnswer = true;
        fixture.Engine->btnClearDatabaseClick();
        const QStringList &log = fixture.View.Log;
        const qsizetype error = log.indexOf("doConnectToDatabaseDistante: error");
        QVERIFY2(error > 0, qPrintable(log.join('\n')));
        QVERIFY2(log.value(error + 1).startsWith("Connexion MySQL refusée : " + HostKey(fixture) +
                                                 " a déjà donné une session chiffrée et ne propose plus TLS"),
                 qPrintable(log.value(error + 1)));
        const QStringList damage = log.filter(" est endommagé");
        QCOMPARE(damage.size(), 1);
        // The numbers of the lines are left open, as they depend on where the garbage lies. What
        // counts is that the message gives some, and says that the hosts of the other lines remain
        // known.
        QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(TlsFile(fixture)) +
                                    " est endommagé \\(des octets n'y sont pas du texte\\) : ligne\\(s\\) [0-9, ]+ "
                                    "non comprise\\(s\\) ; les hôtes de ses autres lignes restent connus")
                     .match(damage.first())
                     .hasMatch(),
                 qPrintable(damage.first()));
        QVERIFY(!log.contains("delete from clients: Ok"));
        // The file is left as it is.
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Neither reading the file nor the refusal may rewrite it: saving only what was understood
        // would lose the damaged lines for good.
        QCOMPARE(file.readAll(), whole);
    }

    // A file that cannot be read at all may have named any host: until it is mended, PREFERRED refuses a
    // plain session to every host, as REQUIRED does, and says why.
    void anUnreadableFileOfHostsActsAsRequired()
    {
        Offer("off");
        TEngineFixture fixture;
        fixture.SetConfig("MySQL_Database", "Host", "127.0.0.1");
        fixture.SetConfig("MySQL_Database", "SslMode", "PREFERRED");
        // A folder in its place: unreadable to every user, root included.
        QVERIFY(QDir().mkpath(TlsFile(fixture)));
        // This host never gave an encrypted session in this fixture. It is refused all the same,
        // because the file that could say so cannot be read.
        const QStringList refused = ConnectionLines(fixture);
        const qsizetype error = refused.indexOf("doConnectToDatabaseDistante: error");
        QVERIFY2(error > 0, qPrintable(refused.join('\n')));
        QCOMPARE(refused.value(error + 1), "Connexion MySQL refusée : " + HostKey(fixture) +
                                               " ne propose pas TLS, et " + TlsFile(fixture) +
                                               " ne peut pas être lu : rien ne dit que cet hôte n'a jamais donné de "
                                               "session chiffrée. Pour accepter une session non chiffrée : "
                                               "SslMode=DISABLED dans config.ini, ou rendre " +
                                               TlsFile(fixture) + " lisible");
        // Looked for in the whole log, as this line is about the file and need not stand among
        // those of the connection.
        QCOMPARE(fixture.View.Log.filter("tant que ce fichier ne peut pas être lu").size(), 1);
        QVERIFY(fixture.View.Log.filter("tant que ce fichier ne peut pas être lu")
                    .first()
                    .startsWith("Impossible de lire le fichier " + TlsFile(fixture)));
        QVERIFY(!fixture.View.Log.contains("delete from clients: Ok"));
        // Told once a run; once mended, the plain session is taken.
        ConnectionLines(fixture);
        QCOMPARE(fixture.View.Log.filter("tant que ce fichier").size(), 0);
        // rmdir removes an empty folder only, so this also shows that nothing was written in it.
        QVERIFY(QDir().rmdir(TlsFile(fixture)));
        // A file that is not there names no host, unlike one that cannot be read: PREFERRED goes
        // back to accepting the plain session.
        QVERIFY(ConnectionLines(fixture).contains("doConnectToDatabaseDistante: OK"));
    }

    void engineLinesForEachOutcome_data()
    {
        QTest::addColumn<QByteArray>("offering");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("connected");
        QTest::addColumn<QString>("line"); // a pattern

        QTest::newRow("plain by choice") << QByteArray("on") << "DISABLED"
                                         << "OK"
                                         << "^Connexion MySQL non chiffrée : SslMode=DISABLED$";
        // An unknown name is an error and not a return to some default mode, which could leave the
        // session plain without a word. The line lists the names that are accepted.
        QTest::newRow("unknown mode")
            << QByteArray("on") << "VERIFY"
            << "error"
            << "^SslMode inconnu dans config.ini : « VERIFY » \\(valeurs : DISABLED, PREFERRED, "
               "REQUIRED, VERIFY_CA, VERIFY_IDENTITY\\)$";
        QTest::newRow("server without tls, preferred")
            << QByteArray("off") << "PREFERRED"
            << "OK"
            << "^Connexion MySQL non chiffrée : le serveur ne propose pas TLS$";
        // The end of the pattern asks for some cause after the colon, without fixing its words.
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
        QFETCH(QByteArray, offering);
        QFETCH(QString, mode);
        QFETCH(QString, connected);
        QFETCH(QString, line);
        Offer(offering);
        TEngineFixture fixture;
        fixture.SetConfig("MySQL_Database", "SslMode", mode);
        // Given to each row, so that "certificate for another name" fails on the name alone: its
        // authority is known.
        fixture.SetConfig("MySQL_Database", "SslCa", TTestServers::MySQLCa());
        fixture.View.ConfirmationAnswer = true;
        fixture.Engine->btnClearDatabaseClick();

        const QStringList &log = fixture.View.Log;
        const qsizetype at = log.indexOf("doConnectToDatabaseDistante: " + connected);
        QVERIFY2(at > 0, qPrintable(log.join('\n')));
        // The outcome follows the attempt directly, and the reason follows the outcome. Both
        // neighbours are checked, so a line slipped in between would fail the test. The index is
        // above 0 by the check before, so at - 1 exists.
        QVERIFY2(log.value(at - 1) == "Try to connect to database MySQL...", qPrintable(log.join('\n')));
        QVERIFY2(QRegularExpression(line).match(log.value(at + 1)).hasMatch(), qPrintable(log.join('\n')));
    }
};

QTEST_MAIN(TstEncryptedSession)
#include "tst_sync_sessions_tls.moc"
