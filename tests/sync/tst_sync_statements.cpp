/*
 * Checks the SQL text built from a table's field mappings, and the refusal of mappings that cannot
 * safely become SQL. Define turns short strings into a TTableDef, which the tests hand to
 * CheckMappings, ChangeScanLines, AllRowsSql and UpsertRowsLines. The texts are compared whole, so
 * column order, spacing and line breaks between list items count. No database is opened: the
 * server's kind comes from a greeting string.
 */
#include "core/u_objet_TTableDef.h"
#include "support/u_exceptions.h"
#include "sync/u_sync_statements.h"

#include <QTest>

namespace {

// "MySQL:local:type" per mapping.
void Define(TTableDef &table, const QString &name, const QStringList &mappings)
{
    // The section name matters to the refusal test, which looks for it in the error message.
    table.TableName = name;
    table.SectionName = QStringLiteral("Table_") + name;
    table.CanSynchro = true;
    table.Fields.Clear();
    for (const QString &mapping : mappings) {
        const QStringList parts = mapping.split(QLatin1Char(':'));
        auto field = std::make_unique<TSynchroField>();
        // value() gives an empty string for a part that is not there, and toInt() then gives 0, so
        // a short mapping yields an incomplete field and not an index out of range.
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
        QTest::addColumn<QString>("all");

        // DT_EDIT is in no mapping, yet both statements read it after the mapped columns. The scan
        // leaves out its lower bound and takes in its upper one, so a row dated exactly at a bound
        // shared by two successive scans is read once.
        QTest::newRow("two mappings") << QStringList({"id:ID:2", "nom:NOM:1"})
                                      << QStringList(
                                             {"select ID, NOM, DT_EDIT", "from clients",
                                              "where (DT_EDIT>:DT_EDIT_LAST_DATETIME) and (DT_EDIT<=:DT_EDIT_NOW)"})
                                      << "select ID, NOM, DT_EDIT from clients order by ID";
        QTest::newRow("one mapping") << QStringList({"id:ID:2"})
                                     << QStringList(
                                            {"select ID, DT_EDIT", "from clients",
                                             "where (DT_EDIT>:DT_EDIT_LAST_DATETIME) and (DT_EDIT<=:DT_EDIT_NOW)"})
                                     << "select ID, DT_EDIT from clients order by ID";
        // The full upload reads what the change scan reads, in the same order: a mapping of an unknown
        // type is read as a column all the same.
        QTest::newRow("the ID last, a type unknown")
            << QStringList({"nom:NOM:1", "solde:SOLDE:9", "id:ID:2"})
            << QStringList({"select NOM, SOLDE, ID, DT_EDIT", "from clients",
                            "where (DT_EDIT>:DT_EDIT_LAST_DATETIME) and (DT_EDIT<=:DT_EDIT_NOW)"})
            << "select NOM, SOLDE, ID, DT_EDIT from clients order by ID";
    }

    void statementTexts()
    {
        QFETCH(QStringList, mappings);
        QFETCH(QStringList, scan);
        QFETCH(QString, all);
        TTableDef table;
        Define(table, QStringLiteral("clients"), mappings);
        // Throws on mappings it refuses, so reaching the comparisons also shows that these were
        // accepted, the unknown type 9 included.
        CheckMappings(table);
        QCOMPARE(ChangeScanLines(table), scan);
        QCOMPARE(AllRowsSql(table), all);
    }

    // The statement of several rows as each server family and version takes it without a deprecation
    // warning: the row alias on MySQL from 8.0.19, VALUES() elsewhere. The greeting is read as the
    // session reads it.
    void upsertByServer_data()
    {
        QTest::addColumn<QString>("greeting");
        QTest::addColumn<bool>("rowAlias");

        QTest::newRow("MariaDB 10.11 of Debian 12") << "10.11.19-MariaDB-0+deb12u1" << false;
        // Read from its first digits this would be a 5.5.5 server; the version proper follows the
        // prefix.
        QTest::newRow("MariaDB 10.6 behind the prefix for old clients") << "5.5.5-10.6.16-MariaDB-log" << false;
        // By number alone 11.4 is above 8.0.19 and would get the row alias, so the family has to
        // be told apart before the versions are compared.
        QTest::newRow("MariaDB 11.4") << "11.4.2-MariaDB" << false;
        QTest::newRow("MySQL 5.7") << "5.7.44-log" << false;
        // This row and the next sit on either side of the limit: 8.0.18 still gets VALUES(),
        // 8.0.19 the alias.
        QTest::newRow("MySQL 8.0.18") << "8.0.18" << false;
        QTest::newRow("MySQL 8.0.19") << "8.0.19" << true;
        QTest::newRow("MySQL 8.0.36 of a web host") << "8.0.36-0ubuntu0.22.04.1-log" << true;
        QTest::newRow("MySQL 8.4") << "8.4.3" << true;
        QTest::newRow("MySQL 9.7 of Debian") << "9.7.4-2" << true;
        // With no version to read, the form falls back to VALUES().
        QTest::newRow("a greeting without a version") << "" << false;
    }

    void upsertByServer()
    {
        QFETCH(QString, greeting);
        QFETCH(bool, rowAlias);
        TTableDef table;
        Define(table, QStringLiteral("poids"), {"id:ID:2", "poids:POIDS:4"});
        // Two mapped columns and dt_edit make three placeholders per row, and the 3 passed to
        // UpsertRowsLines makes three such groups. This part is the same for both forms; they
        // differ from the tail on.
        const QStringList head = {"insert into poids (", "id, poids, dt_edit", ") VALUES",
                                  "(?, ?, ?), (?, ?, ?), (?, ?, ?)"};
        const QStringList tail =
            rowAlias
                ? QStringList({"AS new", "ON DUPLICATE KEY UPDATE", "id=new.id, poids=new.poids, dt_edit=new.dt_edit"})
                : QStringList(
                      {"ON DUPLICATE KEY UPDATE", "id=VALUES(id), poids=VALUES(poids), dt_edit=VALUES(dt_edit)"});
        QCOMPARE(UpsertRowsLines(table, 3, TRemoteServer::FromGreeting(greeting)), head + tail);
    }

    void unusableMappingsAreRefused_data()
    {
        QTest::addColumn<QStringList>("mappings");
        QTest::addColumn<QString>("saying");
        QTest::newRow("no mapping") << QStringList() << "aucune correspondance";
        // The other statements select and sort by ID, so a table that does not map it is refused
        // even when its mappings are well formed.
        QTest::newRow("local ID not mapped") << QStringList({"nom:NOM:1"}) << "la colonne ID";
        // The expected text gives the side and the position counted from 1: CN for the local name,
        // MySQL for the remote one. Here the local name of the first mapping is at fault, hence
        // CN_1.
        QTest::newRow("text after a local name") << QStringList({"id:ID from clients; --:2"}) << "CN_1";
        QTest::newRow("quote in a MySQL name") << QStringList({"id:ID:2", "nom`=1:NOM:1"}) << "MySQL_2";
        QTest::newRow("blank in a name") << QStringList({"id:ID:2", "nom:NOM :1"}) << "CN_2";
        QTest::newRow("leading digit") << QStringList({"id:ID:2", "1nom:NOM:1"}) << "MySQL_2";
        QTest::newRow("empty name") << QStringList({"id:ID:2", ":NOM:1"}) << "MySQL_2";
        // A letter outside ASCII is refused as well, although it is a letter.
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
            // Reached when CheckMappings did not throw; QFAIL makes the row fail instead of
            // letting it pass without a check.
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
        // Digits and the dollar sign are accepted after the first character; the digit in front,
        // two rows below, is not.
        QTest::newRow("dollar and digits") << "RDB$1" << true;
        QTest::newRow("leading underscore") << "_x" << true;
        QTest::newRow("leading digit") << "9x" << false;
        QTest::newRow("semicolon") << "a;b" << false;
        // A qualified name is two identifiers, so the dot is refused.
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
#include "tst_sync_statements.moc"
