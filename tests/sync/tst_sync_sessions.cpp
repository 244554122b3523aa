/*
 * These tests drive the opening, use and closing of MySQL sessions against a real server, and
 * judge them mostly by the log lines they leave. For each test, init recreates the remote tables
 * and builds a chain of objects: a context holding the access, a recording view, a log writing to
 * that view, and the sessions working on the context and the log. cleanup takes the chain down in
 * the opposite order. Failures are provoked with a wrong password, a stopped server or a full
 * disk, and must end in a return value and a log line rather than an exception.
 */
#include "core/u_objet_TContext.h"
#include "fixtures/u_practice_fixture.h"
#include "fixtures/u_recording_view.h"
#include "fixtures/u_test_helpers.h"
#include "fixtures/u_test_servers.h"
#include "support/u_exceptions.h"
#include "support/u_file_write.h"
#include "sync/u_sync_log.h"
#include "sync/u_sync_sessions.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

// The remote session routines of the operations against a real MariaDB server, watched through their log lines.
class TstSessionRemote : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sessionOpensWorksAndCloses();
    void failedConnectionLogsErrorAndRaisesNothing_data();
    void failedConnectionLogsErrorAndRaisesNothing();
    void closingAfterServerWentAwayRaisesNothing();
    void compressionAutoIsOffOnThisComputer_data();
    void compressionAutoIsOffOnThisComputer();
    void hostsFileOnAFullDiskIsKeptAndTold();

private:
    // The two lines that an attempt to connect logs, in order; ok chooses the wording of the
    // second.
    static QStringList ConnectLines(bool ok);
    void VerifyNoLineHoldsPassword(const QString &password) const;

    // A distinctive sentence, so that finding it in a log line can only mean that the password was
    // written there.
    const QString FWrongPassword = QStringLiteral("un mot de passe ne se montre pas");
    TRemoteAccess FAccess;
    // These five are declared in the order in which they are built. Members are destroyed in
    // reverse, so the sessions go before the log and the context they were given. Keep this order
    // when adding one.
    std::unique_ptr<QTemporaryDir> FFolder;
    std::unique_ptr<TContext> FContext;
    std::unique_ptr<TRecordingView> FView;
    std::unique_ptr<TSyncLog> FLog;
    std::unique_ptr<TSessions> FSessions;
};

void TstSessionRemote::initTestCase()
{
    if (!TTestServers::Available())
        return;
    // Read once for the whole run. Tests change the copy held in FContext, so the access stays
    // right for the next init.
    FAccess = TTestServers::MySQL();
}

void TstSessionRemote::init()
{
    // Every test starts from newly created tables, so rows left by an earlier one cannot alter its
    // result.
    TPracticeFixture::CreateRemoteTables(FAccess);
    FFolder = std::make_unique<QTemporaryDir>();
    const QString folder = FFolder->path() + QLatin1Char('/');
    FContext = std::make_unique<TContext>(folder);
    FContext->Host = FAccess.Host;
    FContext->Port = FAccess.Port;
    FContext->DatabaseName = FAccess.Database;
    FContext->Login = FAccess.User;
    FContext->Password = FAccess.Password;
    FView = std::make_unique<TRecordingView>();
    FLog = std::make_unique<TSyncLog>(*FView);
    FSessions = std::make_unique<TSessions>(*FContext, *FLog, folder);
}

void TstSessionRemote::cleanup()
{
    // The reverse of init: the sessions may still log and use the context while they close.
    // Resetting a pointer already emptied by a test does nothing.
    FSessions.reset();
    FLog.reset();
    FView.reset();
    FContext.reset();
    FFolder.reset();
}

QStringList TstSessionRemote::ConnectLines(bool ok)
{
    return {QStringLiteral("Try to connect to database MySQL..."),
            ok ? QStringLiteral("doConnectToDatabaseDistante: OK")
               : QStringLiteral("doConnectToDatabaseDistante: error")};
}

// Called at the end of a test, when the log holds all that the test caused. It also checks that
// the view was shown no unexpected error.
void TstSessionRemote::VerifyNoLineHoldsPassword(const QString &password) const
{
    for (const QString &line : FView->Log)
        QVERIFY2(!line.contains(password), qPrintable(line));
    QVERIFY(FView->UnexpectedErrors.isEmpty());
}

void TstSessionRemote::sessionOpensWorksAndCloses()
{
    QVERIFY(FSessions->doConnectToDatabaseDistante());
    // The first session of the run tells whether it is encrypted.
    const QStringList opened = ConnectLines(true) << EncryptedSessionLine();
    QCOMPARE(FView->Log, opened);
    QVERIFY(FSessions->RemoteConnected());

    // Already connected: nothing is opened again and nothing is logged.
    QVERIFY(FSessions->EnsureDatabaseDistante());
    // The log is still the same: this routine is the quiet one, for callers that just need a
    // session. The direct call below adds its OK line each time.
    QCOMPARE(FView->Log, opened);
    // Asked directly, the routine only reports.
    QVERIFY(FSessions->doConnectToDatabaseDistante());
    QCOMPARE(FView->Log, QStringList(opened) << QStringLiteral("doConnectToDatabaseDistante: OK"));
    VerifyNoLineHoldsPassword(FAccess.Password);

    // A session opened with the configured access runs statements that take effect at once.
    TRemoteConnection connection;
    // An empty slot that OpenSession fills. Connection and query go together through OpenSession,
    // CreateQuery and CloseSession.
    std::unique_ptr<TRemoteQuery> query;
    QVERIFY(FSessions->OpenSession(connection, query));
    QVERIFY(connection.Connected());
    QCOMPARE(connection.ConnectTimeoutSeconds, 7);
    QVERIFY(query);
    query->SetSQL(QStringLiteral("insert into clients (id, nom) values (:id, :nom)"));
    query->SetParamInteger(QStringLiteral("id"), 1);
    query->SetParamText(QStringLiteral("nom"), QStringLiteral("Bérénice"));
    query->ExecSQL();

    // A fresh query replaces the one in the slot and is bound to the same connection.
    QVERIFY(FSessions->CreateQuery(connection, query));
    // An empty statement shows that the slot holds a new query, not the one that ran the insert.
    QVERIFY(query && query->SQL().isEmpty());
    query->SetSQL(QStringLiteral("update clients set ville=:ville where id=1"));
    query->SetParamText(QStringLiteral("ville"), QStringLiteral("Besançon"));
    query->ExecSQL();
    // The rows are read through FAccess and not through connection, so they are seen only if both
    // statements took effect without a separate commit.
    QCOMPARE(TPracticeFixture::QueryRemote(FAccess, QStringLiteral("select nom, ville from clients")),
             (QList<QStringList>{{QStringLiteral("Bérénice"), QStringLiteral("Besançon")}}));

    // Opened again over an open session, it closes that one first.
    const quint64 first = connection.SessionNumber();
    QVERIFY(FSessions->OpenSession(connection, query));
    // A changed number proves that a new session was opened and the old one not simply kept; the
    // delete then shows that the refilled query works on it.
    QVERIFY(connection.SessionNumber() != first);
    query->SetSQL(QStringLiteral("delete from clients"));
    query->ExecSQL();

    // Closing empties the query slot as well, so no query is left pointing at a closed session.
    FSessions->CloseSession(connection, query);
    QVERIFY(!connection.Connected());
    QVERIFY(!query);
}

void TstSessionRemote::failedConnectionLogsErrorAndRaisesNothing_data()
{
    QTest::addColumn<bool>("wrongPassword");
    QTest::addColumn<bool>("stopServer");

    QTest::newRow("wrong password") << true << false;
    QTest::newRow("stopped server") << false << true;
}

void TstSessionRemote::failedConnectionLogsErrorAndRaisesNothing()
{
    QFETCH(bool, wrongPassword);
    QFETCH(bool, stopServer);
    // The sessions already exist at this point, so the test also relies on them reading the
    // password from the context when they connect.
    if (wrongPassword)
        FContext->Password = FWrongPassword;
    // An optional, so that the server is stopped in one case only and the object then lasts to the
    // end of the test, through every attempt below.
    std::optional<TStoppedServer> stopped;
    if (stopServer)
        stopped.emplace(TStoppedServer::MySQL);

    QVERIFY(!FSessions->doConnectToDatabaseDistante());
    // The attempt, its outcome and its cause.
    QCOMPARE(FView->Log.mid(0, 2), ConnectLines(false));
    // Three lines for one failed attempt: the try, the error and the cause.
    QCOMPARE(FView->Log.size(), 3);
    QVERIFY2(FView->Log.at(2).startsWith(QStringLiteral("Connexion MySQL impossible : ")),
             qPrintable(FView->Log.at(2)));
    QVERIFY(!FSessions->RemoteConnected());
    // Once an operation: its next need tries nothing and tells nothing more.
    QVERIFY(!FSessions->EnsureDatabaseDistante());
    QCOMPARE(FView->Log.size(), 3);
    // This remembered state is what keeps the second need silent. It lasts for one operation, and
    // RunInSessions starts a new one.
    QVERIFY(FSessions->RemoteGone());
    // The next operation tries again.
    FSessions->RunInSessions(
        TSessions::TUse::RemoteOnly, [this] { QVERIFY(!FSessions->EnsureDatabaseDistante()); },
        [](const std::exception &) { QFAIL("no error escapes"); });
    // The new operation adds its own three lines to the first three; mid(3, 2) skips the old ones.
    QCOMPARE(FView->Log.size(), 6);
    QCOMPARE(FView->Log.mid(3, 2), ConnectLines(false));
    // In the wrong password case the context holds that wrong one, and it must not show either.
    VerifyNoLineHoldsPassword(FContext->Password);

    TRemoteConnection connection;
    std::unique_ptr<TRemoteQuery> query;
    // A failed opening leaves both slots unset, so the caller can test either of them.
    QVERIFY(!FSessions->OpenSession(connection, query));
    QVERIFY(!connection.Connected());
    QVERIFY(!query);
}

void TstSessionRemote::closingAfterServerWentAwayRaisesNothing()
{
    QVERIFY(FSessions->EnsureDatabaseDistante());
    TRemoteConnection connection;
    std::unique_ptr<TRemoteQuery> query;
    QVERIFY(FSessions->OpenSession(connection, query));
    query->SetSQL(QStringLiteral("delete from clients"));
    query->ExecSQL();

    TStoppedServer stopped(TStoppedServer::MySQL);
    // Proves that the session is really broken before it is closed; otherwise the checks that
    // follow would show an ordinary closing.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, query->ExecSQL());
    FSessions->CloseSession(connection, query);
    QVERIFY(!connection.Connected());
    QVERIFY(!query);
    // The sessions close their own remote session when they go.
    FSessions.reset();
    // The sessions were destroyed while the server was still down. The view outlives them, so
    // lines logged during that closing are checked too.
    VerifyNoLineHoldsPassword(FAccess.Password);
}

void TstSessionRemote::compressionAutoIsOffOnThisComputer_data()
{
    // The enum is carried as an int and cast back in the test, which avoids registering it as a
    // column type.
    QTest::addColumn<int>("compression");
    QTest::addColumn<bool>("compressed");
    // "on" and "off" fix the result whatever the host; "auto" alone depends on where the server
    // runs.
    QTest::newRow("auto") << int(TContext::TCompression::Auto) << false;
    QTest::newRow("on") << int(TContext::TCompression::On) << true;
    QTest::newRow("off") << int(TContext::TCompression::Off) << false;
}

// The test server is on this computer, where compression costs more processor time than it saves.
void TstSessionRemote::compressionAutoIsOffOnThisComputer()
{
    QFETCH(int, compression);
    QFETCH(bool, compressed);
    FContext->Compression = TContext::TCompression(compression);
    QVERIFY(FSessions->doConnectToDatabaseDistante());
    // Asks the open connection itself, not the setting, so it shows what the session really uses.
    QCOMPARE(FSessions->Connection().Compressed(), compressed);
}

// A disk that fills while the encrypted session's host is remembered: mysql_tls.ini keeps every byte it had,
// one line says why, and the session goes on.
void TstSessionRemote::hostsFileOnAFullDiskIsKeptAndTold()
{
    const QString file = FFolder->path() + QStringLiteral("/mysql_tls.ini");
    // 32 bytes of AB, written as pairs parted by colons: "AB:AB:...", 95 characters in all.
    const QByteArray fingerprint = QByteArray(32, char(0xAB)).toHex(':').toUpper();
    // An entry for another host, with CRLF line ends and a closing blank line, so that a partial
    // or reformatted rewrite would show in the byte comparison.
    const QByteArray before = "[Hosts]\r\nautre.cabinet.fr:3306=" + fingerprint + "\r\n\r\n";
    WriteBytes(file, before);
    {
        // The braces limit the simulated full disk to the connection, during which the file is
        // written. The checks after them run with normal disk behaviour.
        const TDiskFullSeam disk(12);
        QVERIFY(FSessions->doConnectToDatabaseDistante());
    }
    QCOMPARE(ReadBytes(file), before);
    QCOMPARE(FView->Log.filter(QStringLiteral("mysql_tls.ini")),
             QStringList({QStringLiteral("Impossible d'écrire le fichier %1 : No space left on device").arg(file)}));
    QVERIFY(FSessions->RemoteConnected());
}

QTEST_GUILESS_MAIN(TstSessionRemote)
#include "tst_sync_sessions.moc"
