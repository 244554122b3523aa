/*
 * Drives the button that empties the remote MySQL tables and checks what becomes of the rows, the
 * resume files and the log. Each test fills the five tables and their resume files, sets the
 * answer to the confirmation question, clicks, then reads what the view recorded and what is left.
 * On yes, the engine opens a session and, table by table, removes the resume file and then deletes
 * the rows; a failure ends the clearing there, but the session is still closed. A test returns
 * before it builds its fixture when the test servers are not available.
 */
#include "fixtures/u_engine_fixture.h"
#include "fixtures/u_engine_probe.h"
#include "fixtures/u_test_helpers.h"
#include "fixtures/u_test_servers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// Also the order in which the engine must clear the tables: expected logs are built from it, and
// the failure test counts on poids being the third.
const QStringList ListOrder = {"clients", "animaux", "poids", "relances", "events"};

// Every remote table holds a row and every table has a resume file.
void Fill(TEngineFixture &fixture)
{
    for (const QString &table : ListOrder) {
        TPracticeFixture::ExecuteRemote(fixture.RemoteAccess, "insert into " + table + " (id) values (1)");
        // The file marks ID 1 as already sent, to match the row just inserted.
        WriteBytes(fixture.ResumeFile(table), "1\r\n");
    }
}

} // namespace

class TstClearRemote : public QObject
{
    Q_OBJECT

private slots:
    void clearsEveryTableAfterYes()
    {
        if (!TTestServers::Available())
            return;
        TEngineFixture fixture;
        // A table left out of the synchronisation must be cleared all the same.
        fixture.SetConfig("Table_poids", "CanSynchro", "0");
        Fill(fixture);
        fixture.View.ConfirmationAnswer = true;
        fixture.Engine->btnClearDatabaseClick();

        QCOMPARE(fixture.View.Questions, QList<TSyncQuestion>({TSyncQuestion::ClearRemoteTables}));
        QStringList expected = {QString(42, '='), "Ordre : vider la base MySQL", "Try to connect to database MySQL...",
                                "doConnectToDatabaseDistante: OK", EncryptedSessionLine()};
        for (const QString &table : ListOrder)
            expected.append("delete from " + table + ": Ok");
        expected.append({"doDiconnectToDatabaseDistante: OK", "FIN : vider la base MySQL"});
        QCOMPARE(fixture.View.Log, expected);
        // The resume file must go with the rows: one left behind would make the next upload skip
        // rows that the server no longer has.
        for (const QString &table : ListOrder) {
            QCOMPARE(fixture.RemoteCount(table), 0);
            QVERIFY(!QFile::exists(fixture.ResumeFile(table)));
        }
        QCOMPARE(fixture.View.States,
                 QList<TSyncState>({TSyncState::Idle, TSyncState::Idle, TSyncState::Clearing, TSyncState::Idle}));
    }

    void noTouchesNothing()
    {
        if (!TTestServers::Available())
            return;
        TEngineFixture fixture;
        Fill(fixture);
        fixture.View.ConfirmationAnswer = false;
        fixture.Engine->btnClearDatabaseClick();
        // After a no, not even the separator and the order line are logged.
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
        if (!TTestServers::Available())
            return;
        QFETCH(bool, resumeFileStays);
        TEngineFixture fixture;
        Fill(fixture);
        const QString poidsResume = fixture.ResumeFile("poids");
        if (resumeFileStays) {
            // A folder in its place: it cannot be removed as a file, whoever runs the test.
            QVERIFY(QFile::remove(poidsResume));
            QVERIFY(QDir().mkdir(poidsResume));
        } else {
            TPracticeFixture::ExecuteRemote(fixture.RemoteAccess, "drop table poids");
        }
        fixture.View.ConfirmationAnswer = true;
        fixture.Engine->btnClearDatabaseClick();

        const QStringList &log = fixture.View.Log;
        // The log is read around this line: clients just before, then the error line at + 1, its
        // message at + 2, and from at + 3 the two closing lines with nothing else among them.
        const qsizetype at = log.indexOf("delete from animaux: Ok");
        QCOMPARE(log.at(at - 1), QStringLiteral("delete from clients: Ok"));
        QCOMPARE(log.at(at + 1), QStringLiteral("error doClearTableBaseMySQL"));
        const QString message = log.at(at + 2);
        QVERIFY2(message.startsWith("exception: ") && message.contains("poids"), qPrintable(message));
        if (resumeFileStays)
            QVERIFY2(message.contains("Impossible de supprimer le fichier " + poidsResume), qPrintable(message));
        QCOMPARE(log.mid(at + 3), QStringList({"doDiconnectToDatabaseDistante: OK", "FIN : vider la base MySQL"}));
        for (const QString table : {"clients", "animaux"}) {
            QCOMPARE(fixture.RemoteCount(table), 0);
            QVERIFY(!QFile::exists(fixture.ResumeFile(table)));
        }
        // The resume file goes before the delete: a delete that fails only costs rows sent again.
        QCOMPARE(QFileInfo::exists(poidsResume), resumeFileStays);
        // The delete was never reached, so the row is still there. In the other case the table
        // itself is gone and there is no count to read.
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
        if (!TTestServers::Available())
            return;
        TEngineFixture fixture;
        Fill(fixture);
        // The trigger runs once for each deleted row: Fill puts one row in animaux, so its delete
        // takes 2 seconds against a limit of 1. On an empty table it would not fire and the test
        // would prove nothing.
        TPracticeFixture::ExecuteRemote(fixture.RemoteAccess,
                                        "create trigger animaux_slow before delete on animaux for each row "
                                        "set @slept = sleep(2)");
        // Set before the click, since the click is what opens the session.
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

    void sessionThatCannotOpenTouchesNothing()
    {
        if (!TTestServers::Available())
            return;
        TEngineFixture fixture;
        Fill(fixture);
        fixture.SetConfig("MySQL_Database", "Password", "wrong");
        // The answer is yes so that the run gets as far as the connection, the step that must
        // fail.
        fixture.View.ConfirmationAnswer = true;
        fixture.Engine->btnClearDatabaseClick();
        // No delete line, and no disconnection line either, since no session was opened; the
        // closing line still comes.
        QCOMPARE(fixture.View.Log,
                 QStringList({QString(42, '='), "Ordre : vider la base MySQL", "Try to connect to database MySQL...",
                              "doConnectToDatabaseDistante: error", "FIN : vider la base MySQL"}));
        // Resume files removed without their rows would make the next upload send everything
        // again.
        for (const QString &table : ListOrder)
            QVERIFY(QFile::exists(fixture.ResumeFile(table)));
    }
};

QTEST_GUILESS_MAIN(TstClearRemote)
#include "tst_clear_remote.moc"
