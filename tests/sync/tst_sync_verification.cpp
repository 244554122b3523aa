#include "fixtures/u_engine_fixture.h"
#include "fixtures/u_engine_probe.h"
#include "fixtures/u_fake_mysql_server.h"
#include "fixtures/u_test_helpers.h"
#include "fixtures/u_test_servers.h"
#include "support/u_clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {

const QString Order = QStringLiteral("Ordre : vérifier la base MySQL");
const QString End = QStringLiteral("FIN : vérifier la base MySQL");
const QStringList FileOrder = {"clients", "animaux", "poids", "events", "relances"};

QList<int> RemoteIds(const TEngineFixture &fixture, const QString &table)
{
    QList<int> ids;
    for (const QStringList &row : fixture.Remote("select id from " + table + " order by id"))
        ids.append(row.value(0).toInt());
    return ids;
}

// Every row of every table in MySQL, as the full upload sends them (events 5, whose quantity does not fit
// its mapping, is mended first).
void Uploaded(TEngineFixture &fixture)
{
    fixture.ExecuteLocal("update events set QUANTITE = 7 where ID = 5");
    fixture.Engine->btnUploadAllClick();
    for (const QString &table : FileOrder)
        QFile::remove(fixture.ResumeFile(table));
    fixture.View.Log.clear();
    fixture.View.Ends.clear();
}

// The fixture with generated rows, so that a deleted row or two stays under a tenth of each table.
TPracticeRows SomeRows()
{
    TPracticeRows rows;
    rows.GeneratedClients = 12;
    return rows;
}

QString Summary(const QString &table, int local, int remote, int sent, const QString &deleted, int failed = 0)
{
    return QStringLiteral("vérification %1 : %2 fiches locales, %3 fiches MySQL, %4 envoyées, %5, %6 en erreur")
        .arg(table)
        .arg(local)
        .arg(remote)
        .arg(sent)
        .arg(deleted)
        .arg(failed);
}

QString NotDeleted(int count)
{
    return QStringLiteral("%1 absentes en local (non supprimées : SupprimerFichesEffacees=0)").arg(count);
}

// What a verification may not change: the files of the program folder (history.ini, the resume files,
// the journal's), byte for byte.
QMap<QString, QByteArray> FolderFiles(const TEngineFixture &fixture)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(fixture.AppFolder).entryList(QDir::Files))
        if (name != QStringLiteral("config.ini") && !name.endsWith(QStringLiteral(".FDB"))) // checked by its rows
            files.insert(name, ReadBytes(fixture.AppFolder + name));
    return files;
}

qsizetype CountStarting(const QStringList &lines, const QString &start)
{
    return std::count_if(lines.begin(), lines.end(), [&](const QString &line) { return line.startsWith(start); });
}

} // namespace

class TstVerifyRemote : public QObject
{
    Q_OBJECT

private slots:
    // Every case needs the test servers: one check for all of them.
    void initTestCase()
    {
        if (!TTestServers::Available())
            return;
    }

    // Equal tables: the operation's lines, one summary per table in the cycle's order, nothing sent or
    // deleted, nothing written to the program's files.
    void equalTablesSendNothing()
    {
        TEngineFixture fixture;
        fixture.SetConfig("Table_relances", "CanSynchro", "0");
        Uploaded(fixture);
        const QMap<QString, QByteArray> files = FolderFiles(fixture);
        fixture.Engine->VerifyBaseMySQLClick();

        QStringList expected = {QString(42, '='), Order, "doConnectDatabaseLocale: OK",
                                "Try to connect to database MySQL...", "doConnectToDatabaseDistante: OK"};
        const int rows[] = {4, 4, 4, 5};
        for (int i = 0; i < 4; ++i)
            expected.append(Summary(FileOrder[i], rows[i], rows[i], 0, NotDeleted(0)));
        expected.append({"doDiconnectToDatabaseDistante: OK", "doDisconnectDatabaseLocale: OK", End});
        QStringList log = fixture.View.Log;
        log.removeAll(EncryptedSessionLine());
        QCOMPARE(log, expected);
        QCOMPARE(FolderFiles(fixture), files);
        QCOMPARE(fixture.View.Ends.size(), 1);
        QCOMPARE(fixture.View.Ends[0].Operation, TSyncOperation::Verification);
        QCOMPARE(fixture.View.Ends[0].Outcome, TSyncOutcome::Completed);
        QCOMPARE(fixture.View.States.mid(fixture.View.States.size() - 2),
                 QList<TSyncState>({TSyncState::Verification, TSyncState::Idle}));
        QVERIFY(!TSyncEngineProbe::Busy(*fixture.Engine));
    }

    // A row that MySQL lacks or holds with another stamp is sent with the upsert's own line and values;
    // a stamp whose fraction the whole-second column cannot keep counts as equal.
    void repairsWhatDiffers_data()
    {
        QTest::addColumn<QString>("localChange");
        QTest::addColumn<QString>("remoteChange");
        QTest::addColumn<bool>("sent");
        QTest::newRow("missing remotely") << QString() << "delete from clients where id = 3" << true;
        QTest::newRow("stale remotely") << QString()
                                        << "update clients set nom = 'Ancien', dt_edit = '2020-01-01 00:00:00' "
                                           "where id = 3"
                                        << true;
        QTest::newRow("remote stamp NULL") << QString()
                                           << "update clients set nom = 'Ancien', dt_edit = NULL "
                                              "where id = 3"
                                           << true;
        QTest::newRow("fraction against whole seconds")
            << "update clients set DT_EDIT = '2025-03-01 10:00:00.7000' where ID = 3"
            << "update clients set dt_edit = '2025-03-01 10:00:00' where id = 3" << false;
        QTest::newRow("fraction rounded up remotely")
            << "update clients set DT_EDIT = '2025-03-01 10:00:00.7000' where ID = 3"
            << "update clients set nom = 'Ancien', dt_edit = '2025-03-01 10:00:01' where id = 3" << true;
    }
    void repairsWhatDiffers()
    {
        QFETCH(QString, localChange);
        QFETCH(QString, remoteChange);
        QFETCH(bool, sent);
        TEngineFixture fixture;
        Uploaded(fixture);
        if (!localChange.isEmpty()) {
            fixture.ExecuteLocal(localChange);
            fixture.Engine->btnUploadAllClick(); // MySQL as the upload leaves it, cut to whole seconds
            QFile::remove(fixture.ResumeFile("clients"));
            fixture.View.Log.clear();
        }
        TPracticeFixture::ExecuteRemote(fixture.RemoteAccess, remoteChange);
        fixture.Engine->VerifyBaseMySQLClick();

        const QStringList &log = fixture.View.Log;
        QCOMPARE(log.contains("synchro clients ID=3"), sent);
        QCOMPARE(CountStarting(log, "synchro "), qsizetype(sent ? 1 : 0));
        QVERIFY(log.contains(
            Summary("clients", 4, sent && remoteChange.startsWith("delete") ? 3 : 4, sent ? 1 : 0, NotDeleted(0))));
        QCOMPARE(fixture.Remote("select nom from clients where id = 3"), QList<QStringList>({{"Durand"}}));
        if (!localChange.isEmpty())
            QCOMPARE(fixture.Remote("select dt_edit from clients where id = 3"),
                     QList<QStringList>({{"2025-03-01 10:00:00"}}));
        QCOMPARE(fixture.View.Ends.last().Outcome, TSyncOutcome::Completed);
    }

    // A row deleted locally is deleted in MySQL only with SupprimerFichesEffacees=1; never a local row.
    void deletedRowsGoOnlyWithTheKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("default") << QString();
        QTest::newRow("0") << "0";
        QTest::newRow("1") << "1";
    }
    void deletedRowsGoOnlyWithTheKey()
    {
        QFETCH(QString, key);
        TEngineFixture fixture(5, SomeRows());
        if (!key.isEmpty())
            fixture.SetConfig("Settings", "SupprimerFichesEffacees", key);
        Uploaded(fixture);
        const QList<int> before = RemoteIds(fixture, "poids");
        fixture.ExecuteLocal("delete from poids where ID in (2, 4)");
        const QList<int> local = fixture.LocalIds("poids");
        const QMap<QString, QByteArray> files = FolderFiles(fixture);
        fixture.Engine->VerifyBaseMySQLClick();

        const QStringList &log = fixture.View.Log;
        const int count = int(before.size());
        if (key == "1") {
            QCOMPARE(RemoteIds(fixture, "poids"), local);
            const qsizetype at = log.indexOf("suppression poids ID=2");
            QVERIFY(at > 0);
            QCOMPARE(log.at(at + 1), QStringLiteral("suppression poids ID=4"));
            QCOMPARE(log.at(at + 2), Summary("poids", count - 2, count, 0, "2 supprimées"));
        } else {
            QCOMPARE(RemoteIds(fixture, "poids"), before);
            QCOMPARE(CountStarting(log, "suppression"), qsizetype(0));
            QVERIFY(log.contains(Summary("poids", count - 2, count, 0, NotDeleted(2))));
        }
        QCOMPARE(fixture.LocalIds("poids"), local);
        QCOMPARE(FolderFiles(fixture), files);
        QCOMPARE(fixture.View.Ends.last().Outcome, TSyncOutcome::Completed);
    }

    // A delete that the server refuses is sent again in halves, as inserts are, down to the one ID it
    // refuses (here a trigger's): the other rows are deleted, that one is told and stays.
    void refusedDeleteIsSplitDownToItsId()
    {
        TEngineFixture fixture(5, SomeRows());
        fixture.SetConfig("Settings", "SupprimerFichesEffacees", "1");
        Uploaded(fixture);
        const int count = int(RemoteIds(fixture, "poids").size());
        fixture.ExecuteLocal("delete from poids where ID in (1, 2, 3, 4)");
        TPracticeFixture::ExecuteRemote(fixture.RemoteAccess,
                                        "create trigger poids_kept before delete on poids for each row begin if "
                                        "old.id = 3 then signal sqlstate '45000' set message_text = 'fiche gardée'; "
                                        "end if; end");
        fixture.Engine->VerifyBaseMySQLClick();

        const QStringList &log = fixture.View.Log;
        const qsizetype at = log.indexOf("suppression poids ID=1");
        QVERIFY2(at > 0, qPrintable(log.join('\n')));
        QCOMPARE(log.mid(at, 6),
                 QStringList({"suppression poids ID=1", "suppression poids ID=2", "error suppression poids ID=3",
                              "exception: fiche gardée", "suppression poids ID=4",
                              Summary("poids", count - 4, count, 0, "3 supprimées", 1)}));
        QList<int> expected = fixture.LocalIds("poids");
        expected.prepend(3);
        QCOMPARE(RemoteIds(fixture, "poids"), expected);
    }

    // Deletions that would take more than a tenth of a table's rows, or every row of an empty local table,
    // are refused with a line; the other tables are verified as ever.
    void guardsKeepTheRemoteRows_data()
    {
        QTest::addColumn<QString>("localDelete");
        QTest::addColumn<QString>("line");
        QTest::newRow("over a tenth") << "delete from poids where ID >= 1000 and ID < 1010"
                                      << "plus de 10 %";
        QTest::newRow("empty local table") << "delete from poids"
                                           << "aucune fiche locale lue";
    }
    void guardsKeepTheRemoteRows()
    {
        QFETCH(QString, localDelete);
        QFETCH(QString, line);
        TEngineFixture fixture(5, SomeRows());
        fixture.SetConfig("Settings", "SupprimerFichesEffacees", "1");
        Uploaded(fixture);
        const QList<int> before = RemoteIds(fixture, "poids");
        fixture.ExecuteLocal(localDelete);
        fixture.ExecuteLocal("delete from clients where ID = 2"); // within the bound: deleted
        fixture.Engine->VerifyBaseMySQLClick();

        const QStringList &log = fixture.View.Log;
        QCOMPARE(RemoteIds(fixture, "poids"), before);
        const auto guard = std::find_if(log.begin(), log.end(), [&](const QString &l) {
            return l.startsWith("vérification poids : ") && l.contains(line);
        });
        QVERIFY2(guard != log.end(), qPrintable(log.join('\n')));
        QCOMPARE(CountStarting(log, "suppression poids"), qsizetype(0));
        QVERIFY(log.contains("suppression clients ID=2"));
        QVERIFY(!RemoteIds(fixture, "clients").contains(2));
    }

    // On a host's server (MyISAM, the smallest max_allowed_packet) the deletions still all go: their IDs
    // would not fit one packet together, so they go in statements that each do.
    void deletionsStayWithinThePacket()
    {
        TPracticeRows rows;
        rows.GeneratedClients = 500;
        TEngineFixture fixture(5, rows);
        fixture.SetConfig("Settings", "SupprimerFichesEffacees", "1");
        TPracticeFixture::ExecuteRemote(fixture.RemoteAccess, "alter table events engine=MyISAM");
        Uploaded(fixture);
        const QList<int> before = RemoteIds(fixture, "events");
        const QList<int> gone = before.mid(10, int(before.size()) / 10 - 10);
        QVERIFY(gone.size() * 5 > 1100); // "1234," each: more than a packet of 1024 bytes
        fixture.ExecuteLocal(
            QStringLiteral("delete from events where ID >= %1 and ID <= %2").arg(gone.first()).arg(gone.last()));
        {
            const TGlobalVariable limit(fixture.RemoteAccess, "max_allowed_packet", "1024");
            fixture.Engine->VerifyBaseMySQLClick();
        }
        const QStringList &log = fixture.View.Log;
        QCOMPARE(CountStarting(log, "suppression events ID="), qsizetype(gone.size()));
        QCOMPARE(CountStarting(log, "error"), qsizetype(0));
        QCOMPARE(RemoteIds(fixture, "events"), fixture.LocalIds("events"));
        QVERIFY(log.contains(Summary("events", int(before.size() - gone.size()), int(before.size()), 0,
                                     QString::number(gone.size()) + " supprimées")));
    }

    // MySQL's keys are read range after range: rows on either side of a range's end are compared as
    // well, and every row only MySQL holds is counted.
    void comparesAcrossRangesOfKeys()
    {
        TEngineFixture fixture(5, SomeRows());
        Uploaded(fixture);
        const int onlyRemote = 25000; // below the local IDs, so that they fill more than a range
        QStringList values;
        for (int id = -onlyRemote; id < 0; ++id)
            values.append(QStringLiteral("(%1)").arg(id));
        TPracticeFixture::ExecuteRemote(fixture.RemoteAccess, "insert into clients (id) values " + values.join(','));
        const int stale = TPracticeFixedRows::FirstGeneratedId + 5;
        TPracticeFixture::ExecuteRemote(fixture.RemoteAccess,
                                        QStringLiteral("update clients set dt_edit = NULL where id = %1").arg(stale));
        const int local = int(fixture.LocalIds("clients").size());
        fixture.Engine->VerifyBaseMySQLClick();

        const QStringList &log = fixture.View.Log;
        QCOMPARE(CountStarting(log, "synchro clients "), qsizetype(1));
        QVERIFY(log.contains("synchro clients ID=" + QString::number(stale)));
        QVERIFY2(log.contains(Summary("clients", local, local + onlyRemote, 1, NotDeleted(onlyRemote))),
                 qPrintable(log.join('\n')));
        QCOMPARE(fixture.Remote(QStringLiteral("select count(*) from clients where dt_edit is null")),
                 QList<QStringList>({{QString::number(onlyRemote + 1)}})); // the fixed row 4 has none
    }

    // A stop asked while a table is compared ends it after the row in progress: what follows is neither
    // sent nor deleted, and the other tables are not verified.
    void interruptionStopsAfterTheRowInProgress()
    {
        TEngineFixture fixture(5, SomeRows());
        fixture.SetConfig("Settings", "SupprimerFichesEffacees", "1");
        Uploaded(fixture);
        TPracticeFixture::ExecuteRemote(fixture.RemoteAccess, "update clients set dt_edit = NULL where id in (1, 3)");
        TPracticeFixture::ExecuteRemote(fixture.RemoteAccess, "update animaux set dt_edit = NULL where id = 1");
        fixture.ExecuteLocal("delete from clients where ID = 4");
        // Handled at the pause that follows the first row compared: the sessions' opening and the server
        // form's calls handle events too, so the clicks are queued only once that row has passed. The
        // upload, the clearing and a timer tick are refused meanwhile.
        bool queued = false;
        fixture.View.OnProgress = [&fixture, &queued](const TSyncProgress &progress) {
            if (queued || progress.Table != "clients" || progress.TableRows < 1)
                return;
            queued = true;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [&fixture] {
                    fixture.Engine->btnUploadAllClick();
                    fixture.View.ConfirmationAnswer = true;
                    fixture.Engine->btnClearDatabaseClick();
                    fixture.Engine->TimerTimer();
                    fixture.Engine->VerifyBaseMySQLClick();
                },
                Qt::QueuedConnection);
        };
        fixture.Engine->VerifyBaseMySQLClick();
        fixture.View.OnProgress = nullptr;

        const QStringList &log = fixture.View.Log;
        const qsizetype at = log.indexOf("synchro clients ID=1");
        QVERIFY2(at > 0, qPrintable(log.join('\n')));
        QCOMPARE(log.mid(at + 1, 2), QStringList({"demande interruption vérification ----------------", "Break"}));
        QVERIFY(log.at(at + 3).startsWith("vérification clients : ") && log.at(at + 3).endsWith("(interrompue)"));
        QCOMPARE(log.mid(at + 4),
                 QStringList({"doDiconnectToDatabaseDistante: OK", "doDisconnectDatabaseLocale: OK", End}));
        // Row 3 was not reached; row 4 has no stamp on either side.
        QCOMPARE(fixture.Remote("select id from clients where dt_edit is null order by id"),
                 QList<QStringList>({{"3"}, {"4"}}));
        QVERIFY(RemoteIds(fixture, "clients").contains(4));
        QCOMPARE(fixture.Remote("select id from animaux where dt_edit is null order by id"),
                 QList<QStringList>({{"1"}, {"4"}})); // not verified
        QVERIFY(!log.contains("Ordre : vider la base MySQL"));
        QVERIFY(!log.contains("Ordre : Remonter toute la base CliniNova vers Internet"));
        QVERIFY(!log.contains("doSynchro -----------------------------------"));
        QVERIFY(fixture.View.Questions.isEmpty());
        QCOMPARE(fixture.View.Ends.size(), 1);
        QCOMPARE(fixture.View.Ends[0].Outcome, TSyncOutcome::Interrupted);
        QCOMPARE(fixture.View.State(), TSyncState::Idle);
    }

    // With HeureVerification, the first complete cycle of each day that starts at or after that time is
    // followed by a verification; a cycle that fails does not count, nor do the later ones that day.
    void startsAfterTheFirstCompleteCycleOfTheDay()
    {
        TDateTime now = TDateTime::Encode(2026, 3, 10, 1, 50);
        const TClockOverride clock([&now] { return now; });
        const TSteadyClockOverride steady([&now] { return now.Ticks() / 1000; });
        TEngineFixture fixture;
        fixture.SetConfig("Settings", "HeureVerification", "02:00");
        Uploaded(fixture);
        struct TStep
        {
            TDateTime At;
            bool FailRemote; // the cycle cannot reach MySQL
            bool Verified;
        };
        const QList<TStep> steps = {
            {TDateTime::Encode(2026, 3, 10, 1, 59), false, false}, // before the time
            {TDateTime::Encode(2026, 3, 10, 2, 0), true, false},   // at it, but the cycle fails
            {TDateTime::Encode(2026, 3, 10, 2, 5), false, true},   // the first complete one
            {TDateTime::Encode(2026, 3, 10, 2, 10), false, false}, // once a day
            {TDateTime::Encode(2026, 3, 11, 0, 5), false, false},  // the next day, before the time
            {TDateTime::Encode(2026, 3, 11, 2, 0), false, true},   // at the time exactly
        };
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const TStep &step = steps[i];
            now = step.At;
            if (step.FailRemote)
                TPracticeFixture::ExecuteRemote(fixture.RemoteAccess, "rename table events to events_away");
            // A row changed at the cycle's time, so that every cycle writes to MySQL.
            fixture.ExecuteLocal(QStringLiteral("update events set DT_EDIT = '%1 %2:%3:00' where ID = 1")
                                     .arg(step.At.Date().toString(Qt::ISODate))
                                     .arg(step.At.Hour(), 2, 10, QLatin1Char('0'))
                                     .arg(step.At.Minute(), 2, 10, QLatin1Char('0')));
            fixture.View.Log.clear();
            if (i == 0)
                fixture.Engine->StartSynchro();
            else
                fixture.Engine->TimerTimer();
            if (step.FailRemote)
                TPracticeFixture::ExecuteRemote(fixture.RemoteAccess, "rename table events_away to events");
            QVERIFY2(fixture.View.Log.contains("synchro events ID=1") != step.FailRemote,
                     qPrintable(fixture.View.Log.join('\n')));
            QVERIFY2(fixture.View.Log.contains(Order) == step.Verified, qPrintable(QString::number(i)));
            if (step.Verified) {
                // Right after the cycle's own lines, and periodic synchronisation goes on.
                QVERIFY(fixture.View.Log.indexOf(Order) > fixture.View.Log.indexOf("synchro events ID=1"));
                QVERIFY(fixture.View.Log.contains(End));
                QCOMPARE(fixture.View.State(), TSyncState::Cycle);
                QVERIFY(TSyncEngineProbe::PeriodicOn(*fixture.Engine) && !TSyncEngineProbe::Busy(*fixture.Engine));
            }
        }
        TSyncEngineProbe::StopSynchro(*fixture.Engine);
    }

    // A HeureVerification that is no time starts nothing and says so once.
    void badVerificationTimeIsReportedOnce()
    {
        TEngineFixture fixture;
        fixture.SetConfig("Settings", "HeureVerification", "25h");
        fixture.ExecuteLocal("update events set QUANTITE = 7 where ID = 5"); // so that the cycles complete
        fixture.Engine->StartSynchro();
        fixture.Engine->TimerTimer();
        const QStringList &log = fixture.View.Log;
        QCOMPARE(CountStarting(log, "HeureVerification=25h dans config.ini n'est pas une heure hh:mm"), qsizetype(1));
        QVERIFY(!log.contains(Order));
        TSyncEngineProbe::StopSynchro(*fixture.Engine);
    }

    // A verification only at rest: not while periodic synchronisation is on.
    void notStartedWhileSynchronisationRuns()
    {
        TEngineFixture fixture;
        fixture.Engine->StartSynchro();
        fixture.View.Log.clear();
        fixture.Engine->VerifyBaseMySQLClick();
        QVERIFY(!fixture.View.Log.contains(Order));
        TSyncEngineProbe::StopSynchro(*fixture.Engine);
    }

    // A table that the local database lacks deletes nothing in MySQL and fails alone, with its line as the
    // sessions open; the other tables are verified.
    void unreadableLocalTableDeletesNothing()
    {
        TEngineFixture fixture(5, SomeRows());
        fixture.SetConfig("Settings", "SupprimerFichesEffacees", "1");
        Uploaded(fixture);
        const QList<int> before = RemoteIds(fixture, "poids");
        fixture.ExecuteLocal("drop table poids");
        fixture.Engine->VerifyBaseMySQLClick();

        const QStringList &log = fixture.View.Log;
        QCOMPARE(CountStarting(log, "poids : "), qsizetype(1));
        QVERIFY2(log.contains("poids : la table poids n'existe pas dans la base CliniNova"),
                 qPrintable(log.join('\n')));
        QCOMPARE(RemoteIds(fixture, "poids"), before);
        QCOMPARE(CountStarting(log, "vérification poids"), qsizetype(0));
        QCOMPARE(CountStarting(log, "vérification "), qsizetype(FileOrder.size() - 1)); // the others
        QVERIFY(log.contains(End));
        QCOMPARE(fixture.View.Ends.last().Outcome, TSyncOutcome::Failed);
    }

    // Local IDs that do not increase (an ID column of text, sorted as text: "99" after "199") fail the
    // table with a line and delete nothing: the merge would take the row 99, which exists on both sides,
    // for one gone locally.
    void localIdsOutOfOrderDeleteNothing()
    {
        TEngineFixture fixture;
        fixture.SetConfig("Settings", "SupprimerFichesEffacees", "1");
        fixture.ExecuteLocal("drop table poids");
        fixture.ExecuteLocal("create table poids (ID varchar(10) not null primary key, ID_ANIMAL integer, "
                             "POIDS double precision, DT_PESEE timestamp, DT_EDIT timestamp)");
        for (int id = 99; id < 200; ++id) {
            fixture.ExecuteLocal("insert into poids (ID, ID_ANIMAL, POIDS, DT_EDIT) values (?, 1, 4.5, ?)",
                                 {QString::number(id), QVariant::fromValue(At(2026, 12, 1))});
            TPracticeFixture::ExecuteRemote(
                fixture.RemoteAccess,
                QStringLiteral("insert into poids (id, id_animal, poids, dt_edit) values (%1, 1, 4.5, '2026-12-01')")
                    .arg(id));
        }
        fixture.Engine->VerifyBaseMySQLClick();

        const QStringList &log = fixture.View.Log;
        const auto failure = std::find_if(log.begin(), log.end(), [](const QString &l) {
            return l.startsWith("exception: doVerifyTable(poids): la colonne ID de la table locale poids ne donne pas "
                                "des ID croissants (99 après 199)");
        });
        QVERIFY2(failure != log.end(), qPrintable(log.join('\n')));
        QCOMPARE(CountStarting(log, "suppression poids"), qsizetype(0));
        QCOMPARE(RemoteIds(fixture, "poids").size(), 101);
        QVERIFY(RemoteIds(fixture, "poids").contains(99));
        QCOMPARE(fixture.View.Ends.last().Outcome, TSyncOutcome::Failed);
    }

    // A server that answers the range of keys with 2,000,000 rows, as an attacker filling memory would:
    // the table fails with a line once more rows came than the range asks for, within the memory of the
    // range, and nothing is sent or deleted.
    void aHostileAnswerFailsItsTableWithinMemory()
    {
        TFakeMySQLServer::TPlay play;
        play.Request = TFakeMySQLServer::TRequest::Accept;
        play.KeyRows = 2000000;
        TFakeMySQLServer server(play);
        TEngineFixture fixture;
        fixture.SetConfig("MySQL_Database", "Host", "127.0.0.1");
        fixture.SetConfig("MySQL_Database", "Port", QString::number(server.Port()));
        fixture.SetConfig("MySQL_Database", "SslMode", "DISABLED");

        ResetPeakMemory();
        const qint64 before = PeakMemoryKiB();
        fixture.Engine->VerifyBaseMySQLClick();
        const qint64 grown = PeakMemoryKiB() - before;

        const QStringList &log = fixture.View.Log;
        const qsizetype failure =
            log.indexOf("exception: doVerifyTable(clients): Le serveur MySQL a répondu par plus de 20000 lignes à une "
                        "lecture qui en demandait au plus 20000 : la lecture est arrêtée et la session fermée");
        QVERIFY2(failure > 0, qPrintable(log.join('\n')));
        QVERIFY2(log.value(failure + 1).startsWith("vérification clients : ") &&
                     log.value(failure + 1).endsWith(" (incomplète)"),
                 qPrintable(log.value(failure + 1)));
        QCOMPARE(CountStarting(log, "synchro "), qsizetype(0));
        QCOMPARE(CountStarting(log, "suppression "), qsizetype(0));
        QVERIFY(log.contains(End));
        QCOMPARE(fixture.View.Ends.last().Outcome, TSyncOutcome::Failed);
        QVERIFY2(server.RowsSent() < play.KeyRows / 2, qPrintable(QString::number(server.RowsSent())));
        qInfo("peak resident memory of the verification: %lld KiB above what it was before", grown);
        // The keys held whole took 1.4 GiB; a range of 20,000 keys takes well under a MiB.
        QVERIFY2(grown < 32 * 1024, qPrintable(QString::number(grown)));
    }
};

QTEST_GUILESS_MAIN(TstVerifyRemote)
#include "tst_sync_verification.moc"
