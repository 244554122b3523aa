#include "u_engine_fixture.h"
#include "u_test_helpers.h"
#include "u_test_servers.h"

#include <QFile>
#include <QRegularExpression>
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

QList<int> ResumeIds(const TEngineFixture &fixture, const QString &table)
{
    QList<int> ids;
    for (const QByteArray &line : ReadBytes(fixture.ResumeFile(table)).split('\n'))
        if (!line.trimmed().isEmpty())
            ids.append(line.trimmed().toInt());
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
        fixture.ExecuteLocal("update events set QUANTITE = 7 where ID = 5");
        fixture.Engine->btnUploadAllClick();

        QStringList expected = {QString(42, '='), Order, "doConnectDatabaseLocale: OK"};
        for (const QString &table : ListOrder) {
            expected.append(Header(table));
            if (table == "clients")
                expected.append({"Try to connect to database MySQL...", "doConnectToDatabaseDistante: OK"});
            for (int id = 1; id <= (table == "events" ? 5 : 4); ++id)
                expected.append("synchro " + table + " ID=" + QString::number(id));
        }
        expected.append({"doDiconnectToDatabaseDistante: OK", "doDisconnectDatabaseLocale: OK", End});
        QCOMPARE(fixture.View.Log, expected);
        QCOMPARE(ReadBytes(fixture.ResumeFile("clients")), QByteArray("1\r\n2\r\n3\r\n4\r\n"));
        QCOMPARE(fixture.View.States,
                 QList<TButtonsState>({TButtonsState::Rest, TButtonsState::UploadRunning, TButtonsState::Rest}));
        QVERIFY(!fixture.Engine->Running());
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

    void interruptedThenResumed()
    {
        if (!TTestServers::Available())
            return;
        TEngineFixture fixture(5, TPracticeRows{3});
        fixture.ExecuteLocal("update events set QUANTITE = 7 where ID = 5");
        bool clickPosted = false;
        bool secondClickPosted = false;
        fixture.View.OnLog = [&](const QString &line) {
            if (line.startsWith("synchro animaux ID=") && !clickPosted) {
                clickPosted = true;
                QTimer::singleShot(0, fixture.Engine.get(), [&] { fixture.Engine->btnUploadAllClick(); });
            }
            // A click while the interrupted run unwinds must not start another one inside it.
            if (line == "Break" && !secondClickPosted) {
                secondClickPosted = true;
                QTimer::singleShot(0, fixture.Engine.get(), [&] { fixture.Engine->btnUploadAllClick(); });
            }
        };
        fixture.Engine->btnUploadAllClick();

        // The table being sent stops at once; every later table says "Break"; what was written is recorded.
        const QStringList &log = fixture.View.Log;
        QCOMPARE(log.count(Order), 1);
        const qsizetype brk = log.indexOf("Break");
        QVERIFY(brk > 0);
        const QString stopped = ListOrder.at(ListOrder.indexOf(
            log.mid(0, brk).filter(QRegularExpression("^doSynchro table ")).last().section('"', 1, 1)));
        QStringList expected;
        for (const QString &table : ListOrder.mid(ListOrder.indexOf(stopped) + 1))
            expected << Header(table) << "Break";
        expected << "doDiconnectToDatabaseDistante: OK"
                 << "doDisconnectDatabaseLocale: OK" << End;
        QCOMPARE(log.mid(brk + 1), expected);
        for (const QString &table : ListOrder) {
            QCOMPARE(ResumeIds(fixture, table), RemoteIds(fixture, table));
            QCOMPARE(RemoteIds(fixture, table).size(), Matching(log, "synchro " + table + " ID=").size());
        }
        QVERIFY(RemoteIds(fixture, stopped).size() < fixture.LocalIds(stopped).size());
        QCOMPARE(fixture.View.State(), TButtonsState::Rest);
        QCOMPARE(fixture.View.Ends.size(), 1);
        QCOMPARE(int(fixture.View.Ends.first().Outcome), int(TSyncOutcome::Interrupted));

        fixture.View.OnLog = nullptr;
        fixture.View.Log.clear();
        const QList<int> sentBefore = RemoteIds(fixture, stopped);
        fixture.Engine->btnUploadAllClick();
        QStringList done;
        for (const int id : sentBefore)
            done.append(Done(stopped, id));
        QCOMPARE(Matching(fixture.View.Log, "upload table\"" + stopped + "\""), done);
        QVERIFY(Matching(fixture.View.Log, "error").isEmpty());
        for (const QString &table : ListOrder) {
            const QList<int> local = fixture.LocalIds(table);
            QCOMPARE(RemoteIds(fixture, table), local);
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
        QCOMPARE(log.mid(clients, 8),
                 QStringList({Header("clients"), Done("clients", 1), "Try to connect to database MySQL...",
                              "doConnectToDatabaseDistante: OK", "synchro clients ID=2", Done("clients", 3),
                              "synchro clients ID=4", Header("animaux")}));
        QCOMPARE(ReadBytes(fixture.ResumeFile("clients")), QByteArray("1\r\nabc\r\n\r\n3\r\n2\r\n4\r\n"));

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

    void mysqlStoppedDuringTheRun()
    {
        if (!TTestServers::Available())
            return;
        TEngineFixture fixture;
        fixture.ExecuteLocal("update events set QUANTITE = 7 where ID = 5");
        std::optional<TStoppedServer> stopped;
        fixture.View.OnLog = [&](const QString &line) {
            if (!stopped && line.startsWith("synchro clients ID="))
                stopped.emplace(TStoppedServer::MySQL);
        };
        fixture.Engine->btnUploadAllClick();
        stopped.reset();

        // Rows the stopped server did not take are told and not recorded; the run goes on to its end.
        const QStringList &log = fixture.View.Log;
        QVERIFY(!Matching(log, "error synchro ").isEmpty());
        for (const QString &table : ListOrder) {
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
        fixture.ExecuteLocal("drop table poids");
        fixture.Engine->btnUploadAllClick();
        const QStringList &log = fixture.View.Log;
        QCOMPARE(fixture.View.UnexpectedErrors.size(), 1);
        QVERIFY(!log.contains(End));
        QVERIFY(Matching(log, "doSynchro table \"relances\"").isEmpty());
        const qsizetype at = log.indexOf(Header("poids"));
        QCOMPARE(log.mid(at + 1), QStringList({"doDiconnectToDatabaseDistante: OK", "doDisconnectDatabaseLocale: OK",
                                               "exception: " + fixture.View.UnexpectedErrors.first()}));
        QVERIFY(fixture.View.UnexpectedErrors.first().contains("POIDS", Qt::CaseInsensitive));
        QCOMPARE(fixture.View.State(), TButtonsState::Rest);
        QVERIFY(!fixture.Engine->Running());
        QVERIFY(!fixture.Engine->Busy());
    }

    void localDatabaseUnreachable()
    {
        if (!TTestServers::Available())
            return;
        TEngineFixture fixture;
        fixture.SetConfig("Settings", "CliniNovaDatabasePathFileName", fixture.AppFolder + "missing.fdb");
        fixture.Engine->btnUploadAllClick();
        QCOMPARE(fixture.View.Log, QStringList({QString(42, '='), Order, "doConnectDatabaseLocale: error", End}));
        QCOMPARE(fixture.View.State(), TButtonsState::Rest);
    }
};

QTEST_GUILESS_MAIN(TstFullUpload)
#include "tst_full_upload.moc"
