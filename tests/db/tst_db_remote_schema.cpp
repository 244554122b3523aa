/*
 * Creates a handful of tables on the test server, reads their description once through
 * ReadRemoteSchema, and checks the result from three sides: which tables came back, what kind each
 * column type maps to, and which columns are unique on their own. The tests send no SQL
 * themselves: they look tables and columns up in the one schema that initTestCase leaves in
 * FSchema. Several lookups use another letter case than the create statements, so they also hold
 * the lookups to ignoring case.
 */
#include "db/u_db_remote.h"
#include "db/u_db_remote_schema.h"
#include "fixtures/u_practice_fixture.h"
#include "fixtures/u_test_servers.h"

#include <QTest>

// Lets the enum travel through the QTest data table, from addColumn to QFETCH.
Q_DECLARE_METATYPE(TRemoteColumnKind)

// The columns and unique keys of remote tables as information_schema gives them, on both server families.
class TstRemoteSchema : public QObject
{
    Q_OBJECT

    TRemoteAccess FAccess;
    // Filled once by initTestCase and only read afterwards, so the tests do not depend on their
    // order.
    TRemoteSchema FSchema;

    void Execute(const QString &sql) const { TPracticeFixture::ExecuteRemote(FAccess, sql); }

private slots:
    void initTestCase()
    {
        if (!TTestServers::Available())
            return;
        FAccess = TTestServers::MySQL();
        // Tables left by an earlier run would make the create statements fail. schema_absent is
        // not in the list because it is never created.
        for (const char *table : {"schema_types", "schema_pair", "schema_unique", "schema_none", "schema_other"})
            Execute(QStringLiteral("drop table if exists ") + QLatin1String(table));
        Execute(QStringLiteral(
            "create table schema_types (id INT NOT NULL PRIMARY KEY, t TINYINT, b BIGINT, de DECIMAL(15,2), "
            "do DOUBLE, fl FLOAT, c CHAR(1), v VARCHAR(60), lt LONGTEXT, en ENUM('a','b'), bi VARBINARY(8), "
            "bl BLOB, d DATE, dt DATETIME(4), ts TIMESTAMP NULL, tm TIME, y YEAR, dt_edit DATETIME NULL) "
            "engine=InnoDB default charset=utf8mb4"));
        // a key of two columns makes neither of them one row's
        Execute(QStringLiteral("create table schema_pair (id INT NOT NULL, autre INT NOT NULL, "
                               "PRIMARY KEY (autre, id)) engine=InnoDB"));
        // The primary key sits on n, so only the unique key par_id can make ID count as keyed. The
        // name is in capitals here and asked for as "id" below.
        Execute(QStringLiteral("create table schema_unique (n INT NOT NULL AUTO_INCREMENT PRIMARY KEY, ID INT, "
                               "x INT, UNIQUE KEY par_id (ID), KEY simple (x)) engine=MyISAM"));
        Execute(QStringLiteral("create table schema_none (id INT, KEY simple (id)) engine=InnoDB"));
        // Exists on the server but is left out of the request below: it must not come back.
        Execute(QStringLiteral("create table schema_other (id INT NOT NULL PRIMARY KEY) engine=InnoDB"));
        TRemoteConnection connection;
        TTestServers::ConnectMySQL(connection);
        // schema_absent is asked for without existing: the read has to leave it out rather than
        // fail.
        FSchema = ReadRemoteSchema(connection, {QStringLiteral("schema_types"), QStringLiteral("schema_pair"),
                                                QStringLiteral("schema_unique"), QStringLiteral("schema_none"),
                                                QStringLiteral("schema_absent")});
    }

    void tablesAskedForAreFoundAndNoOther()
    {
        QStringList names;
        for (const TRemoteSchemaTable &table : FSchema.Tables)
            names.append(table.Name);
        // Compares the order as well: the tables come back in the order they were asked for, which
        // is not the alphabetical one.
        QCOMPARE(names, QStringList({"schema_types", "schema_pair", "schema_unique", "schema_none"}));
        QVERIFY(!FSchema.Table(QStringLiteral("schema_absent")));
        QVERIFY(!FSchema.Table(QStringLiteral("schema_other")));
        const TRemoteSchemaTable *types = FSchema.Table(QStringLiteral("schema_types"));
        QVERIFY(types);
        // One entry for each column of the create statement; the first and last names then check
        // that the table's own order is kept.
        QCOMPARE(types->Columns.size(), 18);
        QCOMPARE(types->Columns.first().Name, QStringLiteral("id"));
        QCOMPARE(types->Columns.last().Name, QStringLiteral("dt_edit"));
    }

    void eachTypeHasItsKind_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<TRemoteColumnKind>("kind");
        QTest::addColumn<QString>("columnType");
        using K = TRemoteColumnKind;
        // MySQL 8.0.19 and later write integers without a display width
        const bool widths = TTestServers::Family() == TRemoteServer::TFamily::MariaDB;
        // Asked for as "ID" although the column was created as "id".
        QTest::newRow("int") << "ID" << K::Integer << (widths ? "int(11)" : "int");
        QTest::newRow("tinyint") << "t" << K::Integer << (widths ? "tinyint(4)" : "tinyint");
        QTest::newRow("bigint") << "b" << K::Integer << (widths ? "bigint(20)" : "bigint");
        QTest::newRow("decimal") << "de" << K::Decimal << "decimal(15,2)";
        QTest::newRow("double") << "do" << K::Float << "double";
        QTest::newRow("float") << "fl" << K::Float << "float";
        QTest::newRow("char") << "c" << K::Text << "char(1)";
        QTest::newRow("varchar") << "v" << K::Text << "varchar(60)";
        QTest::newRow("longtext") << "lt" << K::Text << "longtext";
        // An enum is handled as text, and its column type keeps the list of allowed values.
        QTest::newRow("enum") << "en" << K::Text << "enum('a','b')";
        QTest::newRow("varbinary") << "bi" << K::Binary << "varbinary(8)";
        QTest::newRow("blob") << "bl" << K::Binary << "blob";
        QTest::newRow("date") << "d" << K::Date << "date";
        // The column type keeps the precision, here 4 digits of a second, which the kind alone
        // does not tell.
        QTest::newRow("datetime") << "dt" << K::DateTime << "datetime(4)";
        QTest::newRow("timestamp") << "ts" << K::DateTime << "timestamp";
        QTest::newRow("time") << "tm" << K::Time << "time";
        QTest::newRow("year") << "y" << K::Other << (widths ? "year(4)" : "year");
    }
    void eachTypeHasItsKind()
    {
        QFETCH(QString, column);
        QFETCH(TRemoteColumnKind, kind);
        QFETCH(QString, columnType);
        // The table was created in lower case: finding it in capitals shows that the case of table
        // names does not matter either.
        const TRemoteSchemaTable *types = FSchema.Table(QStringLiteral("SCHEMA_TYPES"));
        QVERIFY(types);
        const TRemoteSchemaColumn *found = types->Column(column);
        QVERIFY(found);
        QCOMPARE(found->Kind, kind);
        QCOMPARE(found->ColumnType, columnType);
    }

    void keysOfOneColumnOnly_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("keyed");
        QTest::newRow("primary key") << "schema_types"
                                     << "ID" << true;
        QTest::newRow("no key on another column") << "schema_types"
                                                  << "t" << false;
        // With a primary key on (autre, id), the rows (1, 5) and (2, 5) can both exist, so id = 5
        // does not designate a single row.
        QTest::newRow("part of a primary key of two") << "schema_pair"
                                                      << "id" << false;
        QTest::newRow("unique key, MyISAM") << "schema_unique"
                                            << "id" << true;
        // An index without uniqueness speeds up a search but lets two rows share a value, so it
        // does not count as a key.
        QTest::newRow("plain index") << "schema_unique"
                                     << "x" << false;
        QTest::newRow("plain index alone") << "schema_none"
                                           << "id" << false;
    }
    void keysOfOneColumnOnly()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(bool, keyed);
        const TRemoteSchemaTable *found = FSchema.Table(table);
        QVERIFY(found);
        QCOMPARE(found->HasKeyOn(column), keyed);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TstRemoteSchema)
#include "tst_db_remote_schema.moc"
