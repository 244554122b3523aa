/*
 * Checks the SQL texts built from a table's column mappings, and the refusal of mappings whose
 * names cannot go into such a text. Define turns compact strings into a TTableDef; the cases then
 * compare the generated text, or the message of the EConvertError, with what their data rows
 * expect. No database is opened.
 */
#include "core/u_objet_TTableDef.h"
#include "support/u_exceptions.h"
#include "sync/u_sync_statements.h"

#include <QTest>

namespace {

// "MySQL:local:type" per mapping.
void Define(TTableDef &table, const QString &name, const QStringList &mappings)
{
    table.TableName = name;
    // A refusal must quote this section name, "Table_clients" for clients, so that the user finds
    // the settings to correct.
    table.SectionName = QStringLiteral("Table_") + name;
    table.CanSynchro = true;
    table.Fields.Clear();
    for (const QString &mapping : mappings) {
        // Empty parts are kept: ":NOM:1" gives an empty MySQL name, the local name NOM and type 1.
        // A name given here cannot itself hold a colon.
        const QStringList parts = mapping.split(QLatin1Char(':'));
        auto field = std::make_unique<TSynchroField>();
        field->MySQLFieldName = parts.value(0);
        field->LocalFieldName = parts.value(1);
        field->FieldType = parts.value(2).toInt();
        table.Fields.Add(std::move(field));
    }
}

} // namespace

class TstStatements : public QObject
{
    Q_OBJECT

private slots:
    void statementTexts_data()
    {
        QTest::addColumn<QStringList>("mappings");
        QTest::addColumn<QStringList>("scan");

        // DT_EDIT is selected last although no mapping names it. The window leaves out its lower
        // bound and takes in its upper one, so two windows that meet at a date-time read a row of
        // that date-time once.
        QTest::newRow("two mappings") << QStringList({"id:ID:2", "nom:NOM:1"})
                                      << QStringList(
                                             {"select ID, NOM, DT_EDIT", "from clients",
                                              "where (DT_EDIT>:DT_EDIT_LAST_DATETIME) and (DT_EDIT<=:DT_EDIT_NOW)"});
        QTest::newRow("one mapping") << QStringList({"id:ID:2"})
                                     << QStringList(
                                            {"select ID, DT_EDIT", "from clients",
                                             "where (DT_EDIT>:DT_EDIT_LAST_DATETIME) and (DT_EDIT<=:DT_EDIT_NOW)"});
    }

    void statementTexts()
    {
        QFETCH(QStringList, mappings);
        QFETCH(QStringList, scan);
        TTableDef table;
        Define(table, QStringLiteral("clients"), mappings);
        // A refusal is an exception, so coming back from this call is the acceptance.
        CheckMappings(table);
        QCOMPARE(ChangeScanLines(table), scan);
        QCOMPARE(AllRowsSql(table), QStringLiteral("select * from clients order by ID"));
    }

    void severalRowsInOneStatement()
    {
        TTableDef table;
        Define(table, QStringLiteral("poids"), {"id:ID:2", "poids:POIDS:4"});
        // Each row repeats the same group of places, here 3 rows of 2 mapped columns plus dt_edit,
        // 9 places in all.
        QCOMPARE(
            UpsertRowsLines(table, 3),
            QStringList({"insert into poids (", "id, poids, dt_edit", ") VALUES",
                         "(:id, :poids, :dt_edit), (:id, :poids, :dt_edit), (:id, :poids, :dt_edit)",
                         "ON DUPLICATE KEY UPDATE", "id=VALUES(id), poids=VALUES(poids), dt_edit=VALUES(dt_edit)"}));
    }

    void unusableMappingsAreRefused_data()
    {
        QTest::addColumn<QStringList>("mappings");
        QTest::addColumn<QString>("saying");
        QTest::newRow("no mapping") << QStringList() << "aucune correspondance";
        QTest::newRow("local ID not mapped") << QStringList({"nom:NOM:1"}) << "la colonne ID";
        // The number is the mapping's position, counted from 1, and the prefix its side: CN_ for
        // the local name, MySQL_ for the other. No mapping gives a plain ID here either, yet the
        // message must point at the name.
        QTest::newRow("text after a local name") << QStringList({"id:ID from clients; --:2"}) << "CN_1";
        QTest::newRow("quote in a MySQL name") << QStringList({"id:ID:2", "nom`=1:NOM:1"}) << "MySQL_2";
        QTest::newRow("blank in a name") << QStringList({"id:ID:2", "nom:NOM :1"}) << "CN_2";
        QTest::newRow("leading digit") << QStringList({"id:ID:2", "1nom:NOM:1"}) << "MySQL_2";
        QTest::newRow("empty name") << QStringList({"id:ID:2", ":NOM:1"}) << "MySQL_2";
        // A letter outside ASCII is refused, so a test for Unicode letters would not do.
        QTest::newRow("accented name") << QStringList({"id:ID:2", "prénom:PRENOM:1"}) << "MySQL_2";
    }

    void unusableMappingsAreRefused()
    {
        QFETCH(QStringList, mappings);
        QFETCH(QString, saying);
        TTableDef table;
        Define(table, QStringLiteral("clients"), mappings);
        try {
            CheckMappings(table);
            // QFAIL leaves the slot, so a mapping that is accepted fails its case.
            QFAIL("accepted");
        } catch (const EConvertError &error) {
            QVERIFY2(error.Message().contains(saying), qPrintable(error.Message()));
            QVERIFY(error.Message().contains(QStringLiteral("Table_clients")));
        }
    }

    void plainIdentifiers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("letters") << "DT_CREATION" << true;
        // A dollar or a digit is accepted after the first character; "9x" below shows that a digit
        // cannot come first.
        QTest::newRow("dollar and digits") << "RDB$1" << true;
        QTest::newRow("leading underscore") << "_x" << true;
        QTest::newRow("leading digit") << "9x" << false;
        QTest::newRow("semicolon") << "a;b" << false;
        QTest::newRow("dot") << "t.a" << false;
        QTest::newRow("empty") << "" << false;
    }

    void plainIdentifiers()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(IsPlainIdentifier(name), plain);
    }
};

QTEST_GUILESS_MAIN(TstStatements)
#include "tst_statements.moc"
