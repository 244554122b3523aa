#include "db/u_db_remote.h"
#include "fixtures/u_own_server.h"
#include "fixtures/u_practice_fixture.h"
#include "fixtures/u_test_servers.h"
#include "support/u_exceptions.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTest>
#include <memory>

namespace {

constexpr int TimeoutSeconds = 2;
// Well past the time-out, well short of the server's resumption, so that waiting for ever shows.
constexpr int MarginSeconds = 8;
constexpr int ResumeAfterSeconds = 40;

} // namespace

// A MySQL server that stops answering in the middle of an encrypted statement, as a host that vanished:
// the statement fails within the connection's time-out, whether the client was still sending it or
// waiting for its answer. The server is one of the test's own, since its process is stopped.
class TstRemoteWaits : public QObject
{
    Q_OBJECT

    std::unique_ptr<TOwnServer> FServer;

    void Connect(TRemoteConnection &connection) const
    {
        connection.ReadWriteTimeoutSeconds = TimeoutSeconds;
        connection.SslMode = TSslMode::Required;
        // Repeated bytes would shrink below what the system's buffers hold.
        connection.Compression = false;
        TTestServers::Connect(connection, FServer->Access());
    }

private slots:
    void initTestCase()
    {
        if (!TTestServers::Available())
            return;
        FServer = std::make_unique<TOwnServer>(TOwnServer::MySQL);
        // A statement larger than the system's buffers is taken whole, so that only the stop cuts it.
        TPracticeFixture::ExecuteRemote(FServer->Access(),
                                        QStringLiteral("set global max_allowed_packet = 1073741824"));
    }

    void cleanupTestCase() { FServer.reset(); }

    void stoppedServerFailsTheStatementWithinTheTimeout_data()
    {
        QTest::addColumn<int>("textBytes");
        // Through TLS the client library asks for no time-out on its writes, nor on its reads.
        QTest::newRow("still sending it") << 64 * 1024 * 1024;
        QTest::newRow("waiting for its answer") << 10;
    }

    void stoppedServerFailsTheStatementWithinTheTimeout()
    {
        QFETCH(int, textBytes);
        TRemoteConnection connection;
        Connect(connection);
        QVERIFY(!connection.TlsVersion().isEmpty());
        // The server's sleep keeps the answer back until the process is stopped.
        TRemoteStatement query(connection, QStringLiteral("select length(?), sleep(1)"));
        const std::vector<TRemoteValue> values{QByteArray(textBytes, 'x')};
        query.StartExecSQL(values);
        FServer->Pause(ResumeAfterSeconds);

        QElapsedTimer elapsed;
        elapsed.start();
        try {
            query.FinishExecSQL();
            QFAIL("the statement ended on a stopped server");
        } catch (const ERemoteTimeout &error) {
            QVERIFY2(IsLostConnection(error), qPrintable(error.Message()));
        }
        QVERIFY2(elapsed.elapsed() < (TimeoutSeconds + MarginSeconds) * 1000,
                 qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY(elapsed.elapsed() >= (TimeoutSeconds - 1) * 1000);

        // The session is lost; the next one works once the server is back.
        FServer->Resume();
        connection.Disconnect();
        Connect(connection);
        query.ExecSQL({QByteArray("abc")});
    }

    // A server that never answers the connection (a listener that says nothing, a server whose process is
    // stopped): Connect fails within the connection's time-out, and the caller's WhileConnecting runs all
    // the while, so that the window goes on answering.
    void connectingToASilentServerEndsWithinTheTimeout_data()
    {
        QTest::addColumn<bool>("stoppedServer"); // else a listener of the test's own
        QTest::addColumn<int>("mode");
        QTest::newRow("listener, TLS asked") << false << int(TSslMode::Preferred);
        QTest::newRow("listener, plain") << false << int(TSslMode::Disabled);
        QTest::newRow("stopped server, TLS asked") << true << int(TSslMode::Required);
    }

    void connectingToASilentServerEndsWithinTheTimeout()
    {
        QFETCH(bool, stoppedServer);
        QFETCH(int, mode);
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        TRemoteAccess access = FServer->Access();
        if (!stoppedServer) {
            access.Host = QStringLiteral("127.0.0.1");
            access.Port = silent.serverPort();
        }
        TRemoteConnection connection;
        connection.ConnectTimeoutSeconds = TimeoutSeconds;
        connection.SslMode = TSslMode(mode);
        int passes = 0;
        connection.WhileConnecting = [&passes] { ++passes; };
        if (stoppedServer)
            FServer->Pause(ResumeAfterSeconds);
        QElapsedTimer elapsed;
        elapsed.start();
        try {
            TTestServers::Connect(connection, access);
            QFAIL("connected to a server that says nothing");
        } catch (const ERemoteTimeout &error) {
            QVERIFY2(error.Message().startsWith(QStringLiteral("Le serveur MySQL n'a pas répondu en 2 s")),
                     qPrintable(error.Message()));
        }
        FServer->Resume();
        QVERIFY2(elapsed.elapsed() < (TimeoutSeconds + MarginSeconds) * 1000,
                 qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY(elapsed.elapsed() >= (TimeoutSeconds - 1) * 1000);
        // About every ten milliseconds.
        QVERIFY2(passes >= 50, qPrintable(QString::number(passes)));
        QVERIFY(!connection.Connected());
    }
};

QTEST_GUILESS_MAIN(TstRemoteWaits)
#include "tst_db_remote_exchange.moc"
