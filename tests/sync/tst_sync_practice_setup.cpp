/*
 * Runs the set-up of a practice on real local and MySQL databases and checks its questions, its
 * log lines and the tables it leaves. The path is the same in each test that creates tables:
 * ProposeMappings reads the local database, TakeEveryProposal puts the answer into the practice's
 * context, and CreateRemoteTables works from that context, asking through one callback for tables
 * and another for columns. Expected and Normalised bring a local value and its MySQL copy to the
 * same text, so that a full upload can be compared value by value. Each test builds its own
 * TNewPractice.
 */
#include "core/u_objet_TContext.h"
#include "core/u_objet_THistory.h"
#include "db/u_db_local.h"
#include "db/u_db_remote.h"
#include "db/u_db_remote_schema.h"
#include "fixtures/u_new_practice.h"
#include "fixtures/u_practice_fixture.h"
#include "fixtures/u_recording_view.h"
#include "fixtures/u_test_helpers.h"
#include "fixtures/u_test_servers.h"
#include "sync/u_sync_engine.h"
#include "sync/u_sync_log.h"
#include "sync/u_sync_mapping_check.h"
#include "sync/u_sync_practice_setup.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// What MySQL must hold for a local value, by the mapping's type: the value as that type reads it, exactly.
QString Expected(const TLocalField &field, int type, const QString &remoteType)
{
    // The numbers are the mapping's FieldType, as ProposeMappings gives them: 1 text, 2 integer, 3
    // flag, 4 number with decimals; 5, a date and time, falls to default. Only default looks for
    // NULL, so a NULL under the other types is expected as whatever the field's text or number
    // reading gives.
    switch (type) {
    case 1: {
        QString text = field.AsString();
        // The type has to start with char, so a varchar keeps its trailing blanks: "ab  " becomes
        // "ab" for char(4) and stays as it is for varchar(4).
        if (remoteType.startsWith(QStringLiteral("char")))
            while (text.endsWith(QLatin1Char(' ')))
                text.chop(1); // MySQL gives a CHAR back without its padding
        return text;
    }
    case 2:
        return QString::number(field.AsInteger());
    case 3:
        // A character flag is 1 for exactly T and 0 for the rest, blanks included; a numeric one
        // goes as its integer.
        return field.IsCharacter() ? QString::number(field.AsString() == QStringLiteral("T") ? 1 : 0)
                                   : QString::number(field.AsInteger());
    case 4:
        // An integer column is expected to hold the value cut towards zero, so 3.9 gives 3.
        // Otherwise 17 significant digits are enough to tell any two doubles apart, which makes
        // the comparison exact.
        return remoteType.contains(QStringLiteral("int")) ? QString::number(qint64(field.AsFloat()))
                                                          : QString::number(field.AsFloat(), 'g', 17);
    default: {
        if (field.IsNull())
            return QStringLiteral("<NULL>");
        const TDateTime value = field.AsDateTime();
        const QString date = value.Date().toString(QStringLiteral("yyyy-MM-dd"));
        if (remoteType == QStringLiteral("date"))
            return date;
        const QString seconds = date + QStringLiteral(" %1:%2:%3")
                                           .arg(value.Hour(), 2, 10, QLatin1Char('0'))
                                           .arg(value.Minute(), 2, 10, QLatin1Char('0'))
                                           .arg(value.Second(), 2, 10, QLatin1Char('0'));
        // A plain DATETIME holds whole seconds: the fraction is expected cut, not rounded, so
        // 10:20:30.9 gives 10:20:30.
        if (remoteType == QStringLiteral("datetime"))
            return seconds;
        // Four digits for DATETIME(4): 123400 microseconds give 1234, and 5000 give 50, padded to
        // 0050. Without the padding .0050 would read as .50.
        return seconds + QStringLiteral(".%1").arg(value.Microsecond() / 100, 4, 10, QLatin1Char('0'));
    }
    }
}

QString Normalised(const QString &remote, int type, const QString &remoteType)
{
    // MySQL may write a double in another form than Qt, so its text is parsed and printed again
    // with the 17 digits Expected uses: 3.50 and 3.5 both become 3.5. The test for int has to stay
    // the same as in Expected, or the two sides would be formatted differently.
    if (type == 4 && !remoteType.contains(QStringLiteral("int")))
        return QString::number(remote.toDouble(), 'g', 17);
    return remote;
}

} // namespace

// The set-up of a practice against the real servers: mappings proposed from its local database, the remote
// tables created from them, the columns they lack added, each after its question.
class TstPracticeSetup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!TTestServers::Available())
            return;
    }

    void mappingsProposedFromThePractice()
    {
        TNewPractice practice;
        TPracticeSetup setup(*practice.Context, practice.Log, practice.AppFolder);
        const auto proposals = setup.ProposeMappings();
        // QVERIFY leaves the method on failure, so the lines below never dereference an empty
        // result.
        QVERIFY(proposals);
        QCOMPARE(proposals->size(), 5);
        QStringList shown;
        for (const TPracticeSetup::TTableProposal &proposal : *proposals) {
            QStringList mappings;
            for (const TProposedMapping &mapping : proposal.Mappings)
                mappings.append(QStringLiteral("%1=%2:%3")
                                    .arg(mapping.MySQLFieldName, mapping.LocalFieldName)
                                    .arg(mapping.FieldType));
            shown.append(proposal.Table + QStringLiteral(" ") + mappings.join(QLatin1Char(' ')));
        }
        // the flags of the practice hold a t as well, which no flag keeps: they go as their text
        QCOMPARE(shown, QStringList({
                            "clients id=ID:2 nom=NOM:1 prenom=PRENOM:1 ville=VILLE:1 actif=ACTIF:1 solde=SOLDE:4 "
                            "dt_creation=DT_CREATION:5",
                            "animaux id=ID:2 id_client=ID_CLIENT:2 nom=NOM:1 espece=ESPECE:1 sterilise=STERILISE:2 "
                            "decede=DECEDE:1 dt_naissance=DT_NAISSANCE:5",
                            "poids id=ID:2 id_animal=ID_ANIMAL:2 poids=POIDS:4 dt_pesee=DT_PESEE:5",
                            "relances id=ID:2 id_animal=ID_ANIMAL:2 libelle=LIBELLE:1 faite=FAITE:1 "
                            "dt_relance=DT_RELANCE:5",
                            "events id=ID:2 id_animal=ID_ANIMAL:2 libelle=LIBELLE:1 montant=MONTANT:4 "
                            "quantite=QUANTITE:4 dt_event=DT_EVENT:5",
                        }));
        QVERIFY(proposals->first().Mappings.first().Required);
        const QStringList log = practice.View.Log;
        QCOMPARE(log.at(1), QStringLiteral("Ordre : proposer les correspondances"));
        // DT_EDIT is in neither figure and in no proposal, though the local table has it: the
        // set-up adds dt_edit to the MySQL table by itself.
        QVERIFY(log.contains(QStringLiteral("poids : 4 colonne(s) proposée(s) sur 4")));
        QCOMPARE(log.last(), QStringLiteral("FIN : proposer les correspondances"));
    }

    // A CHAR(1) is a flag only when it holds T or F and nothing else but blanks, whatever its collation.
    void flagsAreToldFromCodes_data()
    {
        QTest::addColumn<QString>("declaration");
        // One value for each of the poids IDs 1 to 4, so a list needs four; a QVariant without a
        // value is NULL.
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<int>("type");
        QTest::newRow("T, F and NULL") << "CHAR(1)" << QVariantList{"T", "F", QVariant(), "T"} << 3;
        // Blank and empty come out alike, since CHAR pads to its width.
        QTest::newRow("T, F and blanks") << "CHAR(1)" << QVariantList{"T", " ", "F", ""} << 3;
        QTest::newRow("a t among them") << "CHAR(1)" << QVariantList{"T", "F", "t", "T"} << 1;
        QTest::newRow("codes") << "CHAR(1)" << QVariantList{"M", "F", "F", QVariant()} << 1;
        QTest::newRow("NULL only") << "CHAR(1)" << QVariantList{QVariant(), QVariant(), QVariant(), QVariant()} << 1;
        // This collation holds t equal to T, so a comparison in the column's own collation would
        // take the t for a flag value.
        QTest::newRow("collation that ignores case, with a t")
            << "CHAR(1) CHARACTER SET UTF8 COLLATE UNICODE_CI" << QVariantList{"T", "t", "F", "T"} << 1;
        QTest::newRow("an accented letter") << "CHAR(1) CHARACTER SET UTF8" << QVariantList{"T", "é", "F", "T"} << 1;
        QTest::newRow("wider than one") << "CHAR(2)" << QVariantList{"T", "F", "T", "F"} << 1;
    }
    void flagsAreToldFromCodes()
    {
        QFETCH(QString, declaration);
        QFETCH(QVariantList, values);
        QFETCH(int, type);
        TNewPractice practice;
        // The new column comes after the others, which is why the mapping checked below is the
        // last of its table.
        TPracticeFixture::ExecuteLocal(practice.Local, QStringLiteral("alter table poids add DRAPEAU ") + declaration);
        for (int id = 1; id <= 4; ++id)
            TPracticeFixture::ExecuteLocal(practice.Local, QStringLiteral("update poids set DRAPEAU = ? where ID = ?"),
                                           {values.at(id - 1), id});
        TPracticeSetup setup(*practice.Context, practice.Log, practice.AppFolder);
        const auto proposals = setup.ProposeMappings();
        QVERIFY2(proposals, qPrintable(practice.View.Log.join('\n')));
        const TPracticeSetup::TTableProposal &poids = proposals->at(2);
        QCOMPARE(poids.Table, QStringLiteral("poids"));
        QCOMPARE(poids.Mappings.last().LocalFieldName, QStringLiteral("DRAPEAU"));
        QCOMPARE(poids.Mappings.last().FieldType, type);
    }

    // The must-show of the set-up: an empty MySQL database and no mapping; the mappings proposed and taken,
    // the tables created, a full upload; every value as its mapping reads it; a second run creates nothing.
    void aPracticeSetUpFromNothing()
    {
        TNewPractice practice;
        {
            TPracticeSetup setup(*practice.Context, practice.Log, practice.AppFolder);
            const auto proposals = setup.ProposeMappings();
            QVERIFY(proposals);
            // CreateRemoteTables reads the mappings from the context, so the proposals have to be
            // taken before it runs.
            practice.TakeEveryProposal(*proposals);
        }
        QStringList askedTables;
        QStringList askedColumns;
        {
            TPracticeSetup setup(*practice.Context, practice.Log, practice.AppFolder);
            // Each callback gets the names the question is about and answers whether to go on; the
            // names are kept to check what was asked.
            const TPracticeSetup::TCreation creation = setup.CreateRemoteTables(
                [&](const QStringList &tables) {
                    askedTables = tables;
                    return true;
                },
                [&](const QStringList &columns) {
                    askedColumns = columns;
                    return true;
                });
            QVERIFY(creation.Done);
            QCOMPARE(creation.Created, QStringList({"clients", "animaux", "poids", "relances", "events"}));
        }
        QCOMPARE(askedTables, QStringList({"clients", "animaux", "poids", "relances", "events"}));
        // Tables just made have all their columns, so the second question is never put.
        QVERIFY(askedColumns.isEmpty());
        const QStringList statements = Matching(practice.View.Log, QStringLiteral("CREATE TABLE "));
        QCOMPARE(statements.size(), 5);
        // Type 2 becomes INT, 4 DOUBLE and 5 DATETIME(4). Only the required id is NOT NULL;
        // dt_edit comes from no mapping and is a DATETIME without fraction.
        QCOMPARE(statements.at(2),
                 QStringLiteral("CREATE TABLE poids (id INT NOT NULL, id_animal INT NULL, poids DOUBLE "
                                "NULL, dt_pesee DATETIME(4) NULL, dt_edit DATETIME NULL, PRIMARY KEY "
                                "(id)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"));

        // the tables made pass the checks of every operation
        {
            TRemoteConnection connection;
            TTestServers::Connect(connection, practice.Remote);
            QStringList names;
            for (const TTableDef *table : practice.Context->Tables)
                names.append(table->TableName);
            const TRemoteSchema remote = ReadRemoteSchema(connection, names);
            for (const TTableDef *table : practice.Context->Tables)
                QCOMPARE(RemoteMismatches(*table, remote, nullptr), QStringList());
        }

        // a full upload, by the program as it runs at the practice
        practice.Reload();
        TRecordingView view;
        THistory history(practice.AppFolder);
        {
            TSyncEngine engine(*practice.Context, history, practice.AppFolder, view);
            engine.btnUploadAllClick();
        }
        QVERIFY2(Matching(view.Log, QStringLiteral("exception:")).isEmpty(), qPrintable(view.Log.join('\n')));
        QVERIFY2(Matching(view.Log, QStringLiteral("error ")).isEmpty(), qPrintable(view.Log.join('\n')));
        // held against both schemas as its sessions opened, and nothing found wrong
        QCOMPARE(view.Ends.last().Outcome, TSyncOutcome::Completed);

        // every value of every row, as its mapping reads it
        TLocalDatabase database;
        database.DatabaseName = practice.Local.DatabaseName();
        database.UserName = practice.Local.User;
        database.Password = practice.Local.Password;
        database.Connect();
        database.DefaultTransaction().StartTransaction();
        int values = 0;
        for (const TTableDef *table : practice.Context->Tables) {
            QStringList local;
            QStringList remote;
            // Both lists follow the order of the mappings, so index c means the same field in the
            // two queries below.
            for (qsizetype i = 0; i < table->Fields.Count(); ++i) {
                local.append(table->Fields.Items(i).LocalFieldName);
                remote.append(table->Fields.Items(i).MySQLFieldName);
            }
            // COLUMN_TYPE keeps the precision, so dt_pesee reads datetime(4) and dt_edit datetime;
            // Expected needs that difference to decide on the fraction.
            QStringList types;
            for (const QStringList &row : practice.QueryRemote(
                     QStringLiteral("select COLUMN_NAME, COLUMN_TYPE from information_schema.COLUMNS where "
                                    "TABLE_SCHEMA = DATABASE() and TABLE_NAME = '%1'")
                         .arg(table->TableName)))
                types.append(row.at(0) + QLatin1Char('=') + row.at(1));
            // Splits at the first = only, so a type that contains the sign, as an enum could,
            // stays whole. An unknown column gives an empty text.
            const auto typeOf = [&](const QString &column) {
                for (const QString &entry : std::as_const(types))
                    if (entry.section(QLatin1Char('='), 0, 0) == column)
                        return entry.section(QLatin1Char('='), 1);
                return QString();
            };
            // Both queries sort by ID, which pairs the rows by position, and both put dt_edit
            // last, after the mapped columns.
            const QList<QStringList> rows =
                practice.QueryRemote(QStringLiteral("select %1, dt_edit from %2 order by id")
                                         .arg(remote.join(QStringLiteral(", ")), table->TableName));
            TLocalQuery query(database, database.DefaultTransaction());
            query.SetSQL(QStringLiteral("select %1, DT_EDIT from %2 order by ID")
                             .arg(local.join(QStringLiteral(", ")), table->TableName));
            qsizetype row = 0;
            for (query.Open(); !query.Eof(); query.Next(), ++row) {
                // Stops before rows.at(row) would run past the end when MySQL holds fewer rows
                // than the local table.
                QVERIFY2(row < rows.size(), qPrintable(table->TableName));
                // One step past the mappings on purpose: for poids, c runs from 0 to 4, where 0 to
                // 3 are mapped columns and 4 is dt_edit, read as type 5.
                for (qsizetype c = 0; c <= table->Fields.Count(); ++c) {
                    const bool stamp = c == table->Fields.Count();
                    const int type = stamp ? 5 : table->Fields.Items(c).FieldType;
                    const QString column = stamp ? QStringLiteral("dt_edit") : remote.at(c);
                    const QString remoteType = typeOf(column);
                    // Both sides carry the same table, column and ID, so a difference can only
                    // come from the value, and the failure tells where it is. Field(0) is the ID
                    // because each table's first mapping is ID.
                    QCOMPARE(QStringLiteral("%1.%2 ID=%3: %4")
                                 .arg(table->TableName, column, query.Field(0).AsString(),
                                      Normalised(rows.at(row).at(c), type, remoteType)),
                             QStringLiteral("%1.%2 ID=%3: %4")
                                 .arg(table->TableName, column, query.Field(0).AsString(),
                                      Expected(query.Field(int(c)), type, remoteType)));
                    ++values;
                }
            }
            // Catches rows MySQL has beyond the local ones, which the check inside the loop cannot
            // see.
            QCOMPARE(row, rows.size());
        }
        database.Disconnect();
        // Empty tables would pass every comparison above, so a minimum of compared values is
        // required.
        QVERIFY(values > 100);

        // a second run finds everything there
        practice.View.Log.clear();
        TPracticeSetup again(*practice.Context, practice.Log, practice.AppFolder);
        // Both callbacks set this and return the assigned true, so either question would show, and
        // be confirmed.
        bool asked = false;
        const TPracticeSetup::TCreation second = again.CreateRemoteTables(
            [&](const QStringList &) { return asked = true; }, [&](const QStringList &) { return asked = true; });
        QVERIFY(!asked);
        QVERIFY(second.Done);
        QVERIFY(second.Created.isEmpty() && second.Added.isEmpty());
        QVERIFY(practice.View.Log.contains(
            QStringLiteral("Rien à créer : chaque table MySQL a déjà les colonnes de ses correspondances")));
        QVERIFY(Matching(practice.View.Log, QStringLiteral("CREATE")).isEmpty());
    }

    // Drops two columns from a finished table, then runs the set-up twice: refused first,
    // confirmed next. The order counts: once the columns were added, there would be nothing left
    // to ask.
    void columnsAreAddedOnlyOnceConfirmed()
    {
        TNewPractice practice;
        {
            TPracticeSetup setup(*practice.Context, practice.Log, practice.AppFolder);
            practice.TakeEveryProposal(*setup.ProposeMappings());
            setup.CreateRemoteTables([](const QStringList &) { return true; },
                                     [](const QStringList &) { return true; });
        }
        TPracticeFixture::ExecuteRemote(practice.Remote,
                                        QStringLiteral("alter table poids drop column dt_pesee, drop column dt_edit"));
        // A row put in before the columns are back, to show that adding them keeps its data.
        TPracticeFixture::ExecuteRemote(practice.Remote,
                                        QStringLiteral("insert into poids (id, poids) values (7, 3.5)"));
        for (const bool yes : {false, true}) {
            practice.View.Log.clear();
            QStringList asked;
            TPracticeSetup setup(*practice.Context, practice.Log, practice.AppFolder);
            const TPracticeSetup::TCreation creation = setup.CreateRemoteTables(
                [](const QStringList &) {
                    // QFAIL would return without a value, which does not compile in a lambda that
                    // returns bool, so the failure is recorded by hand.
                    QTest::qFail("no table is missing", __FILE__, __LINE__);
                    return false;
                },
                [&](const QStringList &columns) {
                    asked = columns;
                    return yes;
                });
            QCOMPARE(asked, QStringList({"poids.dt_pesee", "poids.dt_edit"}));
            const QStringList altered = Matching(practice.View.Log, QStringLiteral("ALTER TABLE "));
            if (!yes) {
                QVERIFY(altered.isEmpty());
                QVERIFY(practice.View.Log.contains(
                    QStringLiteral("Ajout des colonnes poids.dt_pesee, poids.dt_edit non confirmé")));
                // poids has five columns when complete, four mapped and dt_edit; with two dropped
                // and none added, three are left.
                QCOMPARE(practice
                             .QueryRemote(QStringLiteral("select count(*) from information_schema.COLUMNS where "
                                                         "TABLE_SCHEMA = DATABASE() and TABLE_NAME = 'poids'"))
                             .value(0)
                             .value(0),
                         QStringLiteral("3"));
                continue;
            }
            QCOMPARE(altered, QStringList({"ALTER TABLE poids ADD COLUMN dt_pesee DATETIME(4) NULL, ADD COLUMN dt_edit "
                                           "DATETIME NULL"}));
            QCOMPARE(creation.Added, QStringList({"poids.dt_pesee", "poids.dt_edit"}));
            QVERIFY(creation.Done);
        }
        // the row that was there stays as it was
        QCOMPARE(practice.QueryRemote(QStringLiteral("select id, poids, dt_pesee, dt_edit from poids")),
                 QList<QStringList>({{"7", "3.5", "<NULL>", "<NULL>"}}));
    }

    // A table that its mappings cannot make is told and left out; the others are made.
    void aTableThatCannotBeMadeIsTold()
    {
        TNewPractice practice;
        {
            TPracticeSetup setup(*practice.Context, practice.Log, practice.AppFolder);
            practice.TakeEveryProposal(*setup.ProposeMappings());
        }
        // Index 2 is the third mapping, poids=POIDS, which the message calls CN_3. The local table
        // has no MASSE, so poids cannot be made.
        practice.Context->TablePoids.Fields.Items(2).LocalFieldName = QStringLiteral("MASSE");
        // Index 1 is id_animal=ID_ANIMAL. Its local column still exists; the MySQL name alone
        // stops the table, as key is a reserved word.
        practice.Context->TableRelances.Fields.Items(1).MySQLFieldName = QStringLiteral("key");
        practice.View.Log.clear();
        QStringList asked;
        TPracticeSetup setup(*practice.Context, practice.Log, practice.AppFolder);
        const TPracticeSetup::TCreation creation = setup.CreateRemoteTables(
            [&](const QStringList &tables) {
                asked = tables;
                return true;
            },
            [](const QStringList &) { return true; });
        QCOMPARE(asked, QStringList({"clients", "animaux", "events"}));
        QCOMPARE(creation.Created, asked);
        QVERIFY(practice.View.Log.contains(
            QStringLiteral("poids : la colonne MASSE (CN_3) n'existe pas dans la table CliniNova poids")));
        QVERIFY(practice.View.Log.contains(QStringLiteral(
            "poids : la table MySQL n'est pas créée tant que ses correspondances ne conviennent pas à la "
            "table CliniNova")));
        QVERIFY(practice.View.Log.contains(QStringLiteral(
            "relances : la table MySQL ne peut pas être créée d'après config.ini, où key est un mot réservé "
            "de MySQL : renommez cette colonne (MySQL_n)")));
    }

    // A web host's account that may write rows but not create a table: one line names the right, and nothing
    // else is tried.
    void aUserWithoutTheRightGetsOneLine()
    {
        // The account lacks CREATE on the MySQL side only; the local database, and so the
        // proposals, work as in the other tests.
        TNewPractice practice(TTestServers::MySQLLimited());
        {
            TPracticeSetup setup(*practice.Context, practice.Log, practice.AppFolder);
            practice.TakeEveryProposal(*setup.ProposeMappings());
        }
        practice.View.Log.clear();
        TPracticeSetup setup(*practice.Context, practice.Log, practice.AppFolder);
        const TPracticeSetup::TCreation creation = setup.CreateRemoteTables([](const QStringList &) { return true; },
                                                                            [](const QStringList &) { return true; });
        QVERIFY(!creation.Done);
        QVERIFY(creation.Created.isEmpty());
        // %1 is the user and %2 the database, which appears twice: in the sentence and in the
        // GRANT to pass on.
        const QString line =
            QStringLiteral("La table MySQL clients n'est pas créée : l'utilisateur MySQL %1 n'a pas le "
                           "droit CREATE sur la base %2. Demandez-le à l'hébergeur du site "
                           "(GRANT CREATE ON %2.* TO …), ou faites-le avec un compte qui l'a")
                .arg(TTestServers::MySQLLimited().User, practice.Remote.Database);
        QCOMPARE(Matching(practice.View.Log, QStringLiteral("La table MySQL")).join(QLatin1Char('\n')), line);
        // The refused statement is logged too; one alone shows that the set-up stops at clients
        // instead of trying the other four tables.
        QCOMPARE(Matching(practice.View.Log, QStringLiteral("CREATE TABLE ")).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TstPracticeSetup)
#include "tst_sync_practice_setup.moc"
