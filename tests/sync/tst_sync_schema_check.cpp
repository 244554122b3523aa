/*
 * These tests spoil one mapping or one remote table, run an operation, and check that the mismatch
 * stops that table alone. The same cases go through a sync cycle and through a full upload, since
 * both must make the check. The order matters: the configuration and the remote structure are
 * changed first, then the operation is started, as the check takes place when its sessions open.
 * The outcome is read from the log, the remote row counts and, for a cycle, the end kept for each
 * table.
 */
#include "fixtures/u_engine_fixture.h"
#include "fixtures/u_test_helpers.h"
#include "fixtures/u_test_servers.h"
#include "support/u_clock.h"

#include <QTest>

namespace {

// Which entry point a case goes through: StartSynchro for Cycle, btnUploadAllClick for Upload.
enum class TOperation
{
    Cycle,
    Upload,
};

} // namespace

// Lets the enum travel through the test table as a QVariant. The macro has to stand at global
// scope, hence its place after the unnamed namespace.
Q_DECLARE_METATYPE(TOperation)

// The mappings held against both databases as an operation opens its sessions, with the real servers: each
// mismatch of animaux is one line, nothing of animaux reaches MySQL, and the tables around it are sent.
class TstSchemaCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!TTestServers::Available())
            return;
    }

    void mismatchFailsItsTableOnly_data()
    {
        QTest::addColumn<TOperation>("operation");
        QTest::addColumn<QString>("key"); // of Table_animaux, set to value
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("remote"); // a statement on the MySQL side
        QTest::addColumn<QString>("line");
        // A case changes either the configuration (key and value) or the MySQL table (remote). The
        // members left empty tell the test to skip that step.
        const struct
        {
            const char *name;
            QString key, value, remote, line;
        } cases[] = {
            {"local column missing",
             "CN_4",
             "RACE",
             {},
             "animaux : la colonne RACE (CN_4) n'existe pas dans la table CliniNova animaux"},
            {"remote column missing",
             {},
             {},
             "alter table animaux drop column espece",
             "animaux : la colonne MySQL espece (MySQL_4) n'existe pas dans la table MySQL animaux"},
            {"no key",
             {},
             {},
             "alter table animaux drop primary key",
             "animaux : la table MySQL animaux n'a ni clé primaire ni clé unique sur la seule colonne id, que remplit "
             "ID : une fiche envoyée de nouveau y serait ajoutée une seconde fois au lieu d'être mise à jour"},
            {"text into an integer",
             {},
             {},
             "alter table animaux modify espece INT",
             "animaux : la colonne MySQL espece (MySQL_4), de type %1, ne prend pas du texte (Type_4=1, de la colonne "
             "CliniNova ESPECE de type VARCHAR(40))"},
        };
        // Every case is added twice, once for each operation: 4 cases give 8 rows. The operation's
        // name in the tag keeps the two apart in a report.
        for (const auto &c : cases) {
            QTest::addRow("cycle, %s", c.name) << TOperation::Cycle << c.key << c.value << c.remote << c.line;
            QTest::addRow("full upload, %s", c.name) << TOperation::Upload << c.key << c.value << c.remote << c.line;
        }
    }

    void mismatchFailsItsTableOnly()
    {
        QFETCH(TOperation, operation);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, remote);
        QFETCH(QString, line);
        TEngineFixture fixture;
        if (!key.isEmpty())
            fixture.SetConfig("Table_animaux", key, value);
        if (!remote.isEmpty())
            TPracticeFixture::ExecuteRemote(fixture.RemoteAccess, remote);
        // The override has to live until the operation has ended, so it is held in a local
        // variable. For a cycle, this time is the end of the window.
        const TClockOverride clock([] { return At(2026, 6, 1); });
        if (operation == TOperation::Cycle) {
            // Only a cycle works from a window; the full upload is started without one.
            fixture.History->LastDateTimeSynchroFrom = At(2025, 1, 1);
            fixture.Engine->StartSynchro();
        } else {
            fixture.Engine->btnUploadAllClick();
        }

        // As the server writes the type: "int(11)" on MariaDB, "int" on MySQL 8.
        if (line.contains("%1"))
            line = line.arg(fixture
                                .Remote("select column_type from information_schema.columns where table_schema = "
                                        "database() and table_name = 'animaux' and column_name = 'espece'")
                                .value(0)
                                .value(0));
        const QStringList &log = fixture.View.Log;
        // The whole list is compared, so a second line about animaux would fail the test as much
        // as a missing one.
        QCOMPARE(Matching(log, "animaux : "), QStringList({line}));
        // Both wordings are looked for, as a cycle and a full upload announce a table differently.
        // The same check can then serve either operation.
        QVERIFY2(Matching(log, "synchro animaux").isEmpty() && Matching(log, "upload table\"animaux\"").isEmpty(),
                 qPrintable(log.join('\n')));
        QCOMPARE(fixture.RemoteCount("animaux"), 0);
        // clients and poids hold rows although animaux between them failed, which shows that the
        // operation went on after the mismatch.
        QVERIFY(fixture.RemoteCount("clients") > 0);
        QVERIFY(fixture.RemoteCount("poids") > 0);
        // One failed table is enough for the operation to end as Failed, even with the others
        // sent.
        QCOMPARE(fixture.View.Ends.last().Outcome, TSyncOutcome::Failed);
        if (operation == TOperation::Cycle) {
            // animaux stays at the window's start, 2025-01-01, so its rows remain due once the
            // mapping fits; poids moves on to 2026-06-01.
            QCOMPARE(fixture.History->TableEnd("animaux"), At(2025, 1, 1));
            QCOMPARE(fixture.History->TableEnd("poids"), At(2026, 6, 1));
        }
    }

    // The practice as it is set up: no line, every table sent; one select a side and a session, each read
    // before its session is told open.
    void fittingMappingsSayNothing()
    {
        TEngineFixture fixture;
        fixture.Engine->btnUploadAllClick();
        const QStringList &log = fixture.View.Log;
        // Each prefix is a table name followed by " : ", the form in which mismatches are logged.
        for (const char *table : {"clients : ", "animaux : ", "poids : ", "events : ", "relances : "})
            QVERIFY2(Matching(log, table).isEmpty(), qPrintable(log.join('\n')));
        // Without this, the silence above could also mean that the mappings were never compared.
        // Finding no such line rules that out.
        QCOMPARE(Matching(log, "Les correspondances n'ont pas pu"), QStringList());
        QVERIFY(fixture.RemoteCount("animaux") > 0);
    }
};

QTEST_MAIN(TstSchemaCheck)
#include "tst_sync_schema_check.moc"
