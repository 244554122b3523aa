#include "fixtures/u_engine_fixture.h"
#include "fixtures/u_engine_probe.h"
#include "fixtures/u_test_helpers.h"
#include "fixtures/u_test_servers.h"
#include "support/u_clock.h"
#include "support/u_file_write.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <optional>

namespace {

const QString Order = QStringLiteral("Ordre : Remonter toute la base CliniNova vers Internet");
const QString End = QStringLiteral("FIN : Remonter toute la base CliniNova vers Internet");
const QStringList ListOrder = {"clients", "animaux", "poids", "relances", "events"};

QString Header(const QString &table)
{
    return "doSynchro table \"" + table + "\" -----------------------------------";
}

QString Done(const QString &table, int id)
{
    return "upload table\"" + table + "\", ID=" + QString::number(id) + ": déjà fait";
}

QList<int> RemoteIds(const TEngineFixture &fixture, const QString &table)
{
    QList<int> ids;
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
    // Every case needs the test servers: one check for all of them.
    void initTestCase()
    {
        if (!TTestServers::Available())
            return;
    }

    void sendsEveryRowInIdOrderThenOnlySkips()
    {
        TEngineFixture fixture;
        fixture.ExecuteLocal("update events set QUANTITE = 7 where ID = 5");
        fixture.Engine->btnUploadAllClick();

        QStringList expected = {QString(42, '='), Order, "doConnectDatabaseLocale: OK"};
        for (const QString &table : ListOrder) {
            expected.append(Header(table));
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
        expected = QStringList{QString(42, '='), Order, "doConnectDatabaseLocale: OK"};
        for (const QString &table : ListOrder) {
            expected.append(Header(table));
            for (int id = 1; id <= (table == "events" ? 5 : 4); ++id)
                expected.append(Done(table, id));
        }
        expected.append({"doDisconnectDatabaseLocale: OK", End});
        QCOMPARE(fixture.View.Log, expected);
        checkProgressAndEnd();
        QCOMPARE(fixture.View.Ends.size(), 2);
    }

    // Interrupted while clients are sent: the rows passed until the click was seen are written and
    // recorded, then "Break", each later table with its header and "Break", and the end lines, nothing
    // else; the next run resumes.
    void interruptedThenResumed()
    {
        TEngineFixture fixture(5, TPracticeRows{3});
        fixture.ExecuteLocal("update events set QUANTITE = 7 where ID = 5");
        // The row loop passes the event loop after each row: the click posted at the third pass (row 3) is
        // handled at the fourth (row 4), and the run stops there.
        int passes = -1;
        bool secondClickPosted = false;
        fixture.View.OnLog = [&](const QString &line) {
            if (line == Header("clients"))
                passes = 0;
            // A click while the interrupted run unwinds must not start another one inside it.
            if (line == "Break" && !secondClickPosted) {
                secondClickPosted = true;
                QTimer::singleShot(0, fixture.Engine.get(), [&] { fixture.Engine->btnUploadAllClick(); });
            }
        };
        const TTickCountOverride ticks([&] {
            if (passes >= 0 && ++passes == 3)
                QTimer::singleShot(0, fixture.Engine.get(), [&] { fixture.Engine->btnUploadAllClick(); });
            return quint32(0);
        });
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
                                "synchro clients ID=4",
                                "Break"};
        for (const QString &table : ListOrder.mid(1))
            expected << Header(table) << "Break";
        expected << "doDiconnectToDatabaseDistante: OK"
                 << "doDisconnectDatabaseLocale: OK" << End;
        QCOMPARE(fixture.View.Log, expected);
        QCOMPARE(RemoteIds(fixture, "clients"), QList<int>({1, 2, 3, 4}));
        QCOMPARE(ReadBytes(fixture.ResumeFile("clients")), QByteArray("1\r\n2\r\n3\r\n4\r\n"));
        for (const QString &table : ListOrder.mid(1)) {
            QVERIFY(RemoteIds(fixture, table).isEmpty());
            QVERIFY(!QFile::exists(fixture.ResumeFile(table)));
        }
        // The second click, inside the unwinding, changed nothing.
        QCOMPARE(fixture.View.States, QList<TSyncState>({TSyncState::Idle, TSyncState::FullUpload,
                                                         TSyncState::InterruptionRequested, TSyncState::Idle}));
        QCOMPARE(fixture.View.Ends.size(), 1);
        QCOMPARE(int(fixture.View.Ends.first().Outcome), int(TSyncOutcome::Interrupted));

        fixture.View.OnLog = nullptr;
        fixture.View.Log.clear();
        fixture.Engine->btnUploadAllClick();
        QCOMPARE(Matching(fixture.View.Log, "upload table\"clients\""),
                 QStringList({Done("clients", 1), Done("clients", 2), Done("clients", 3), Done("clients", 4)}));
        QVERIFY(Matching(fixture.View.Log, "error").isEmpty());
        for (const QString &table : ListOrder) {
            const QList<int> local = fixture.LocalIds(table);
            QCOMPARE(RemoteIds(fixture, table), local);
            QCOMPARE(ResumeIds(fixture, table), local);
        }
    }

    void tablesAtTheEdges()
    {
        TEngineFixture fixture;
        fixture.ExecuteLocal("delete from poids");
        fixture.SetConfig("Table_relances", "CanSynchro", "0");
        WriteBytes(fixture.ResumeFile("relances"), "untouched");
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
        QCOMPARE(log.mid(clients, 9),
                 QStringList({Header("clients"), Done("clients", 1), "Try to connect to database MySQL...",
                              "doConnectToDatabaseDistante: OK", EncryptedSessionLine(), "synchro clients ID=2",
                              Done("clients", 3), "synchro clients ID=4", Header("animaux")}));
        QCOMPARE(ReadBytes(fixture.ResumeFile("clients")), QByteArray("1\r\nabc\r\n\r\n3\r\n2\r\n4\r\n"));
        // The lines that are no ID are told once, before the tables.
        QCOMPARE(Matching(log, "ID_deja_fait_"),
                 QStringList({"ID_deja_fait_clients.tmp : 2 ligne(s) qui ne sont pas des ID laissée(s) de côté ; les "
                              "fiches qu'elles devaient noter seront envoyées de nouveau"}));
        QVERIFY(log.indexOf(Matching(log, "ID_deja_fait_").first()) < clients);

        QCOMPARE(Matching(log, "synchro animaux"),
                 QStringList({"synchro animaux ID=1", "synchro animaux ID=3", "synchro animaux ID=4"}));
        QCOMPARE(ResumeIds(fixture, "animaux"), QList<int>({1, 3, 4}));

        QCOMPARE(log.at(log.indexOf(Header("poids")) + 1), Header("events"));
        QVERIFY(!QFile::exists(fixture.ResumeFile("poids")));

        for (const QString &line : log)
            QVERIFY2(!line.contains("relances"), qPrintable(line));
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
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QList<int>>("done");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("ID without line end")
            << QByteArray("1\r\n2") << QList<int>{1} << QByteArray("1\r\n2\r\n3\r\n4\r\n");
        QTest::newRow("one unfinished line only")
            << QByteArray("3") << QList<int>{} << QByteArray("1\r\n2\r\n3\r\n4\r\n");
        QTest::newRow("zeros left by a crash")
            << QByteArray("1\r\n2\r\n\0\0\0", 7) << QList<int>{1, 2} << QByteArray("1\r\n2\r\n3\r\n4\r\n");
        QTest::newRow("lines ended by LF")
            << QByteArray("2\n4\n1") << QList<int>{2, 4} << QByteArray("2\n4\n1\r\n3\r\n");
        QTest::newRow("a lone CR ends a line too")
            << QByteArray("1\r\n2\r") << QList<int>{1, 2} << QByteArray("1\r\n2\r3\r\n4\r\n");
    }

    void unfinishedLastLineOfAResumeFile()
    {
        QFETCH(QByteArray, before);
        QFETCH(QList<int>, done);
        QFETCH(QByteArray, after);
        TEngineFixture fixture;
        WriteBytes(fixture.ResumeFile("clients"), before);
        fixture.Engine->btnUploadAllClick();

        QStringList expected;
        for (int id = 1; id <= 4; ++id)
            expected.append(done.contains(id) ? Done("clients", id) : "synchro clients ID=" + QString::number(id));
        QCOMPARE(fixture.View.Log.filter(QRegularExpression("^(upload table\"|synchro )clients")), expected);
        QCOMPARE(ReadBytes(fixture.ResumeFile("clients")), after);
        QCOMPARE(RemoteIds(fixture, "clients").size(), 4 - done.size());
    }

    // MySQL stopped in the middle of the run (as killed): the row in flight tells the cause, once, and the
    // upload ends there with its end line; the rows not sent stay out of the resume files, and the next
    // upload sends each of them, so that every row is sent once.
    void mysqlStoppedDuringTheRun()
    {
        TEngineFixture fixture(5, TPracticeRows{20});
        fixture.ExecuteLocal("update events set QUANTITE = 7 where ID = 5");
        std::optional<TStoppedServer> stopped;
        fixture.View.OnLog = [&](const QString &line) {
            if (!stopped && line.startsWith("synchro clients ID="))
                stopped.emplace(TStoppedServer::MySQL);
        };
        fixture.Engine->btnUploadAllClick();
        stopped.reset();

        const QStringList first = fixture.View.Log;
        const QStringList errors = Matching(first, "error synchro ");
        QCOMPARE(errors.size(), 1);
        QCOMPARE(Matching(first, "exception: ").size(), 1);
        QCOMPARE(first.at(first.indexOf(errors.first()) + 1).left(11), QStringLiteral("exception: "));
        const QString failed = errors.first().section(' ', 2, 2);
        for (const QString &table : ListOrder.mid(ListOrder.indexOf(failed) + 1))
            QVERIFY2(!first.contains(Header(table)), qPrintable(table));
        QCOMPARE(first.last(), End);
        QVERIFY(Matching(first, "Try to connect").size() == 1);
        for (const QString &table : ListOrder) {
            QList<int> sent;
            for (const QString &line : Matching(first, "synchro " + table + " ID="))
                sent.append(line.section('=', 1).toInt());
            QCOMPARE(ResumeIds(fixture, table), sent);
        }

        fixture.View.OnLog = nullptr;
        fixture.View.Log.clear();
        fixture.Engine->btnUploadAllClick();
        QVERIFY(Matching(fixture.View.Log, "error").isEmpty());
        for (const QString &table : ListOrder) {
            QList<int> sentOnce;
            for (const QStringList *log : {&first, &std::as_const(fixture.View.Log)})
                for (const QString &line : Matching(*log, "synchro " + table + " ID="))
                    sentOnce.append(line.section('=', 1).toInt());
            std::sort(sentOnce.begin(), sentOnce.end());
            QCOMPARE(sentOnce, fixture.LocalIds(table));
            QCOMPARE(RemoteIds(fixture, table), fixture.LocalIds(table));
            QCOMPARE(ResumeIds(fixture, table), fixture.LocalIds(table));
        }
    }

    // MySQL out of reach when the upload of 10,000 rows starts: one attempt in all, while the window goes on
    // answering (a timer ticks and a click is handled while it waits), the cause told once, and nothing
    // recorded.
    void mysqlOutOfReachAtTheStart_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::newRow("a listener that never answers") << true;
        QTest::newRow("a closed port") << false;
    }

    void mysqlOutOfReachAtTheStart()
    {
        QFETCH(bool, listening);
        TEngineFixture fixture(5, TPracticeRows{700});
        QTcpServer silent; // takes the connection and says nothing
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const quint16 port = silent.serverPort();
        if (!listening)
            silent.close();
        fixture.SetConfig("MySQL_Database", "Host", "127.0.0.1");
        fixture.SetConfig("MySQL_Database", "Port", QString::number(port));
        bool connecting = false;
        int ticksWhileConnecting = 0;
        bool clickedWhileConnecting = false;
        QTimer ticks;
        ticks.setInterval(100);
        QObject::connect(&ticks, &QTimer::timeout, [&] { ticksWhileConnecting += connecting ? 1 : 0; });
        fixture.View.OnLog = [&](const QString &line) {
            if (line == "Try to connect to database MySQL...") {
                connecting = true;
                ticks.start();
                QTimer::singleShot(500, fixture.Engine.get(), [&] {
                    clickedWhileConnecting = connecting;
                    fixture.Engine->btnUploadAllClick();
                });
            } else if (line.startsWith("doConnectToDatabaseDistante: ")) {
                connecting = false;
            }
        };
        fixture.Engine->btnUploadAllClick();
        fixture.View.OnLog = nullptr;

        const QStringList &log = fixture.View.Log;
        QCOMPARE(Matching(log, "Try to connect to database MySQL...").size(), 1);
        QCOMPARE(Matching(log, "doConnectToDatabaseDistante: error").size(), 1);
        const QStringList causes = Matching(log, "Connexion MySQL impossible : ");
        QCOMPARE(causes.size(), 1);
        if (listening) {
            QVERIFY2(causes.first().contains("n'a pas répondu en 7 s"), qPrintable(causes.first()));
            QVERIFY(ticksWhileConnecting >= 3);
            QVERIFY(clickedWhileConnecting);
            QVERIFY(fixture.View.States.contains(TSyncState::InterruptionRequested));
        }
        QVERIFY(Matching(log, "synchro ").isEmpty());
        QVERIFY(Matching(log, "error synchro ").isEmpty());
        QCOMPARE(log.last(), End);
        for (const QString &table : ListOrder)
            QVERIFY(!QFile::exists(fixture.ResumeFile(table)));
        QCOMPARE(int(fixture.View.Ends.last().Outcome), int(TSyncOutcome::Failed));
    }

    // The disk fills while an ID list is appended: the short append is cut back to the file's last whole
    // line, told once, and its rows count as not recorded; the next batch appends after it, so that no line
    // ever joins two IDs, and the next upload sends those rows again.
    void shortAppendNeverJoinsTwoIds()
    {
        // About 9,000 events in statements of some 3,000 rows, appended once each outcome is known (two
        // appends and the last), each list longer than a file's buffer.
        TEngineFixture fixture(5, TPracticeRows{1500});
        fixture.ExecuteLocal("update events set QUANTITE = 7 where ID = 5");
        const TGlobalVariable packet(fixture.RemoteAccess, "max_allowed_packet", "300000");
        std::optional<TDiskFullSeam> disk;
        bool filled = false;
        fixture.View.OnLog = [&](const QString &line) {
            if (!filled && line.startsWith("synchro events ID=")) {
                filled = true;
                disk.emplace(2); // the first append stops inside its first line
            } else if (disk && disk->Failed()) {
                disk.reset(); // room again from the line that follows that append
            }
        };
        fixture.Engine->btnUploadAllClick();
        fixture.View.OnLog = nullptr;
        QVERIFY(!disk);

        const QStringList &log = fixture.View.Log;
        QList<int> sent;
        for (const QString &line : Matching(log, "synchro events ID="))
            sent.append(line.section('=', 1).toInt());
        // Every line of the file is a whole ID that MySQL took; those of the short append are not there.
        const QByteArray file = ReadBytes(fixture.ResumeFile("events"));
        QVERIFY(file.endsWith("\r\n"));
        const QList<int> listed = fixture.ResumeIds("events");
        QVERIFY(!listed.isEmpty());
        QVERIFY(listed.size() < sent.size());
        const QList<int> remote = RemoteIds(fixture, "events");
        for (const int id : listed) {
            QVERIFY2(sent.contains(id), qPrintable(QString::number(id)));
            QVERIFY(remote.contains(id));
        }
        QCOMPARE(QString::fromLatin1(file).split("\r\n", Qt::SkipEmptyParts).size(), listed.size());
        const QStringList told = Matching(log, "exception: Impossible d'écrire le fichier");
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(fixture.ResumeFile("events") + " : No space left on device ; les "),
                 qPrintable(told.first()));

        fixture.View.Log.clear();
        fixture.Engine->btnUploadAllClick();
        QCOMPARE(Matching(fixture.View.Log, "synchro events ID=").size(), sent.size() - listed.size());
        QCOMPARE(ResumeIds(fixture, "events"), fixture.LocalIds("events"));
        QCOMPARE(RemoteIds(fixture, "events"), fixture.LocalIds("events"));
    }

    // Only lines of decimal digits are IDs: a row that another line seems to name is sent all the same,
    // and the line counts what was left out.
    void linesThatAreNoIdsAreNotTaken_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("seemsToName");
        QTest::newRow("hexadecimal") << QByteArray("0x1") << 1;
        QTest::newRow("Pascal hexadecimal") << QByteArray("$2") << 2;
        QTest::newRow("a blank before") << QByteArray(" 3") << 3;
        QTest::newRow("a blank after") << QByteArray("3 ") << 3;
        QTest::newRow("a plus sign") << QByteArray("+4") << 4;
        QTest::newRow("a letter before") << QByteArray("x4") << 4;
    }

    void linesThatAreNoIdsAreNotTaken()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, seemsToName);
        TEngineFixture fixture;
        WriteBytes(fixture.ResumeFile("clients"), line + "\r\n");
        fixture.Engine->btnUploadAllClick();
        QCOMPARE(Matching(fixture.View.Log, "upload table\"clients\""), QStringList());
        QVERIFY(fixture.View.Log.contains("synchro clients ID=" + QString::number(seemsToName)));
        QCOMPARE(Matching(fixture.View.Log, "ID_deja_fait_clients.tmp : "),
                 QStringList({"ID_deja_fait_clients.tmp : 1 ligne(s) qui ne sont pas des ID laissée(s) de côté ; les "
                              "fiches qu'elles devaient noter seront envoyées de nouveau"}));
        QCOMPARE(RemoteIds(fixture, "clients"), QList<int>({1, 2, 3, 4}));
    }

    // A click while the rows already sent are passed ends the upload within one row.
    void stopAmongRowsAlreadySent()
    {
        TEngineFixture fixture;
        for (const QString &table : ListOrder)
            WriteBytes(fixture.ResumeFile(table), "1\r\n2\r\n3\r\n4\r\n5\r\n");
        fixture.View.OnLog = [&](const QString &line) {
            if (line == Done("clients", 1))
                QTimer::singleShot(0, fixture.Engine.get(), [&] { fixture.Engine->btnUploadAllClick(); });
        };
        fixture.Engine->btnUploadAllClick();
        const QStringList &log = fixture.View.Log;
        const qsizetype clients = log.indexOf(Header("clients"));
        QCOMPARE(log.mid(clients, 3), QStringList({Header("clients"), Done("clients", 1), "Break"}));
        QCOMPARE(int(fixture.View.Ends.last().Outcome), int(TSyncOutcome::Interrupted));
    }

    void unexpectedLocalErrorIsShownAndCleanedUp()
    {
        TEngineFixture fixture;
        // A column whose type fits its mapping, and that fails as soon as it is read.
        fixture.ExecuteLocal("alter table poids add BOOM computed by (ID / 0)");
        fixture.SetConfig("Table_poids", "CN_2", "BOOM");
        fixture.Engine->btnUploadAllClick();
        const QStringList &log = fixture.View.Log;
        QCOMPARE(fixture.View.UnexpectedErrors.size(), 1);
        QVERIFY(!log.contains(End));
        QVERIFY(Matching(log, "doSynchro table \"relances\"").isEmpty());
        const qsizetype at = log.indexOf(Header("poids"));
        QCOMPARE(log.mid(at + 1), QStringList({"doDiconnectToDatabaseDistante: OK", "doDisconnectDatabaseLocale: OK",
                                               "exception: " + fixture.View.UnexpectedErrors.first()}));
        QVERIFY2(fixture.View.UnexpectedErrors.first().contains("divide by zero", Qt::CaseInsensitive),
                 qPrintable(fixture.View.UnexpectedErrors.first()));
        QCOMPARE(fixture.View.State(), TSyncState::Idle);
        QCOMPARE(fixture.Engine->State(), TSyncState::Idle);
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
        TEngineFixture fixture;
        fixture.ExecuteLocal("alter table clients add NOTES_ANNEE INTEGER[4]");
        if (mapped) {
            fixture.SetConfig("Table_clients", "MySQL_8", "notes_annee");
            fixture.SetConfig("Table_clients", "CN_8", "NOTES_ANNEE");
            fixture.SetConfig("Table_clients", "Type_8", "1");
            fixture.SetConfig("Table_clients", "FieldCount", "8");
        }
        fixture.Engine->btnUploadAllClick();

        const QStringList &log = fixture.View.Log;
        QVERIFY2(fixture.View.UnexpectedErrors.isEmpty(), qPrintable(fixture.View.UnexpectedErrors.join('\n')));
        QCOMPARE(log.last(), End);
        const QStringList refusal = {
            "clients : la colonne CliniNova NOTES_ANNEE (CN_8) est de type ARRAY, que ce programme ne sait pas "
            "lire"};
        QCOMPARE(Matching(log, "exception: doUploadTable"), QStringList());
        QCOMPARE(Matching(log, "clients : "), mapped ? refusal : QStringList());
        QCOMPARE(RemoteIds(fixture, "clients"), mapped ? QList<int>() : QList<int>({1, 2, 3, 4}));
        QCOMPARE(ResumeIds(fixture, "clients"), mapped ? QList<int>() : QList<int>({1, 2, 3, 4}));
        for (const char *table : {"animaux", "poids", "relances"})
            QCOMPARE(RemoteIds(fixture, table), QList<int>({1, 2, 3, 4}));
    }

    void localDatabaseUnreachable()
    {
        TEngineFixture fixture;
        fixture.SetConfig("Settings", "CliniNovaDatabasePathFileName", fixture.AppFolder + "missing.fdb");
        fixture.Engine->btnUploadAllClick();
        const QStringList &log = fixture.View.Log;
        QCOMPARE(log.size(), 5);
        QCOMPARE(log.mid(0, 3), QStringList({QString(42, '='), Order, "doConnectDatabaseLocale: error"}));
        // Firebird's own words say why
        QVERIFY2(log.at(3).startsWith("exception: I/O error during \"open\" operation for file"),
                 qPrintable(log.at(3)));
        QCOMPARE(log.at(4), End);
        QCOMPARE(fixture.View.State(), TSyncState::Idle);
    }
};

QTEST_GUILESS_MAIN(TstFullUpload)
#include "tst_sync_full_upload.moc"
