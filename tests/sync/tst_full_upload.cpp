/*
 * Drives the button that uploads the whole local Firebird base to MySQL and checks the log, the
 * remote rows and the resume files. For each table the engine logs a header and goes through the
 * rows in ID order: an ID found in the resume file is skipped, the others are sent and, once the
 * server has taken them, appended to it. The MySQL session opens at the first row to send and is
 * closed at the end. Several tests step into a run through the view's OnLog hook, and a second run
 * on the same fixture shows what the resume files carry over.
 */
#include "fixtures/u_engine_fixture.h"
#include "fixtures/u_engine_probe.h"
#include "fixtures/u_test_helpers.h"
#include "fixtures/u_test_servers.h"
#include "support/u_clock.h"

#include <QFile>
#include <QTest>
#include <QTimer>
#include <optional>

namespace {

// Opening line of a run, after the separator. A run that ends in an unexpected error has this line
// but not the closing one.
const QString Order = QStringLiteral("Ordre : Remonter toute la base CliniNova vers Internet");
const QString End = QStringLiteral("FIN : Remonter toute la base CliniNova vers Internet");
// The order in which a run goes through the tables; clients comes first, so mid(1) gives the
// tables after it.
const QStringList ListOrder = {"clients", "animaux", "poids", "relances", "events"};

// Logged before the rows of the table are handled, so hooks use it as the moment to act on that
// table.
QString Header(const QString &table)
{
    return "doSynchro table \"" + table + "\" -----------------------------------";
}

// The line of a row that is skipped because its ID stands in the resume file.
QString Done(const QString &table, int id)
{
    return "upload table\"" + table + "\", ID=" + QString::number(id) + ": déjà fait";
}

QList<int> RemoteIds(const TEngineFixture &fixture, const QString &table)
{
    QList<int> ids;
    // Read from the server itself, so it shows what arrived whatever the log says; the sort lets
    // the list be compared directly.
    for (const QStringList &row : fixture.Remote("select id from " + table + " order by id"))
        ids.append(row.value(0).toInt());
    return ids;
}

// A resumed upload appends to the file: compared as a set.
QList<int> ResumeIds(const TEngineFixture &fixture, const QString &table)
{
    QList<int> ids = fixture.ResumeIds(table);
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

class TstFullUpload : public QObject
{
    Q_OBJECT

private slots:
    void sendsEveryRowInIdOrderThenOnlySkips()
    {
        if (!TTestServers::Available())
            return;
        TEngineFixture fixture;
        // Row 5 of events holds a quantity that makes its upload fail; with 7 instead, every row
        // of this test can be sent.
        fixture.ExecuteLocal("update events set QUANTITE = 7 where ID = 5");
        fixture.Engine->btnUploadAllClick();

        QStringList expected = {QString(42, '='), Order, "doConnectDatabaseLocale: OK"};
        for (const QString &table : ListOrder) {
            expected.append(Header(table));
            // The session opens only when a first row has to be sent, so its lines come after the
            // header of clients and not before it.
            if (table == "clients")
                expected.append(
                    {"Try to connect to database MySQL...", "doConnectToDatabaseDistante: OK", EncryptedSessionLine()});
            for (int id = 1; id <= (table == "events" ? 5 : 4); ++id)
                expected.append("synchro " + table + " ID=" + QString::number(id));
        }
        expected.append({"doDiconnectToDatabaseDistante: OK", "doDisconnectDatabaseLocale: OK", End});
        QCOMPARE(fixture.View.Log, expected);
        QCOMPARE(ReadBytes(fixture.ResumeFile("clients")), QByteArray("1\r\n2\r\n3\r\n4\r\n"));
        QCOMPARE(fixture.View.States, QList<TSyncState>({TSyncState::Idle, TSyncState::FullUpload, TSyncState::Idle}));
        QCOMPARE(fixture.Engine->State(), TSyncState::Idle);
        // Progress counts every row against the rows counted before the run; both runs count them all.
        const auto checkProgressAndEnd = [&fixture] {
            const TSyncProgress &last = fixture.View.LastProgress;
            QCOMPARE(int(last.Operation), int(TSyncOperation::Upload));
            // Four tables of 4 rows and events with 5: 4 x 4 + 5 = 21.
            QCOMPARE(last.Total, 21);
            QCOMPARE(last.Rows, 21);
            QCOMPARE(last.Table, QStringLiteral("events"));
            QCOMPARE(last.TableRows, 5);
            QCOMPARE(last.TableTotal, 5);
            QCOMPARE(int(fixture.View.Ends.last().Operation), int(TSyncOperation::Upload));
            QCOMPARE(int(fixture.View.Ends.last().Outcome), int(TSyncOutcome::Completed));
        };
        checkProgressAndEnd();

        fixture.View.Log.clear();
        fixture.Engine->btnUploadAllClick();
        // Nothing is left to send, so the second run has no MySQL line, neither at its start nor
        // at its end.
        expected = QStringList{QString(42, '='), Order, "doConnectDatabaseLocale: OK"};
        for (const QString &table : ListOrder) {
            expected.append(Header(table));
            for (int id = 1; id <= (table == "events" ? 5 : 4); ++id)
                expected.append(Done(table, id));
        }
        expected.append({"doDisconnectDatabaseLocale: OK", End});
        QCOMPARE(fixture.View.Log, expected);
        // Skipped rows count as progress too: 21 of 21 again, although none was sent.
        checkProgressAndEnd();
        QCOMPARE(fixture.View.Ends.size(), 2);
    }

    // Interrupted while clients are sent: the rows tried until the click was seen and the one after it
    // are written and recorded, then "Break", each later table with its header and "Break", and the end
    // lines, nothing else; the next run resumes.
    void interruptedThenResumed()
    {
        if (!TTestServers::Available())
            return;
        TEngineFixture fixture(5, TPracticeRows{3});
        fixture.ExecuteLocal("update events set QUANTITE = 7 where ID = 5");
        // The row loop passes the event loop after each row tried and after moving on: the click posted
        // at the third pass (row 2 tried) is handled at the fourth; row 3 is tried, then the run stops.
        int passes = -1;
        bool secondClickPosted = false;
        fixture.View.OnLog = [&](const QString &line) {
            if (line == Header("clients"))
                passes = 0;
            // A click while the interrupted run unwinds must not start another one inside it.
            if (line == "Break" && !secondClickPosted) {
                // Five Break lines come, one for each table; the flag keeps the click to the
                // first.
                secondClickPosted = true;
                QTimer::singleShot(0, fixture.Engine.get(), [&] { fixture.Engine->btnUploadAllClick(); });
            }
        };
        // The tick is read at each pass, so counting its readings counts the passes: 1 after row
        // 1, 2 after moving on, 3 after row 2. The zero timer only posts the click, which a later
        // pass then handles; called directly, it would run from inside the reading of the tick.
        const TTickCountOverride ticks([&] {
            if (passes >= 0 && ++passes == 3)
                QTimer::singleShot(0, fixture.Engine.get(), [&] { fixture.Engine->btnUploadAllClick(); });
            return quint32(0);
        });
        // This call returns only when the run is over. A click handled meanwhile asks for the
        // interruption instead of starting a run.
        fixture.Engine->btnUploadAllClick();

        QStringList expected = {QString(42, '='),
                                Order,
                                "doConnectDatabaseLocale: OK",
                                Header("clients"),
                                "Try to connect to database MySQL...",
                                "doConnectToDatabaseDistante: OK",
                                EncryptedSessionLine(),
                                "synchro clients ID=1",
                                "synchro clients ID=2",
                                "synchro clients ID=3",
                                "Break"};
        for (const QString &table : ListOrder.mid(1))
            expected << Header(table) << "Break";
        expected << "doDiconnectToDatabaseDistante: OK"
                 << "doDisconnectDatabaseLocale: OK" << End;
        QCOMPARE(fixture.View.Log, expected);
        QCOMPARE(RemoteIds(fixture, "clients"), QList<int>({1, 2, 3}));
        QCOMPARE(ReadBytes(fixture.ResumeFile("clients")), QByteArray("1\r\n2\r\n3\r\n"));
        // A table that got only its header and Break has no remote row and no resume file, not
        // even an empty one.
        for (const QString &table : ListOrder.mid(1)) {
            QVERIFY(RemoteIds(fixture, table).isEmpty());
            QVERIFY(!QFile::exists(fixture.ResumeFile(table)));
        }
        // The second click, inside the unwinding, changed nothing.
        QCOMPARE(fixture.View.States, QList<TSyncState>({TSyncState::Idle, TSyncState::FullUpload,
                                                         TSyncState::InterruptionRequested, TSyncState::Idle}));
        QCOMPARE(fixture.View.Ends.size(), 1);
        QCOMPARE(int(fixture.View.Ends.first().Outcome), int(TSyncOutcome::Interrupted));

        // The hook must go before the next run: at the header of clients it would set passes to 0
        // again, and the third pass would interrupt this run too.
        fixture.View.OnLog = nullptr;
        fixture.View.Log.clear();
        fixture.Engine->btnUploadAllClick();
        QCOMPARE(Matching(fixture.View.Log, "upload table\"clients\""),
                 QStringList({Done("clients", 1), Done("clients", 2), Done("clients", 3)}));
        QVERIFY(Matching(fixture.View.Log, "error").isEmpty());
        for (const QString &table : ListOrder) {
            const QList<int> local = fixture.LocalIds(table);
            QCOMPARE(RemoteIds(fixture, table), local);
            // Lists are compared, not sets: an ID recorded twice over the two runs would show
            // here.
            QCOMPARE(ResumeIds(fixture, table), local);
        }
    }

    void tablesAtTheEdges()
    {
        if (!TTestServers::Available())
            return;
        TEngineFixture fixture;
        fixture.ExecuteLocal("delete from poids");
        fixture.SetConfig("Table_relances", "CanSynchro", "0");
        WriteBytes(fixture.ResumeFile("relances"), "untouched");
        // 1 and 3 count as done; abc and the empty line name no row, and must neither stop the
        // reading nor be removed.
        WriteBytes(fixture.ResumeFile("clients"), "1\r\nabc\r\n\r\n3\r\n");
        // Deleted locally once the run has started: skipped without a line and not recorded.
        fixture.View.OnLog = [&](const QString &line) {
            if (line == Header("animaux"))
                fixture.ExecuteLocal("delete from animaux where ID = 2");
        };
        fixture.Engine->btnUploadAllClick();
        const QStringList &log = fixture.View.Log;

        // Rows already sent and rows sent now keep their order in the log, the session's lines included.
        const qsizetype clients = log.indexOf(Header("clients"));
        // The session opens at row 2, the first one missing from the file, and not at the top of
        // the table. Row 3 is skipped in its place between the two rows sent.
        QCOMPARE(log.mid(clients, 9),
                 QStringList({Header("clients"), Done("clients", 1), "Try to connect to database MySQL...",
                              "doConnectToDatabaseDistante: OK", EncryptedSessionLine(), "synchro clients ID=2",
                              Done("clients", 3), "synchro clients ID=4", Header("animaux")}));
        // New IDs go to the end in the order they were sent, 2 then 4, after the 3 that was there;
        // the old lines stay byte for byte.
        QCOMPARE(ReadBytes(fixture.ResumeFile("clients")), QByteArray("1\r\nabc\r\n\r\n3\r\n2\r\n4\r\n"));

        QCOMPARE(Matching(log, "synchro animaux"),
                 QStringList({"synchro animaux ID=1", "synchro animaux ID=3", "synchro animaux ID=4"}));
        QCOMPARE(ResumeIds(fixture, "animaux"), QList<int>({1, 3, 4}));

        // poids is empty, so its header stands alone. The next header is that of events, because
        // relances, switched off, does not get one.
        QCOMPARE(log.at(log.indexOf(Header("poids")) + 1), Header("events"));
        QVERIFY(!QFile::exists(fixture.ResumeFile("poids")));

        for (const QString &line : log)
            QVERIFY2(!line.contains("relances"), qPrintable(line));
        // A table that is switched off keeps its file, even one that holds no ID.
        QCOMPARE(ReadBytes(fixture.ResumeFile("relances")), QByteArray("untouched"));

        // events 5 holds a quantity beyond 32 bits: it fails, is not recorded, and the run goes on.
        QCOMPARE(Matching(log, "error synchro "), QStringList({"error synchro events ID=5"}));
        QCOMPARE(ResumeIds(fixture, "events"), QList<int>({1, 2, 3, 4}));
        QCOMPARE(log.last(), End);
    }

    // A resume file whose last line was never finished (a crash, a full disk, a hand edit): that line may
    // be the start of a longer ID, so it is cut and its row sent again; no appended ID joins it.
    void unfinishedLastLineOfAResumeFile_data()
    {
        // The columns are the bytes found before the run, the IDs they must count as sent, and the
        // bytes the run must leave.
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QList<int>>("done");
        QTest::addColumn<QByteArray>("after");
        // A 2 without its line end could be the start of 23, so only 1 counts; the 2 is cut, sent
        // and written again in full.
        QTest::newRow("ID without line end")
            << QByteArray("1\r\n2") << QList<int>{1} << QByteArray("1\r\n2\r\n3\r\n4\r\n");
        QTest::newRow("one unfinished line only")
            << QByteArray("3") << QList<int>{} << QByteArray("1\r\n2\r\n3\r\n4\r\n");
        // The length is given because a plain C string would end at the first zero: 7 keeps the
        // six bytes of the two lines and one zero byte, which must be cut.
        QTest::newRow("zeros left by a crash")
            << QByteArray("1\r\n2\r\n\0\0\0", 7) << QList<int>{1, 2} << QByteArray("1\r\n2\r\n3\r\n4\r\n");
        // The last 1 is unfinished and is cut. Then 1 and 3 are appended with CR LF, while the
        // older lines keep their LF.
        QTest::newRow("lines ended by LF")
            << QByteArray("2\n4\n1") << QList<int>{2, 4} << QByteArray("2\n4\n1\r\n3\r\n");
        // Here 2 is a finished line, so nothing is cut and 3 follows the CR directly.
        QTest::newRow("a lone CR ends a line too")
            << QByteArray("1\r\n2\r") << QList<int>{1, 2} << QByteArray("1\r\n2\r3\r\n4\r\n");
    }

    void unfinishedLastLineOfAResumeFile()
    {
        if (!TTestServers::Available())
            return;
        QFETCH(QByteArray, before);
        QFETCH(QList<int>, done);
        QFETCH(QByteArray, after);
        TEngineFixture fixture;
        WriteBytes(fixture.ResumeFile("clients"), before);
        fixture.Engine->btnUploadAllClick();

        QStringList expected;
        for (int id = 1; id <= 4; ++id)
            expected.append(done.contains(id) ? Done("clients", id) : "synchro clients ID=" + QString::number(id));
        // Keeps the skipped and the sent rows of clients in one sequence, so that their order is
        // checked too.
        QCOMPARE(fixture.View.Log.filter(QRegularExpression("^(upload table\"|synchro )clients")), expected);
        QCOMPARE(ReadBytes(fixture.ResumeFile("clients")), after);
        // The rows the file calls done were never sent in this test and stay absent from MySQL:
        // the engine goes by the file and does not ask the server.
        QCOMPARE(RemoteIds(fixture, "clients").size(), 4 - done.size());
    }

    void mysqlStoppedDuringTheRun()
    {
        if (!TTestServers::Available())
            return;
        TEngineFixture fixture;
        fixture.ExecuteLocal("update events set QUANTITE = 7 where ID = 5");
        // Holds the server stopped for as long as it has a value; empty also tells the hook that
        // it has not acted yet.
        std::optional<TStoppedServer> stopped;
        fixture.View.OnLog = [&](const QString &line) {
            // One row of clients gets through, then the server stops. Without the check on
            // stopped, another sent row would stop it a second time.
            if (!stopped && line.startsWith("synchro clients ID="))
                stopped.emplace(TStoppedServer::MySQL);
        };
        fixture.Engine->btnUploadAllClick();
        // The server must be back before the remote rows are read and the second run starts.
        stopped.reset();

        // Rows the stopped server did not take are told and not recorded; the run goes on to its end.
        const QStringList &log = fixture.View.Log;
        QVERIFY(!Matching(log, "error synchro ").isEmpty());
        for (const QString &table : ListOrder) {
            // How many rows get through is not fixed, so the expected IDs come from the log: in
            // "synchro clients ID=3", section('=', 1) is the part after the sign, 3.
            QList<int> sent;
            for (const QString &line : Matching(log, "synchro " + table + " ID="))
                sent.append(line.section('=', 1).toInt());
            QCOMPARE(ResumeIds(fixture, table), sent);
            for (const QString &line : Matching(log, "error synchro " + table + " ID="))
                QVERIFY(!sent.contains(line.section('=', 1).toInt()));
        }
        QCOMPARE(log.last(), End);

        fixture.View.OnLog = nullptr;
        fixture.View.Log.clear();
        // The refused rows are missing from the resume files, and this is what makes the second
        // run send them.
        fixture.Engine->btnUploadAllClick();
        QVERIFY(Matching(fixture.View.Log, "error").isEmpty());
        for (const QString &table : ListOrder) {
            QCOMPARE(RemoteIds(fixture, table), fixture.LocalIds(table));
            QCOMPARE(ResumeIds(fixture, table), fixture.LocalIds(table));
        }
    }

    void unexpectedLocalErrorIsShownAndCleanedUp()
    {
        if (!TTestServers::Available())
            return;
        TEngineFixture fixture;
        // clients and animaux are sent first, so both connections are open when the read of poids
        // fails.
        fixture.ExecuteLocal("drop table poids");
        fixture.Engine->btnUploadAllClick();
        const QStringList &log = fixture.View.Log;
        QCOMPARE(fixture.View.UnexpectedErrors.size(), 1);
        // Unlike a row that the server refuses, this error ends the run: no closing line and no
        // later table, but both connections are closed before the message is logged.
        QVERIFY(!log.contains(End));
        QVERIFY(Matching(log, "doSynchro table \"relances\"").isEmpty());
        const qsizetype at = log.indexOf(Header("poids"));
        QCOMPARE(log.mid(at + 1), QStringList({"doDiconnectToDatabaseDistante: OK", "doDisconnectDatabaseLocale: OK",
                                               "exception: " + fixture.View.UnexpectedErrors.first()}));
        QVERIFY(fixture.View.UnexpectedErrors.first().contains("POIDS", Qt::CaseInsensitive));
        QCOMPARE(fixture.View.State(), TSyncState::Idle);
        QCOMPARE(fixture.Engine->State(), TSyncState::Idle);
        // The error must also clear the busy mark, which is checked apart from the state.
        QVERIFY(!TSyncEngineProbe::Busy(*fixture.Engine));
    }

    // A column the program cannot read, an array: mapped, its table is left out with a line that names
    // it, its table and its type, and the other tables are sent, with no box; that no mapping names, it
    // is not even read.
    void columnThatCannotBeReadFailsItsTableOnly_data()
    {
        QTest::addColumn<bool>("mapped");
        QTest::newRow("mapped") << true;
        QTest::newRow("not mapped") << false;
    }

    void columnThatCannotBeReadFailsItsTableOnly()
    {
        QFETCH(bool, mapped);
        if (!TTestServers::Available())
            return;
        TEngineFixture fixture;
        fixture.ExecuteLocal("alter table clients add NOTES_ANNEE INTEGER[4]");
        if (mapped) {
            // Field 8 joins the mapping and FieldCount goes to 8 with it. Without these keys the
            // column exists in the local table but no mapping names it.
            fixture.SetConfig("Table_clients", "MySQL_8", "notes_annee");
            fixture.SetConfig("Table_clients", "CN_8", "NOTES_ANNEE");
            fixture.SetConfig("Table_clients", "Type_8", "1");
            fixture.SetConfig("Table_clients", "FieldCount", "8");
        }
        fixture.Engine->btnUploadAllClick();

        const QStringList &log = fixture.View.Log;
        QVERIFY2(fixture.View.UnexpectedErrors.isEmpty(), qPrintable(fixture.View.UnexpectedErrors.join('\n')));
        // Unlike a dropped table, a column that cannot be read does not end the run, so the
        // closing line comes.
        QCOMPARE(log.last(), End);
        const QStringList refusal = {
            "exception: doUploadTable(clients): la colonne NOTES_ANNEE de la table CLIENTS est "
            "de type ARRAY, que ce programme ne sait pas lire"};
        QCOMPARE(Matching(log, "exception: doUploadTable"), mapped ? refusal : QStringList());
        // The table is refused as a whole: no row is sent without the column, and none is
        // recorded, so a later run would still have them all to send.
        QCOMPARE(RemoteIds(fixture, "clients"), mapped ? QList<int>() : QList<int>({1, 2, 3, 4}));
        QCOMPARE(ResumeIds(fixture, "clients"), mapped ? QList<int>() : QList<int>({1, 2, 3, 4}));
        for (const QString &table : {"animaux", "poids", "relances"})
            QCOMPARE(RemoteIds(fixture, table), QList<int>({1, 2, 3, 4}));
    }

    void localDatabaseUnreachable()
    {
        if (!TTestServers::Available())
            return;
        TEngineFixture fixture;
        // A path inside the fixture's own folder, so that no base can be there by chance.
        fixture.SetConfig("Settings", "CliniNovaDatabasePathFileName", fixture.AppFolder + "missing.fdb");
        fixture.Engine->btnUploadAllClick();
        const QStringList &log = fixture.View.Log;
        // Checked first, since at(3) and at(4) below need five lines. No table header and no MySQL
        // line has a place among them: without the local base nothing further is tried.
        QCOMPARE(log.size(), 5);
        QCOMPARE(log.mid(0, 3), QStringList({QString(42, '='), Order, "doConnectDatabaseLocale: error"}));
        // Firebird's own words say why
        QVERIFY2(log.at(3).startsWith("exception: I/O error during \"open\" operation for file"),
                 qPrintable(log.at(3)));
        // A connection that fails is a foreseen end: the closing line is written, where an
        // unexpected error leaves it out.
        QCOMPARE(log.at(4), End);
        QCOMPARE(fixture.View.State(), TSyncState::Idle);
    }
};

QTEST_GUILESS_MAIN(TstFullUpload)
#include "tst_full_upload.moc"
