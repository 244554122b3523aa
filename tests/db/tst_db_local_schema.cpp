/*
 * Checks how ReadLocalSchema describes tables and columns of a Firebird database. initTestCase
 * creates the practice database, adds a table with a column for each type under test, connects,
 * and reads the schema once into FSchema. The tests then only look things up in that result, so
 * they do not depend on one another's order. cleanupTestCase drops the session before the database
 * is removed.
 */
#include "db/u_db_local.h"
#include "db/u_db_local_schema.h"
#include "fixtures/u_practice_fixture.h"
#include "fixtures/u_test_servers.h"

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

// Lets the enum travel through a test data column, from addColumn to QFETCH; it has to stand at
// global scope, ahead of those uses.
Q_DECLARE_METATYPE(TLocalColumnKind)

// The columns of the local tables as the system tables describe them, against the embedded engine and, in
// the _fb4 run, a Firebird 4 server with its newer types.
class TstLocalSchema : public QObject
{
    Q_OBJECT

    QTemporaryDir FFolder;
    TLocalAccess FPractice;
    // Held by pointer so that cleanupTestCase can end the session at a chosen moment, not when the
    // test object is destroyed.
    std::unique_ptr<TLocalDatabase> FDatabase;
    TLocalSchema FSchema;

private slots:
    void initTestCase()
    {
        FPractice = TTestServers::PracticeDatabase(FFolder.path(), QStringLiteral("practice.fdb"));
        TPracticeFixture::CreateLocalDatabase(FPractice);
        // Stays empty before version 4, and the %1 in the statement then vanishes. Otherwise it
        // starts with a comma, because it continues the column list after the last common column.
        QString newer;
        if (TTestServers::FirebirdVersion() >= 4)
            newer = QStringLiteral(", DF DECFLOAT(16), DF34 DECFLOAT(34), I128 INT128, N38 NUMERIC(38, 4), "
                                   "TSZ TIMESTAMP WITH TIME ZONE, TMZ TIME WITH TIME ZONE");
        // Unquoted names are stored in capitals, so C1 and divers can be reached in any case,
        // while the quoted "minuscule" keeps its small letters.
        TPracticeFixture::ExecuteLocal(
            FPractice, QStringLiteral("create table divers (ID INTEGER NOT NULL PRIMARY KEY, DT_EDIT TIMESTAMP, "
                                      "C1 CHAR(1), V200 VARCHAR(200) CHARACTER SET UTF8, S SMALLINT, B BIGINT, "
                                      "N NUMERIC(15, 2), D DECIMAL(9, 3), N0 NUMERIC(9, 0), F FLOAT, "
                                      "DD DATE, T TIME, NOTE BLOB SUB_TYPE TEXT, IMAGE BLOB, "
                                      "DRAPEAU BOOLEAN, TABLEAU INTEGER[4], \"minuscule\" INTEGER%1)")
                           .arg(newer));
        FDatabase = std::make_unique<TLocalDatabase>();
        FDatabase->DatabaseName = FPractice.DatabaseName();
        FDatabase->UserName = FPractice.User;
        FDatabase->Password = FPractice.Password;
        FDatabase->Connect();
        FDatabase->DefaultTransaction().StartTransaction();
        // "absente" names no table: asking for it must neither fail nor leave an empty entry in
        // the result.
        FSchema = ReadLocalSchema(*FDatabase, FDatabase->DefaultTransaction(),
                                  {QStringLiteral("clients"), QStringLiteral("divers"), QStringLiteral("absente")});
    }
    void cleanupTestCase()
    {
        // The session goes first, so that this test no longer holds the database when it is
        // removed.
        FDatabase.reset();
        TTestServers::RemoveLocalDatabase(FPractice);
    }

    void tablesAskedForAreFoundWithTheirColumnsInOrder()
    {
        QCOMPARE(FSchema.Tables.size(), 2);
        QVERIFY(!FSchema.Table(QStringLiteral("absente")));
        // Asked for in capitals to show that the lookup ignores case; Name still comes back in
        // small letters, as it was passed to ReadLocalSchema.
        const TLocalSchemaTable *clients = FSchema.Table(QStringLiteral("CLIENTS"));
        QVERIFY(clients);
        QCOMPARE(clients->Name, QStringLiteral("clients"));
        QStringList names;
        for (const TLocalSchemaColumn &column : clients->Columns)
            names.append(column.Name);
        QCOMPARE(names, QStringList({"ID", "NOM", "PRENOM", "VILLE", "ACTIF", "SOLDE", "DT_CREATION", "DT_EDIT"}));
    }

    // Length is filled for character columns only, bits for integers and fixed-point numbers only,
    // and scale counts the digits after the point as a positive number. The fields that do not
    // apply are 0.
    void eachTypeHasItsKind_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<TLocalColumnKind>("kind");
        QTest::addColumn<QString>("typeName");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("scale");
        using K = TLocalColumnKind;
        QTest::newRow("integer") << "ID" << K::Integer << "INTEGER" << 0 << 32 << 0;
        QTest::newRow("char(1)") << "C1" << K::Text << "CHAR(1)" << 1 << 0 << 0;
        // in characters, whatever the bytes of the character set
        QTest::newRow("varchar utf8") << "V200" << K::Text << "VARCHAR(200)" << 200 << 0 << 0;
        QTest::newRow("smallint") << "S" << K::Integer << "SMALLINT" << 0 << 16 << 0;
        QTest::newRow("bigint") << "B" << K::Integer << "BIGINT" << 0 << 64 << 0;
        // The width follows the precision: 15 digits need 64 bits, while the 9 digits of the next
        // case fit in 32.
        QTest::newRow("numeric") << "N" << K::Fixed << "NUMERIC(15, 2)" << 0 << 64 << 2;
        QTest::newRow("decimal") << "D" << K::Fixed << "DECIMAL(9, 3)" << 0 << 32 << 3;
        // With no digits after the point the kind is Integer, although the type name still says
        // NUMERIC.
        QTest::newRow("numeric without fraction") << "N0" << K::Integer << "NUMERIC(9, 0)" << 0 << 32 << 0;
        QTest::newRow("float") << "F" << K::Float << "FLOAT" << 0 << 0 << 0;
        QTest::newRow("date") << "DD" << K::Date << "DATE" << 0 << 0 << 0;
        QTest::newRow("time") << "T" << K::Time << "TIME" << 0 << 0 << 0;
        QTest::newRow("timestamp") << "DT_EDIT" << K::Timestamp << "TIMESTAMP" << 0 << 0 << 0;
        QTest::newRow("text blob") << "NOTE" << K::TextBlob << "BLOB SUB_TYPE TEXT" << 0 << 0 << 0;
        // The column is declared as a bare BLOB, which is subtype 0, and the type name spells that
        // out.
        QTest::newRow("binary blob") << "IMAGE" << K::BinaryBlob << "BLOB SUB_TYPE 0" << 0 << 0 << 0;
        QTest::newRow("boolean") << "DRAPEAU" << K::Boolean << "BOOLEAN" << 0 << 0 << 0;
        // The elements are plain integers, but the array as a whole is Unreadable and reports no
        // width.
        QTest::newRow("array") << "TABLEAU" << K::Unreadable << "ARRAY" << 0 << 0 << 0;
        // Must match the version test in initTestCase: the columns named below exist only when
        // that test added them.
        if (TTestServers::FirebirdVersion() < 4)
            return;
        QTest::newRow("decfloat(16)") << "DF" << K::Float << "DECFLOAT(16)" << 0 << 0 << 0;
        QTest::newRow("decfloat(34)") << "DF34" << K::Float << "DECFLOAT(34)" << 0 << 0 << 0;
        QTest::newRow("int128") << "I128" << K::Integer << "INT128" << 0 << 128 << 0;
        QTest::newRow("numeric(38)") << "N38" << K::Fixed << "NUMERIC(38, 4)" << 0 << 128 << 4;
        QTest::newRow("timestamp with zone") << "TSZ" << K::Timestamp << "TIMESTAMP WITH TIME ZONE" << 0 << 0 << 0;
        QTest::newRow("time with zone") << "TMZ" << K::Time << "TIME WITH TIME ZONE" << 0 << 0 << 0;
    }
    void eachTypeHasItsKind()
    {
        QFETCH(QString, column);
        QFETCH(TLocalColumnKind, kind);
        QFETCH(QString, typeName);
        QFETCH(int, length);
        QFETCH(int, bits);
        QFETCH(int, scale);
        const TLocalSchemaTable *divers = FSchema.Table(QStringLiteral("divers"));
        QVERIFY(divers);
        // a name written without quotes, in any case, stands for the column in capitals
        const TLocalSchemaColumn *found = divers->Column(column.toLower());
        QVERIFY(found);
        QCOMPARE(found->Kind, kind);
        QCOMPARE(found->TypeName, typeName);
        QCOMPARE(found->Length, length);
        QCOMPARE(found->Bits, bits);
        QCOMPARE(found->Scale, scale);
        // Derived from the expected name: true for VARCHAR(200), false for CHAR(1) and for all the
        // other types.
        QCOMPARE(found->Varying, typeName.startsWith(QStringLiteral("VARCHAR")));
    }

    // A column declared with quotes in small letters is no column that an unquoted name reaches.
    void quotedNameIsNotTheUnquotedOne()
    {
        const TLocalSchemaTable *divers = FSchema.Table(QStringLiteral("divers"));
        QVERIFY(divers);
        // The unquoted name stands for MINUSCULE, which the table does not have, so the lookup
        // gives null.
        QVERIFY(!divers->Column(QStringLiteral("minuscule")));
        // Goes through the list itself, past the name rule of Column(), to show that the column
        // was read and that the null above is not due to its absence.
        QVERIFY(std::any_of(divers->Columns.cbegin(), divers->Columns.cend(),
                            [](const TLocalSchemaColumn &c) { return c.Name == QStringLiteral("minuscule"); }));
    }
};

QTEST_GUILESS_MAIN(TstLocalSchema)
#include "tst_db_local_schema.moc"
