/*
 * Opens and closes the local Firebird database through TSessions and compares the lines this logs,
 * for a database opened by its path and for one reached through a server. Each test builds its own
 * TEngine, which takes its settings as arguments and gathers the log in a recording view, so that
 * no test sees the lines of another. The temporary folder is shared: initTestCase has to put
 * practice.fdb and the mappings there before a test opens them. Failed connections go through
 * ExpectCause, which wants the failure's line followed at once by the exception that explains it.
 * Databases made on a server carry the process id in their name and are removed by a scope guard.
 */
#include "core/u_objet_TContext.h"
#include "core/u_objet_THistory.h"
#include "fixtures/u_practice_fixture.h"
#include "fixtures/u_recording_view.h"
#include "fixtures/u_test_helpers.h"
#include "fixtures/u_test_servers.h"
#include "sync/u_sync_cycle.h"
#include "sync/u_sync_log.h"
#include "sync/u_sync_progress.h"
#include "sync/u_sync_sessions.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

const QString ConnectOk = QStringLiteral("doConnectDatabaseLocale: OK");
const QString ConnectError = QStringLiteral("doConnectDatabaseLocale: error");
const QString DisconnectOk = QStringLiteral("doDisconnectDatabaseLocale: OK");

// The sessions of the operations, with settings that point at a local database, a view that records the
// log, and a cycle whose stop is asked (a change scan then stops with "Break" once its select ran).
struct TEngine
{
    // The body fills Context after Sessions and Cycle have been built on it, so the tests count on
    // the settings being read when a connection is made, not when the sessions are constructed.
    TEngine(const QString &folder, bool isLocal, const QString &ip, const QString &path, const QString &user,
            const QString &password)
        : Context(folder), History(folder), Log(View), Progress(View),
          Sessions(Context, Log, folder), Operation{Context, folder, Log, Progress, [] { return true; }},
          Cycle(Sessions, Operation, History)
    {
        Context.CliniNovaDatabaseIsLocal = isLocal;
        Context.CliniNovaDatabaseIP = ip;
        Context.CliniNovaDatabasePathFileName = path;
        Context.CliniNovaDatabaseUser = user;
        Context.CliniNovaDatabasePassword = password;
    }

    bool LogHolds(const QString &text) const
    {
        return std::any_of(View.Log.begin(), View.Log.end(), [&](const QString &line) { return line.contains(text); });
    }

    // The order of these members is the order of their construction, whatever the initialiser list
    // says: View comes before Log and Progress, Context and Log before Sessions, and Cycle last
    // since it takes Sessions, Operation and History.
    TContext Context;
    THistory History;
    TRecordingView View;
    TSyncLog Log;
    TSyncProgressReport Progress;
    TSessions Sessions;
    TOperationContext Operation;
    TCycle Cycle;
};

} // namespace

class TstSessionLocal : public QObject
{
    Q_OBJECT

private:
    // The log is the failure's line, then its cause.
    static void ExpectCause(const TEngine &engine, const QString &cause)
    {
        // The size is checked first, since at(size - 2) needs two lines. With four lines, say an
        // earlier OK and disconnection, index 2 must be the error and index 3 its cause. A check
        // that fails here returns from this helper only: the calling test goes on with its next
        // line.
        const QStringList &log = engine.View.Log;
        QVERIFY2(log.size() >= 2, qPrintable(log.join('\n')));
        QCOMPARE(log.at(log.size() - 2), ConnectError);
        QVERIFY2(log.last().startsWith(QStringLiteral("exception: ")) && log.last().contains(cause),
                 qPrintable(log.last()));
    }

    // Deleted with its content when the test object goes. FAppFolder is the same folder with a
    // slash at its end, and FPath the practice database in it.
    QTemporaryDir FFolder;
    QString FAppFolder;
    QString FPath;
    const QString FPassword = QStringLiteral("Mot-de-passe-local-9");

private slots:
    void initTestCase()
    {
        if (!TTestServers::Available())
            return;
        QVERIFY(FFolder.isValid());
        FAppFolder = FFolder.path() + QLatin1Char('/');
        FPath = FFolder.filePath(QStringLiteral("practice.fdb"));
        TPracticeFixture::CreateLocalDatabase(FPath);
        TPracticeFixture::WriteMappings(FAppFolder);
    }

    void connectAndDisconnectByPath()
    {
        // The address belongs to a range reserved for documentation, so the connection can succeed
        // only if the local flag makes the path count and the address be ignored.
        TEngine engine(FAppFolder, true, QStringLiteral("192.0.2.1"), FPath, QStringLiteral("SYSDBA"), FPassword);
        TSessions &sync = engine.Sessions;
        QVERIFY(sync.doConnectDatabaseLocale());
        QCOMPARE(engine.View.Log, QStringList({ConnectOk}));

        // connecting again starts from a clean disconnection
        QVERIFY(sync.doConnectDatabaseLocale());
        QCOMPARE(engine.View.Log, QStringList({ConnectOk, DisconnectOk, ConnectOk}));

        QVERIFY(sync.doDisconnectDatabaseLocale());
        QCOMPARE(engine.View.Log.last(), DisconnectOk);
        engine.View.Log.clear();
        // Disconnecting when nothing is connected succeeds and logs nothing, which is why the log
        // is cleared just before: one more line would show.
        QVERIFY(sync.doDisconnectDatabaseLocale());
        QVERIFY(engine.View.Log.isEmpty());
        QVERIFY(!engine.LogHolds(FPassword));
    }

    // The change scan reads through the transaction that the connection started.
    void connectionLeavesTheTransactionReadyToRead()
    {
        TEngine engine(FAppFolder, true, QString(), FPath, QStringLiteral("SYSDBA"), FPassword);
        // Load can replace what the constructor put in Context, so the local flag and the path are
        // set again after it and before the connection.
        engine.Context.Load();
        engine.Context.CliniNovaDatabaseIsLocal = true;
        engine.Context.CliniNovaDatabasePathFileName = FPath;
        QVERIFY(engine.Sessions.doConnectDatabaseLocale());
        // an empty window: no remote session is needed, but the select runs (a scan without a running
        // synchronisation then stops with "Break")
        QVERIFY(engine.Cycle.doSelectRecordChangedOnDatabaseLocale(
            engine.Context.TableClients, TPracticeFixedRows::DtEditBigQuantite, TPracticeFixedRows::DtEditBigQuantite));
        // Only the first line is compared, since the scan adds its own lines after it.
        QCOMPARE(engine.View.Log.first(), ConnectOk);
        QVERIFY2(!engine.LogHolds(QStringLiteral("exception")), qPrintable(engine.View.Log.join('\n')));
        QVERIFY(engine.Sessions.doDisconnectDatabaseLocale());
    }

    // After the line of the failure, Firebird's own words say why, and nothing is left connected.
    void failedConnectLogsItsCause_data()
    {
        QTest::addColumn<bool>("isLocal");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("cause");
        QTest::newRow("missing file") << true << QString() << "absent.fdb"
                                      << "I/O error during \"open\" operation for file";
        QTest::newRow("not a database") << true << QString() << "garbage.fdb"
                                        << "is not a valid database";
        // Firebird's host/port form, here port 1 of this computer. The file named does exist, so
        // that the network is the only thing that can fail.
        QTest::newRow("no server at the address") << false << "127.0.0.1/1"
                                                  << "practice.fdb"
                                                  << "Unable to complete network request to host";
    }

    void failedConnectLogsItsCause()
    {
        QFETCH(bool, isLocal);
        QFETCH(QString, ip);
        QFETCH(QString, file);
        QFETCH(QString, cause);
        // Written for each row, though only "not a database" opens it: the file exists and can be
        // read, so the refusal comes from its content.
        WriteBytes(FFolder.filePath(QStringLiteral("garbage.fdb")), QByteArray(20000, 'x'));

        TEngine engine(FAppFolder, isLocal, ip, FFolder.filePath(file), QStringLiteral("SYSDBA"), FPassword);
        QVERIFY(!engine.Sessions.doConnectDatabaseLocale());
        ExpectCause(engine, cause);
        // nothing is left connected
        QVERIFY(engine.Sessions.doDisconnectDatabaseLocale());
        // Still the failure's line and its cause: the disconnection had nothing to close and added
        // no line.
        QCOMPARE(engine.View.Log.size(), 2);
    }

    void commitTransactionNeverRaises()
    {
        TEngine engine(FAppFolder, true, QString(), FPath, QStringLiteral("SYSDBA"), FPassword);
        TLocalDatabase database;
        database.DatabaseName = FPath;
        database.UserName = QStringLiteral("SYSDBA");
        TLocalTransaction &transaction = database.DefaultTransaction();
        // The database is not connected yet and no transaction runs: the answer is false, not an
        // exception.
        QVERIFY(!TSessions::CommitTransaction(transaction));
        database.Connect();
        transaction.StartTransaction();
        TLocalQuery query(database, transaction);
        query.SetSQL(QStringLiteral("select ID from clients order by ID"));
        query.Open();
        QVERIFY(TSessions::CommitTransaction(transaction));
        // retained: the transaction and its open result go on
        QVERIFY(transaction.Active());
        QVERIFY(query.Active());
        query.Next();
        // Open stands on the first row and Next moves to the second, whose ID is 2. A commit that
        // closed the cursor would leave no row to move to.
        QCOMPARE(query.FieldByName(QStringLiteral("ID")).AsInteger(), 2);
        QVERIFY(engine.View.Log.isEmpty());
    }

    // A server that is stopped, a login it refuses, a file it does not have: each its own cause.
    void connectByAddressThroughTheServer()
    {
        const TLocalAccess database = TTestServers::FirebirdDatabase(
            QStringLiteral("session_local_%1.fdb").arg(QCoreApplication::applicationPid()));
        TPracticeFixture::CreateLocalDatabase(database);
        // Runs at each way out, a failed QVERIFY included. As it is declared before the engine,
        // the engine is destroyed first and the database removed after it.
        const auto cleanup = qScopeGuard([&] { TTestServers::RemoveLocalDatabase(database); });
        const QString password = TTestServers::FirebirdPassword();
        TEngine engine(FAppFolder, false, database.Address, database.Path, database.User, password);
        TSessions &sync = engine.Sessions;

        QVERIFY(sync.doConnectDatabaseLocale());
        QVERIFY(sync.doDisconnectDatabaseLocale());
        QCOMPARE(engine.View.Log, QStringList({ConnectOk, DisconnectOk}));

        // The session was closed above, so what fails is a new connection and not a call on an
        // open one.
        TStoppedServer stopped(TStoppedServer::Firebird);
        QVERIFY(!sync.doConnectDatabaseLocale());
        ExpectCause(engine, QStringLiteral("Unable to complete network request to host"));

        stopped.Restart();
        engine.View.Log.clear();
        QVERIFY(sync.doConnectDatabaseLocale());
        QCOMPARE(engine.View.Log, QStringList({ConnectOk}));
        QVERIFY(sync.doDisconnectDatabaseLocale());
        QVERIFY(!engine.LogHolds(password));
    }

    void failedServerConnectLogsItsCause_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("cause");
        // Must be built as in the test function below, which creates the database under this name:
        // otherwise "wrong password" would name a file that does not exist.
        const QString practice = QStringLiteral("practice_%1.fdb").arg(QCoreApplication::applicationPid());
        QTest::newRow("wrong password") << practice << "Faux-"
                                        << "Your user name and password are not defined";
        QTest::newRow("missing file") << "no_such_base.fdb" << QString()
                                      << "I/O error during \"open\" operation for file";
    }

    void failedServerConnectLogsItsCause()
    {
        QFETCH(QString, file);
        QFETCH(QString, password);
        QFETCH(QString, cause);
        const TLocalAccess practice =
            TTestServers::FirebirdDatabase(QStringLiteral("practice_%1.fdb").arg(QCoreApplication::applicationPid()));
        TPracticeFixture::CreateLocalDatabase(practice);
        const auto cleanup = qScopeGuard([&] { TTestServers::RemoveLocalDatabase(practice); });
        // The column is a prefix to the real password. "Faux-" makes it wrong, while the empty
        // prefix of "missing file" leaves it right, so that the login passes and the file is what
        // fails.
        const QString given = password + TTestServers::FirebirdPassword();
        TEngine engine(FAppFolder, false, TTestServers::FirebirdAddress(),
                       TTestServers::FirebirdDataFolder() + QLatin1Char('/') + file, TTestServers::FirebirdUser(),
                       given);
        QVERIFY(!engine.Sessions.doConnectDatabaseLocale());
        ExpectCause(engine, cause);
        QVERIFY(!engine.LogHolds(given));
    }

    // A database of Firebird 4 opened by its path, through this computer's Firebird 3 engine.
    void databaseOfANewerFirebirdLogsItsCause()
    {
        if (TTestServers::FirebirdVersion() < 4)
            QSKIP("the Firebird 3 server makes databases that Firebird 3 opens");
        const TLocalAccess database =
            TTestServers::FirebirdDatabase(QStringLiteral("newer_%1.fdb").arg(QCoreApplication::applicationPid()));
        TPracticeFixture::CreateLocalDatabase(database);
        const auto cleanup = qScopeGuard([&] { TTestServers::RemoveLocalDatabase(database); });
        // The server made the file, but the local flag has it opened by its path, without that
        // server: the engine of this computer meets a structure newer than its own.
        TEngine engine(FAppFolder, true, QString(), database.Path, QStringLiteral("SYSDBA"), FPassword);
        QVERIFY(!engine.Sessions.doConnectDatabaseLocale());
        ExpectCause(engine, QStringLiteral("unsupported on-disk structure"));
    }
};

// No test needs a window, so a core application is enough. The .moc is included because the class
// with Q_OBJECT is declared in this source.
QTEST_GUILESS_MAIN(TstSessionLocal)
#include "tst_sync_sessions_local.moc"
