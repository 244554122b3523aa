/*
 * These tests run whole sync cycles from the local practice database to a real MySQL server and
 * compare what arrives there as text. Each test builds its own engine fixture, sets the start of
 * the window in the history, sets FNow as its end, and only then calls StartSynchro. Results are
 * read from three places: the remote rows, the log kept by the recording view, and the ends and
 * refused rows kept by the history. Faults are provoked through the configuration or through a
 * fixed row whose value cannot be converted.
 */
#include "fixtures/u_engine_fixture.h"
#include "fixtures/u_test_helpers.h"
#include "fixtures/u_test_servers.h"
#include "support/u_clock.h"

#include <QTest>

namespace {

const QString Accented = TPracticeFixedRows::AccentedText;
// On this night clocks in much of Europe jump from 02:00 to 03:00, so 02:30 does not exist there.
// A conversion passing through local time would shift it; the tests expect the same text back.
const QString Gap = QStringLiteral("2026-03-29 02:30:00");
// On this night the hour from 02:00 to 03:00 comes twice under the same clock rules, so 02:30 is
// ambiguous. It must still arrive unchanged.
const QString Fold = QStringLiteral("2026-10-25 02:30:00");
// Stands for a remote NULL in the expected rows, which keeps it apart from an empty text: clients
// 4 has "" as prenom but Null as dt_creation.
const QString Null = QStringLiteral("<NULL>");

} // namespace

class TstSynchroRecord : public QObject
{
    Q_OBJECT

private:
    // The end of the window for the next cycle. Set it before each StartSynchro, since the
    // override made in init reads it.
    TDateTime FNow;
    std::unique_ptr<TClockOverride> FClock;

    // Rows 1 to 3 of every table and row 4 (moved into the window), but not events 5.
    void SendFixedRows(TEngineFixture &fixture)
    {
        // The stamp 2026-01-01 lies between the window's start, 2025-01-01, and its end,
        // 2026-06-01, so row 4 is sent along with rows 1 to 3.
        for (const QString table : {"clients", "animaux", "poids", "relances", "events"})
            fixture.ExecuteLocal("update " + table + " set DT_EDIT = ? where ID = 4",
                                 {QVariant::fromValue(At(2026, 1, 1))});
        fixture.History->LastDateTimeSynchroFrom = At(2025, 1, 1);
        FNow = At(2026, 6, 1);
        fixture.Engine->StartSynchro();
        QVERIFY2(Matching(fixture.View.Log, "error").isEmpty(), qPrintable(fixture.View.Log.join('\n')));
    }

private slots:
    // Every case needs the test servers: one check for all of them.
    void initTestCase()
    {
        if (!TTestServers::Available())
            return;
    }

    void init()
    {
        // The lambda reads FNow at each call instead of copying it, so a test can move the time
        // between two cycles without replacing the override.
        FClock = std::make_unique<TClockOverride>([this] { return FNow; });
    }
    void cleanup() { FClock.reset(); }

    // Each case reads one table back in ID order. The columns are chosen to cover flags, decimals,
    // accents, empty texts, NULLs and the two awkward clock times.
    void everyConversionArrives_data()
    {
        QTest::addColumn<QString>("select");
        QTest::addColumn<QList<QStringList>>("rows");

        QTest::newRow("clients: texts, CHAR(1) flags, doubles, time stamps")
            << "select id, nom, prenom, ville, actif, solde, dt_creation, dt_edit from clients order by id"
            << QList<QStringList>({
                   {"1", Accented, Accented, "Besançon", "1", "1234.5", "2020-01-15 10:00:00", "2025-01-10 08:00:00"},
                   {"2", "Martin", "Paul", "Lyon", "0", "-12.75", Gap, "2025-02-10 09:30:00"},
                   {"3", "Durand", "Zoé", "Nantes", "0", "0.1", Fold, Gap},
                   {"4", "Petit", "", "", "0", "0", Null, "2026-01-01 00:00:00"},
               });
        QTest::newRow("animaux: SMALLINT flag and NULLs")
            << "select id, id_client, nom, espece, sterilise, decede, dt_naissance from animaux order by id"
            << QList<QStringList>({
                   {"1", "1", "Réglisse", "Chat européen", "1", "1", "2018-05-01 00:00:00"},
                   {"2", "2", "Max", "Chien", "0", "0", Gap},
                   {"3", "3", "Noisette", "Lapin bélier", "0", "0", Fold},
                   {"4", "1", "Cœur", "", "1", "0", Null},
               });
        QTest::newRow("poids") << "select id, id_animal, poids, dt_pesee from poids order by id"
                               << QList<QStringList>({
                                      {"1", "1", "4.25", "2025-01-05 09:15:00"},
                                      {"2", "2", "32.8", Gap},
                                      {"3", "3", "0", Fold},
                                      {"4", "1", "4.3", Null},
                                  });
        QTest::newRow("relances") << "select id, id_animal, libelle, faite, dt_relance from relances order by id"
                                  << QList<QStringList>({
                                         {"1", "1", Accented, "1", Fold},
                                         {"2", "2", "Vermifuge", "0", "2025-09-01 09:00:00"},
                                         {"3", "3", "", "0", Null},
                                         {"4", "1", "Détartrage", "0", Gap},
                                     });
        QTest::newRow("events") << "select id, id_animal, libelle, montant, quantite, dt_event from events order by id"
                                << QList<QStringList>({
                                       {"1", "1", Accented, "45.5", "1", "2025-01-05 09:15:00"},
                                       {"2", "2", "Stérilisation", "180", "3", Gap},
                                       {"3", "3", "", "0", "0", Null},
                                       {"4", "1", "Consultation", "35", "2", Fold},
                                   });
    }

    void everyConversionArrives()
    {
        QFETCH(QString, select);
        QFETCH(QList<QStringList>, rows);
        TEngineFixture fixture;
        SendFixedRows(fixture);
        QCOMPARE(fixture.Remote(select), rows);
    }

    // Two cycles over the same row: the second must update it in place, with the values and
    // mappings in force at that time.
    void rowSentAgainKeepsOneRowWithTheLatestValues()
    {
        TEngineFixture fixture;
        SendFixedRows(fixture);
        // The second mapping of clients (nom) loses its type: MySQL then receives NULL for it.
        fixture.SetConfig("Table_clients", "Type_2", "0");
        // The new stamp, 2026-07-01, falls after the first cycle's end (2026-06-01) and before the
        // second's (2026-08-01), so the second cycle picks the row up again.
        fixture.ExecuteLocal("update clients set PRENOM = ?, DT_EDIT = ? where ID = 2",
                             {QStringLiteral("Pierre-Hervé"), QVariant::fromValue(At(2026, 7, 1))});
        FNow = At(2026, 8, 1);
        fixture.Engine->StartSynchro();
        // A count of 1 proves that the row was not added a second time. nom turns to NULL although
        // the local name is unchanged, because its mapping has no type any more.
        QCOMPARE(fixture.Remote("select count(*), nom, prenom, dt_edit from clients where id = 2"),
                 QList<QStringList>({{"1", Null, "Pierre-Hervé", "2026-07-01 00:00:00"}}));
        QCOMPARE(fixture.RemoteCount("clients"), 4);
    }

    // A row that cannot be converted is logged and set aside without holding back the window.
    void valueBeyondItsConversionFailsItsRow()
    {
        TEngineFixture fixture;
        const TDateTime from = At(2026, 10, 1);
        fixture.History->LastDateTimeSynchroFrom = from;
        FNow = At(2026, 11, 1); // events 5 alone, whose QUANTITE does not fit 32 bits
        fixture.Engine->StartSynchro();
        const QStringList errors = Matching(fixture.View.Log, "error synchro ");
        QCOMPARE(errors, QStringList({"error synchro events ID=5"}));
        // The cause is logged right after the line naming the row, hence the look at index at + 1.
        const qsizetype at = fixture.View.Log.indexOf(errors.first());
        QVERIFY(fixture.View.Log.value(at + 1).startsWith("exception: "));
        QCOMPARE(fixture.RemoteCount("events"), 0);
        // The window moves on; the row is kept, to be tried again at every cycle.
        QCOMPARE(fixture.History->LastDateTimeSynchroFrom, FNow);
        // The window has moved past this row's stamp, so this list is what still marks it for
        // another try.
        QCOMPARE(fixture.History->RefusedRows("events"), QList<qint32>({5}));
    }

    // Column names come from the configuration and become part of the SQL text, so one with a
    // character outside the accepted set must fail its table before any row is sent.
    void foreignTextInAColumnNameSendsNothing()
    {
        TEngineFixture fixture;
        fixture.SetConfig("Table_clients", "CN_1", "ID from clients; --");
        const TDateTime from = At(2025, 1, 1);
        fixture.History->LastDateTimeSynchroFrom = from;
        FNow = At(2026, 6, 1);
        fixture.Engine->StartSynchro();
        QCOMPARE(Matching(fixture.View.Log, "exception: "),
                 QStringList({"exception: doSelectRecordChangedOnDatabaseLocale(clients): nom refusé dans config.ini, "
                              "section Table_clients, clé CN_1 : \"ID from clients; --\" (seuls les lettres, les "
                              "chiffres, _ et $ sont admis)"}));
        QVERIFY(Matching(fixture.View.Log, "synchro clients").isEmpty());
        QCOMPARE(fixture.RemoteCount("clients"), 0);
        // clients keeps its window; the other tables go on.
        QCOMPARE(fixture.History->LastDateTimeSynchroFrom, from);
        // Each table has its own end: clients stays at 2025-01-01 while animaux moves to
        // 2026-06-01. The common start checked above stays with the table that lags behind.
        QCOMPARE(fixture.History->TableEnd("clients"), from);
        QCOMPARE(fixture.History->TableEnd("animaux"), FNow);
        // Three and not four: SendFixedRows is not used here, so row 4 keeps a stamp outside the
        // window.
        QCOMPARE(fixture.RemoteCount("animaux"), 3);
    }

    // Each case spoils one key of Table_clients: either no field is mapped at all, or the first
    // mapping reads NOM and leaves no source for the ID.
    void unusableMappingsFailBeforeAnyRow_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("saying");
        QTest::newRow("no mapping") << "FieldCount"
                                    << "0"
                                    << "aucune correspondance";
        QTest::newRow("local ID not mapped") << "CN_1"
                                             << "NOM"
                                             << "la colonne ID";
    }

    void unusableMappingsFailBeforeAnyRow()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, saying);
        TEngineFixture fixture;
        fixture.SetConfig("Table_clients", key, value);
        fixture.History->LastDateTimeSynchroFrom = At(2025, 1, 1);
        FNow = At(2026, 6, 1);
        fixture.Engine->StartSynchro();
        const QStringList exceptions = Matching(fixture.View.Log, "exception: ");
        QVERIFY(!exceptions.isEmpty());
        // The first exception must name the table in brackets and give the cause, so that an
        // unrelated failure cannot pass for the expected one.
        QVERIFY2(exceptions.first().contains("(clients)") && exceptions.first().contains(saying),
                 qPrintable(exceptions.first()));
        QVERIFY(Matching(fixture.View.Log, "synchro clients").isEmpty());
        QCOMPARE(fixture.RemoteCount("clients"), 0);
        // The end of clients stays at the window's start, so its rows are still due at the next
        // cycle.
        QCOMPARE(fixture.History->TableEnd("clients"), At(2025, 1, 1));
    }
};

QTEST_GUILESS_MAIN(TstSynchroRecord)
#include "tst_sync_record.moc"
