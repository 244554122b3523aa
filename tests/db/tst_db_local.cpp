/*
 * Runs the local database classes against real Firebird databases built for the run: one holding
 * the fixed practice rows plus a table of extra column types, and one with 300 generated clients
 * on top. initTestCase sets the time zone, creates both and opens the shared session, on which
 * many slots put a select through Value or the shared query and check the converted result. Slots
 * that roll back, disconnect, commit or need the generated rows open a session of their own, so
 * the shared transaction stays usable for the rest. cleanupTestCase closes the shared session
 * before the databases are removed.
 */
#include "db/u_db_local.h"
#include "fixtures/u_practice_fixture.h"
#include "fixtures/u_test_helpers.h"
#include "fixtures/u_test_servers.h"
#include "support/u_exceptions.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <ctime>
#include <optional>

using F = TPracticeFixedRows;

// Lets both types serve as Qt Test columns read by QFETCH. The macro specializes a Qt template, so
// it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(TDateTime)
Q_DECLARE_METATYPE(std::optional<qint32>)

namespace {

// A local database, connected with its transaction started: a file opened by its path through the
// embedded engine, or on the Firebird 4 server in the _fb4 runs.
struct TSession
{
    // The name, user and password are set before Connect, and the transaction starts after it,
    // since StartTransaction raises without a connection. A failure leaves as an exception, so no
    // half-opened session reaches a slot.
    explicit TSession(const TLocalAccess &database)
    {
        Database.DatabaseName = database.DatabaseName();
        Database.UserName = database.User;
        Database.Password = database.Password;
        Database.Connect();
        Transaction.StartTransaction();
    }

    // The order of these three matters: Transaction is a reference obtained from Database, and
    // Query is built on both. Destruction runs the other way, so the query goes before the
    // database it reads.
    TLocalDatabase Database;
    TLocalTransaction &Transaction = Database.DefaultTransaction();
    TLocalQuery Query{Database, Transaction};
};

// Opens the query and walks it to the end, giving the IDs in the order the server returns them:
// sorted only if the select orders them. The query is left open on its end, and the caller sets
// text and parameters beforehand.
QList<qint32> ReadIds(TLocalQuery &query)
{
    QList<qint32> ids;
    for (query.Open(); !query.Eof(); query.Next())
        ids.append(query.FieldByName(QStringLiteral("ID")).AsInteger());
    return ids;
}

} // namespace

// The shared query may be left open by a slot, also when a failed check returns early. Slots
// therefore close it at their start instead of relying on the one before to have tidied up.
class TstLocalSession : public QObject
{
    Q_OBJECT

private:
    // Declared first and so destroyed last, after the session that has a file open in it.
    QTemporaryDir FFolder;
    TLocalAccess FPractice;
    TLocalAccess FGenerated;
    std::unique_ptr<TSession> FSession;

    // The one column V of a select, on the first row.
    TLocalField Value(const QString &sql)
    {
        // The query stays open behind the field returned, and the next call closes it, so callers
        // are done with one value before they ask for another. The select must name its column V.
        FSession->Query.Close();
        FSession->Query.SetSQL(sql);
        FSession->Query.Open();
        return FSession->Query.FieldByName(QStringLiteral("V"));
    }

private slots:
    void initTestCase()
    {
        // what matters is that no conversion depends on it: the wall-clock values must survive a zone with
        // a gap and a fold
        qputenv("TZ", "Europe/Paris");
        // Makes the C library take up the new TZ. This comes before the first connection, as
        // sessionZoneIsTheComputers expects the session to have this zone.
        tzset();
        // A check that fails in initTestCase makes Qt Test skip the test slots, so none of them
        // runs without its database.
        QVERIFY(FFolder.isValid());
        FPractice = TTestServers::PracticeDatabase(FFolder.path(), QStringLiteral("practice.fdb"));
        TPracticeFixture::CreateLocalDatabase(FPractice);
        // Columns the practice does not have: other character sets, and a text BLOB.
        TPracticeFixture::ExecuteLocal(FPractice,
                                       QStringLiteral("create table divers (ID INTEGER NOT NULL PRIMARY KEY, "
                                                      "DRAPEAU CHAR(1) CHARACTER SET UTF8, "
                                                      "TEXTE VARCHAR(60) CHARACTER SET UTF8, "
                                                      "NOTE BLOB SUB_TYPE TEXT CHARACTER SET WIN1252)"));
        TPracticeFixture::ExecuteLocal(FPractice, QStringLiteral("insert into divers values (?, ?, ?, ?)"),
                                       {1, QStringLiteral("T"), F::AccentedText, F::AccentedText});
        // Row 2 gets an ID alone, which leaves its other columns null: nullReadsAsEmptyAndZero
        // reads its blob, and the reading ahead meets it too.
        TPracticeFixture::ExecuteLocal(FPractice, QStringLiteral("insert into divers (ID) values (?)"), {2});
        // Opened once the table and its rows are in place, so the shared transaction starts with
        // them already there.
        FSession = std::make_unique<TSession>(FPractice);

        FGenerated = TTestServers::PracticeDatabase(FFolder.path(), QStringLiteral("generated.fdb"));
        TPracticeRows rows;
        // With the four fixed clients this makes 304 rows, a count that the reading-ahead slots
        // build on.
        rows.GeneratedClients = 300;
        TPracticeFixture::CreateLocalDatabase(FGenerated, rows);
    }

    void cleanupTestCase()
    {
        // The session still has the practice database open, so it is closed before the removal. On
        // a session that was never made, reset does nothing.
        FSession.reset();
        TTestServers::RemoveLocalDatabase(FPractice);
        TTestServers::RemoveLocalDatabase(FGenerated);
    }

    void readsText_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("text");
        // True for CHAR and VARCHAR of any character set tested here; false for text blobs,
        // numbers and dates, although these too are read as text.
        QTest::addColumn<bool>("isCharacter");
        const QString accented = F::AccentedText;
        QTest::newRow("VARCHAR WIN1252") << "select NOM as V from clients where ID=1" << accented << true;
        QTest::newRow("VARCHAR without character set")
            << "select PRENOM as V from clients where ID=1" << accented << true;
        QTest::newRow("longer WIN1252 column") << "select LIBELLE as V from relances where ID=1" << accented << true;
        QTest::newRow("longer column without character set")
            << "select LIBELLE as V from events where ID=1" << accented << true;
        QTest::newRow("CHAR(1) T") << "select ACTIF as V from clients where ID=1"
                                   << "T" << true;
        QTest::newRow("CHAR(1) t") << "select ACTIF as V from clients where ID=3"
                                   << "t" << true;
        // One UTF-8 character may take four bytes, so the column is four bytes wide. The text must
        // still be the single letter, without three spaces after it.
        QTest::newRow("CHAR(1) UTF8, four bytes wide") << "select DRAPEAU as V from divers where ID=1"
                                                       << "T" << true;
        QTest::newRow("VARCHAR UTF8") << "select TEXTE as V from divers where ID=1" << accented << true;
        // é and two spaces make the three characters declared. The column has room for 3 x 4 = 12
        // bytes, so padding counted in bytes would come out too long. The _win1252 mark tells the
        // server how to read the literal, which works because the query's text reaches it in that
        // encoding.
        QTest::newRow("CHAR UTF8 keeps its own padding")
            << "select cast(_win1252 'é' as char(3) character set utf8) as V from rdb$database"
            << "é  " << true;
        QTest::newRow("CHAR WIN1252 keeps its padding")
            << "select cast(_win1252 'ça' as char(5) character set win1252) as V from rdb$database"
            << "ça   " << true;
        QTest::newRow("UNICODE_FSS")
            << "select cast(_win1252 'Cœur l’été €' as varchar(20) character set unicode_fss) as V from rdb$database"
            << "Cœur l’été €" << true;
        // These signs have WIN1252 bytes between 0x80 and 0x9F, such as 0x80 for €, where Latin-1
        // has control characters. Decoding as Latin-1 would pass the accented rows above and fail
        // here.
        QTest::newRow("WIN1252 beyond Latin-1")
            << "select cast(_win1252 'Cœur l’été € „Œuvre“ … ‰' as varchar(40) character set win1252) as V "
               "from rdb$database"
            << "Cœur l’été € „Œuvre“ … ‰" << true;
        // With NONE the server does not say which encoding the bytes are in; the expected text
        // shows that they are read as WIN1252.
        QTest::newRow("NONE beyond Latin-1")
            << "select cast(_win1252 'Cœur l’été €' as varchar(20) character set none) as V from rdb$database"
            << "Cœur l’été €" << true;
        // A straight apostrophe, doubled as SQL requires, because the curly one of the other rows
        // does not exist in ISO 8859-1.
        QTest::newRow("ISO8859_1") << "select cast(_win1252 'Besançon à l''été' as varchar(30) character set "
                                      "iso8859_1) as V from rdb$database"
                                   << "Besançon à l'été" << true;
        QTest::newRow("ASCII") << "select cast('ABC' as char(4) character set ascii) as V from rdb$database"
                               << "ABC " << true;
        QTest::newRow("BLOB text WIN1252") << "select NOTE as V from divers where ID=1" << accented << false;
        QTest::newRow("BLOB text UTF8")
            << "select cast(_win1252 'Cœur l’été €' as blob sub_type text character set utf8) as V from rdb$database"
            << "Cœur l’été €" << false;
        QTest::newRow("SMALLINT") << "select STERILISE as V from animaux where ID=1"
                                  << "1" << false;
        // Beyond 32 bits, yet read whole as text; readsIntegers expects an exception for the same
        // value.
        QTest::newRow("BIGINT") << "select QUANTITE as V from events where ID=5"
                                << "5000000000" << false;
        QTest::newRow("DOUBLE") << "select SOLDE as V from clients where ID=2"
                                << "-12.75" << false;
        // Held as the whole number 1250 with two decimals; the text drops the zero at the end.
        QTest::newRow("NUMERIC") << "select cast(12.50 as numeric(9,2)) as V from rdb$database"
                                 << "12.5" << false;
        // Held as -5 with two decimals. The whole part is 0 and carries no sign, so the minus has
        // to be added apart or the text would be 0.05.
        QTest::newRow("NUMERIC below one") << "select cast(-0.05 as numeric(9,2)) as V from rdb$database"
                                           << "-0.05" << false;
        // Held as -30000 with four decimals: when all of them are zero, the decimal point goes as
        // well.
        QTest::newRow("DECIMAL whole") << "select cast(-3 as decimal(18,4)) as V from rdb$database"
                                       << "-3" << false;
        // In Paris clocks jump from 02:00 to 03:00 that night, so 02:30 does not exist there. A
        // passage through local time would shift it.
        QTest::newRow("TIMESTAMP") << "select DT_CREATION as V from clients where ID=2"
                                   << "29/03/2026 02:30:00" << false;
        // 02:30 happens twice that night; the text is the stored wall-clock value, with no choice
        // made between the two.
        QTest::newRow("TIMESTAMP in the fold") << "select DT_CREATION as V from clients where ID=3"
                                               << "25/10/2026 02:30:00" << false;
        QTest::newRow("DT_EDIT") << "select DT_EDIT as V from clients where ID=2"
                                 << "10/02/2025 09:30:00" << false;
        QTest::newRow("DATE") << "select cast('2025-07-14' as date) as V from rdb$database"
                              << "14/07/2025" << false;
        // The fraction is cut and not rounded, since rounding 23:59:59.9999 would lead to
        // midnight.
        QTest::newRow("TIME") << "select cast('23:59:59.9999' as time) as V from rdb$database"
                              << "23:59:59" << false;
    }

    void readsText()
    {
        QFETCH(QString, sql);
        QFETCH(QString, text);
        QFETCH(bool, isCharacter);
        const TLocalField field = Value(sql);
        QCOMPARE(field.AsString(), text);
        // What the upload sends: the same text, in UTF-8.
        QCOMPARE(field.AsUtf8(), text.toUtf8());
        QCOMPARE(field.IsCharacter(), isCharacter);
        // No row here is null, so an empty text could not pass for a value that was read.
        QVERIFY(!field.IsNull());
    }

    // Firebird 4's newer types, in the forms the session asks for: numbers as DOUBLE PRECISION, BIGINT or
    // NUMERIC(18), a time stamp with a zone as this computer's wall-clock time (Europe/Paris here, UTC on
    // the test server).
    void readsTheNewerTypesOfFirebird4_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("text");
        // 0.0 marks the rows with a date or time, for which no number is compared.
        QTest::addColumn<double>("number");
        // Wraps an expression in a select on rdb$database, the system table with a single row, so
        // the result has one row whose column is V.
        const auto value = [](const char *expression) {
            return QStringLiteral("select %1 as V from rdb$database").arg(QLatin1String(expression));
        };
        QTest::newRow("DECFLOAT(16)") << value("cast(1234567.89 as decfloat(16))") << "1234567.89" << 1234567.89;
        QTest::newRow("DECFLOAT(34)") << value("cast('-0.1' as decfloat(34))") << "-0.1" << -0.1;
        QTest::newRow("INT128") << value("cast(170141183 as int128)") << "170141183" << 170141183.0;
        QTest::newRow("NUMERIC(30, 2)") << value("cast(12.5 as numeric(30, 2))") << "12.5" << 12.5;
        // In January Paris is one hour ahead of UTC, so 07:00 reads as 08:00.
        QTest::newRow("TIMESTAMP WITH TIME ZONE in UTC")
            << value("cast('2025-01-10 07:00:00 UTC' as timestamp with time zone)") << "10/01/2025 08:00:00" << 0.0;
        QTest::newRow("TIMESTAMP WITH TIME ZONE of the practice")
            << value("cast('2025-07-14 08:30:00 Europe/Paris' as timestamp with time zone)") << "14/07/2025 08:30:00"
            << 0.0;
        // 00:30 UTC at +2 h and, in the next row, 01:30 UTC at +1 h both give 02:30. The two
        // instants cannot be told apart once read as wall-clock time.
        QTest::newRow("the fold's first 02:30")
            << value("cast('2026-10-25 00:30:00 UTC' as timestamp with time zone)") << "25/10/2026 02:30:00" << 0.0;
        QTest::newRow("the fold's second 02:30")
            << value("cast('2026-10-25 01:30:00 UTC' as timestamp with time zone)") << "25/10/2026 02:30:00" << 0.0;
        // No date comes with the time, and the expected 08:00 uses the winter offset of one hour,
        // whatever the season of the run.
        QTest::newRow("TIME WITH TIME ZONE")
            << value("cast('07:00:00 UTC' as time with time zone)") << "08:00:00" << 0.0;
    }

    void readsTheNewerTypesOfFirebird4()
    {
        QFETCH(QString, sql);
        QFETCH(QString, text);
        QFETCH(double, number);
        if (TTestServers::FirebirdVersion() < 4)
            QSKIP("Firebird 3 has none of these types");
        const TLocalField field = Value(sql);
        QCOMPARE(field.AsString(), text);
        QVERIFY(!field.IsCharacter());
        // QCOMPARE allows doubles a tiny relative difference, so a number that travelled as a
        // decimal need not match to the last bit.
        if (number != 0.0)
            QCOMPARE(field.AsFloat(), number);
    }

    // The session's zone, against which the server turns a zone's time stamp into wall-clock time, is this
    // computer's, not the server's.
    void sessionZoneIsTheComputers()
    {
        if (TTestServers::FirebirdVersion() < 4)
            QSKIP("Firebird 3 has no time zones");
        // Asks the server for the zone's name, because converted values would not be enough:
        // another zone with the same offsets as Paris would give the same texts.
        QCOMPARE(Value(QStringLiteral("select rdb$get_context('SYSTEM', 'SESSION_TIMEZONE') as V from rdb$database"))
                     .AsString(),
                 QStringLiteral("Europe/Paris"));
    }

    void readsIntegers_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<std::optional<qint32>>("value"); // none: EConvertError
        // An empty optional, which readsIntegers takes to mean that AsInteger must raise
        // EConvertError.
        const std::optional<qint32> raises;
        QTest::newRow("SMALLINT 0") << "select STERILISE as V from animaux where ID=2" << std::optional<qint32>(0);
        QTest::newRow("INTEGER at the top")
            << "select cast(2147483647 as integer) as V from rdb$database" << std::optional<qint32>(2147483647);
        QTest::newRow("BIGINT within") << "select QUANTITE as V from events where ID=2" << std::optional<qint32>(3);
        // Written as -2147483647 - 1 because 2147483648 does not fit an int, and C++ would negate
        // it as a wider type.
        QTest::newRow("BIGINT at the bottom")
            << "select cast(-2147483648 as bigint) as V from rdb$database" << std::optional<qint32>(-2147483647 - 1);
        // One above the largest 32-bit value. It must raise, since cutting it to 32 bits would
        // give -2147483648 without a sign of trouble.
        QTest::newRow("BIGINT just beyond") << "select cast(2147483648 as bigint) as V from rdb$database" << raises;
        QTest::newRow("BIGINT far beyond") << "select QUANTITE as V from events where ID=5" << raises;
        // A half goes to the even neighbour: 12.5 gives 12, while 13.5 in the next row gives 14.
        // Rounding halves upwards would pass the second and fail the first.
        QTest::newRow("NUMERIC half to even, down")
            << "select cast(12.5 as numeric(9,2)) as V from rdb$database" << std::optional<qint32>(12);
        QTest::newRow("NUMERIC half to even, up")
            << "select cast(13.5 as numeric(9,2)) as V from rdb$database" << std::optional<qint32>(14);
        QTest::newRow("DECIMAL rounds") << "select cast(1234.5678 as decimal(18,4)) as V from rdb$database"
                                        << std::optional<qint32>(1235);
        QTest::newRow("NUMERIC beyond") << "select cast(30000000000.00 as numeric(18,2)) as V from rdb$database"
                                        << raises;
        QTest::newRow("DOUBLE half") << "select SOLDE as V from clients where ID=1" << std::optional<qint32>(1234);
        // The balance is -12.75, as readsText shows, and the nearest whole number is -13; cutting
        // the fraction would give -12.
        QTest::newRow("DOUBLE negative") << "select SOLDE as V from clients where ID=2" << std::optional<qint32>(-13);
        QTest::newRow("FLOAT") << "select cast(2.5 as float) as V from rdb$database" << std::optional<qint32>(2);
        QTest::newRow("DOUBLE beyond") << "select cast(1e20 as double precision) as V from rdb$database" << raises;
        QTest::newRow("text number") << "select cast('42' as varchar(10)) as V from rdb$database"
                                     << std::optional<qint32>(42);
        // The column pads -17 with three spaces to six characters, and these must not prevent the
        // conversion.
        QTest::newRow("padded CHAR number")
            << "select cast('-17' as char(6)) as V from rdb$database" << std::optional<qint32>(-17);
        QTest::newRow("text not a number") << "select NOM as V from clients where ID=2" << raises;
        QTest::newRow("text beyond") << "select cast('3000000000' as varchar(12)) as V from rdb$database" << raises;
        // A date has no whole-number reading: it raises instead of giving a count of days.
        QTest::newRow("TIMESTAMP") << "select DT_EDIT as V from clients where ID=1" << raises;
    }

    void readsIntegers()
    {
        QFETCH(QString, sql);
        QFETCH(std::optional<qint32>, value);
        const TLocalField field = Value(sql);
        // Both branches read the same field; the empty optional chooses the one where failing is
        // the expected result.
        if (value)
            QCOMPARE(field.AsInteger(), *value);
        else
            QVERIFY_THROWS_EXCEPTION(EConvertError, field.AsInteger());
    }

    void readsFloats_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<double>("value");
        QTest::newRow("DOUBLE") << "select SOLDE as V from clients where ID=3" << 0.1;
        QTest::newRow("NUMERIC") << "select cast(12.5 as numeric(9,2)) as V from rdb$database" << 12.5;
        QTest::newRow("DECIMAL") << "select cast(1234.5678 as decimal(18,4)) as V from rdb$database" << 1234.5678;
        // Too large for AsInteger, but a double holds 5000000000 exactly.
        QTest::newRow("BIGINT") << "select QUANTITE as V from events where ID=5" << 5e9;
        QTest::newRow("SMALLINT") << "select STERILISE as V from animaux where ID=1" << 1.0;
        QTest::newRow("FLOAT") << "select cast(2.5 as float) as V from rdb$database" << 2.5;
        // The decimal sign in a text is a point, even though dates in text are read in the French
        // form.
        QTest::newRow("text") << "select cast('3.25' as varchar(10)) as V from rdb$database" << 3.25;
    }

    void readsFloats()
    {
        QFETCH(QString, sql);
        QFETCH(double, value);
        QCOMPARE(Value(sql).AsFloat(), value);
    }

    void textThatIsNoNumberRaises()
    {
        // The name in that row is Martin. It raises instead of giving 0, which would look like a
        // null balance.
        QVERIFY_THROWS_EXCEPTION(EConvertError,
                                 Value(QStringLiteral("select NOM as V from clients where ID=2")).AsFloat());
    }

    void readsDateTimes_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<TDateTime>("value");
        QTest::newRow("in the spring gap") << "select DT_CREATION as V from clients where ID=2" << F::DstGap;
        QTest::newRow("in the autumn fold") << "select DT_CREATION as V from clients where ID=3" << F::DstFold;
        QTest::newRow("DT_EDIT in the gap") << "select DT_EDIT as V from clients where ID=3" << F::DtEdit3;
        // Firebird counts time in 1/10000 s and Encode takes microseconds: 0.1234 s is 1234 units,
        // or 123400 here.
        QTest::newRow("1/10000 s") << "select DT_CREATION as V from clients where ID=1"
                                   << TDateTime::Encode(2020, 1, 15, 10, 0, 0, 123400);
        // Across the bounds of both calendars' counts of days.
        const auto timestamp = [](const char *text) {
            // Gives the server the date as an ISO literal, so what is under test is the conversion
            // of its binary time stamp and not the parsing of a text.
            return QStringLiteral("select cast('%1' as timestamp) as V from rdb$database").arg(QLatin1String(text));
        };
        QTest::newRow("first day") << timestamp("0001-01-01 00:00:00") << TDateTime::Encode(1, 1, 1);
        QTest::newRow("last instant") << timestamp("9999-12-31 23:59:59.9999")
                                      << TDateTime::Encode(9999, 12, 31, 23, 59, 59, 999900);
        // The same year, month and day come back, without the ten-day shift that a change to the
        // Julian calendar would bring.
        QTest::newRow("before the Gregorian reform")
            << timestamp("1582-10-04 12:00:00") << TDateTime::Encode(1582, 10, 4, 12);
        // The server counts days from 17/11/1858 and TDateTime from 30/12/1899, which is 15018
        // days later. The last digit, 1/10000 s, is 100 microseconds.
        QTest::newRow("database's day 0")
            << timestamp("1858-11-17 00:00:00.0001") << TDateTime::Encode(1858, 11, 17, 0, 0, 0, 100);
        // Day -1 for the server, with a time that still counts forward from midnight. Treating the
        // time as negative along with the day would land on another date.
        QTest::newRow("the day before it")
            << timestamp("1858-11-16 23:59:59") << TDateTime::Encode(1858, 11, 16, 23, 59, 59);
        QTest::newRow("TDateTime's day 0") << timestamp("1899-12-30 00:00:00") << TDateTime::Encode(1899, 12, 30);
        // 1900 can be divided by 100 but not by 400, so it has no 29 February; 2000, in the next
        // row, has one.
        QTest::newRow("1900 not a leap year") << timestamp("1900-03-01 06:00:00") << TDateTime::Encode(1900, 3, 1, 6);
        QTest::newRow("2000 a leap year") << timestamp("2000-02-29 18:30:00") << TDateTime::Encode(2000, 2, 29, 18, 30);
        QTest::newRow("DATE") << "select cast('2025-07-14' as date) as V from rdb$database"
                              << TDateTime::Encode(2025, 7, 14);
        // A time without a date is placed on TDateTime's day 0, 30/12/1899.
        QTest::newRow("TIME") << "select cast('23:59:59.9999' as time) as V from rdb$database"
                              << TDateTime::Encode(1899, 12, 30, 23, 59, 59, 999900);
        QTest::newRow("text") << "select cast('14/07/2025 08:30:00' as varchar(20)) as V from rdb$database"
                              << TDateTime::Encode(2025, 7, 14, 8, 30);
    }

    void readsDateTimes()
    {
        QFETCH(QString, sql);
        QFETCH(TDateTime, value);
        QCOMPARE(Value(sql).AsDateTime(), value);
    }

    void dateTimeParameterTravelsUnchanged_data()
    {
        QTest::addColumn<TDateTime>("value");
        QTest::newRow("gap") << F::DstGap;
        QTest::newRow("fold") << F::DstFold;
        QTest::newRow("1/10000 s") << TDateTime::Encode(2024, 2, 29, 23, 59, 59, 999900);
    }

    void dateTimeParameterTravelsUnchanged()
    {
        QFETCH(TDateTime, value);
        TLocalQuery &query = FSession->Query;
        query.Close();
        // The cast gives the parameter its type and sends it straight back, so the value passes
        // through both conversions, to the server and from it.
        query.SetSQL(QStringLiteral("select cast(:T as timestamp) as V from rdb$database"));
        // Set after the text, since the parameters are those the text names:
        // unknownParameterRaises shows that others are refused.
        query.SetParamDateTime(QStringLiteral("T"), value);
        query.Open();
        QCOMPARE(query.FieldByName(QStringLiteral("V")).AsDateTime(), value);
    }

    void nullReadsAsEmptyAndZero_data()
    {
        // One null of each kind of column, because the readers must look at the null mark before
        // they decode whatever the column's bytes hold.
        QTest::addColumn<QString>("sql");
        QTest::newRow("VARCHAR") << "select PRENOM as V from clients where ID=4";
        QTest::newRow("CHAR(1)") << "select ACTIF as V from clients where ID=4";
        QTest::newRow("DOUBLE") << "select SOLDE as V from clients where ID=4";
        QTest::newRow("TIMESTAMP") << "select DT_CREATION as V from clients where ID=4";
        QTest::newRow("SMALLINT") << "select STERILISE as V from animaux where ID=3";
        QTest::newRow("BIGINT") << "select QUANTITE as V from events where ID=3";
        QTest::newRow("BLOB") << "select NOTE as V from divers where ID=2";
    }

    void nullReadsAsEmptyAndZero()
    {
        QFETCH(QString, sql);
        const TLocalField field = Value(sql);
        // IsNull is what tells a null from a stored 0 or an empty text: the other readers give the
        // same for both and do not raise.
        QVERIFY(field.IsNull());
        QCOMPARE(field.AsString(), QString());
        QCOMPARE(field.AsUtf8(), QByteArray());
        QCOMPARE(field.AsInteger(), 0);
        QCOMPARE(field.AsFloat(), 0.0);
        QCOMPARE(field.AsDateTime(), TDateTime());
    }

    void windowParametersByName()
    {
        TLocalQuery &query = FSession->Query;
        query.Close();
        query.ClearSQL();
        query.AddSQL(QStringLiteral("select ID, DT_EDIT"));
        query.AddSQL(QStringLiteral("from clients"));
        query.AddSQL(QStringLiteral("where (DT_EDIT>:DT_EDIT_LAST_DATETIME) and (DT_EDIT<=:DT_EDIT_NOW)"));
        // The lines added are joined by a line feed, with none after the last.
        QCOMPARE(query.SQL(), QStringLiteral("select ID, DT_EDIT\nfrom clients\n"
                                             "where (DT_EDIT>:DT_EDIT_LAST_DATETIME) and (DT_EDIT<=:DT_EDIT_NOW)"));
        query.SetParamDateTime(QStringLiteral("DT_EDIT_LAST_DATETIME"), F::DtEdit1);
        // Given in lower case while the text has capitals: parameter names are matched without
        // regard to case.
        query.SetParamDateTime(QStringLiteral("dt_edit_now"), F::DtEdit3);
        QList<qint32> ids = ReadIds(query);
        // The select has no order by, so the server may return the rows in any order; they are
        // sorted before the comparison.
        std::sort(ids.begin(), ids.end());
        // the lower bound is excluded, the upper one included
        QCOMPARE(ids, QList<qint32>({2, 3}));
    }

    void nameUsedTwiceBindsEveryPlace()
    {
        TLocalQuery &query = FSession->Query;
        query.Close();
        // With 2 at both places the range holds the single ID 2, so binding just the first place
        // could not give this result.
        query.SetSQL(QStringLiteral("select ID from clients where ID>=:X and ID<=:X"));
        query.SetParamInteger(QStringLiteral("X"), 2);
        QCOMPARE(ReadIds(query), QList<qint32>({2}));
    }

    void valuesKeptAcrossCloseAndOpen()
    {
        TLocalQuery &query = FSession->Query;
        query.Close();
        query.SetSQL(QStringLiteral("select * from clients where ID=:ID"));
        query.SetParamInteger(QStringLiteral("ID"), 2);
        query.Open();
        QCOMPARE(query.FieldByName(QStringLiteral("NOM")).AsString(), QStringLiteral("Martin"));
        query.Close();
        // Opened again without setting the parameter: Close ends the result but keeps the values.
        // Further down a new value is enough, with no need to set the text again.
        query.Open();
        QCOMPARE(query.FieldByName(QStringLiteral("NOM")).AsString(), QStringLiteral("Martin"));
        query.Close();
        query.SetParamInteger(QStringLiteral("ID"), 3);
        query.Open();
        QCOMPARE(query.FieldByName(QStringLiteral("NOM")).AsString(), QStringLiteral("Durand"));
    }

    void unknownParameterRaises()
    {
        TLocalQuery &query = FSession->Query;
        query.Close();
        query.SetSQL(QStringLiteral("select ID from clients where ID=:ID"));
        // The error comes from setting the parameter, before the query is opened. IDENT begins
        // like ID, and that is not taken as a match.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, query.SetParamInteger(QStringLiteral("IDENT"), 1));
    }

    // Rows fetched ahead by a thread of their own are the rows the query meets without, in order, through
    // several blocks; stopped half way, the rows fetched meanwhile are met, then the query goes on alone.
    // Where the reading ahead does not pay (the Firebird 4 server, a blob), the rows are the same.
    void readingAheadMeetsTheSameRows_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("stopAfter");
        // Joining 304 clients with themselves gives 304 x 304 = 92416 rows. Ordering by a.ID *
        // 100000 + b.ID leaves no ties while the IDs stay under 100000, so two runs can be
        // compared row by row.
        const QString many = QStringLiteral("select a.ID * 100000 + b.ID as ID, a.NOM as V from clients a, clients b "
                                            "order by 1");
        // -1 equals no list size, so the reading ahead goes on to the last row.
        QTest::newRow("every row") << many << -1;
        QTest::newRow("stopped after the first row") << many << 1;
        QTest::newRow("stopped half way") << many << 40000;
        QTest::newRow("with a blob") << QStringLiteral("select ID, NOTE as V from divers order by ID") << -1;
    }

    void readingAheadMeetsTheSameRows()
    {
        QFETCH(QString, sql);
        QFETCH(int, stopAfter);
        // The table divers was added to the practice database alone; the join needs the generated
        // clients to be long enough.
        TSession session(sql.contains(QLatin1String("divers")) ? FPractice : FGenerated);
        TLocalQuery &query = session.Query;
        query.SetSQL(sql);
        QStringList alone;
        for (query.Open(); !query.Eof(); query.Next())
            alone.append(query.Field(0).AsString() + QLatin1Char(' ') + query.Field(1).AsString());
        query.Close();
        QStringList ahead;
        query.Open();
        // Called on an open query and before the first Next, so the first row is met in the same
        // way in both passes.
        query.ReadAhead();
        for (; !query.Eof(); query.Next()) {
            ahead.append(query.Field(0).AsString() + QLatin1Char(' ') + query.Field(1).AsString());
            // Stops once, when the list reaches stopAfter; the loop then continues with rows
            // already fetched and after them with rows it fetches itself.
            if (ahead.size() == stopAfter)
                query.StopReadingAhead();
        }
        // Also called when the loop has stopped the reading already, so a second call must do no
        // harm.
        query.StopReadingAhead();
        // Without this, two empty lists would compare equal and prove nothing.
        QVERIFY(alone.size() > 1);
        QCOMPARE(ahead, alone);
        // At the end the last row stays readable, as without.
        QCOMPARE(query.Field(0).AsString() + QLatin1Char(' ') + query.Field(1).AsString(), alone.last());
        query.Close();
    }

    // A row whose fetch fails fails at the same place, with the same message, when read ahead.
    void readingAheadFailsWhereTheRowFails()
    {
        TSession session(FGenerated);
        TLocalQuery &query = session.Query;
        // The division fails where ID equals FirstGeneratedId + 250, which is the 251st generated
        // client; the rows before it divide normally.
        query.SetSQL(QStringLiteral("select ID, 1000 / (ID - %1) as V from clients order by ID")
                         .arg(F::FirstGeneratedId + 250));
        // Collects the IDs met and then the error's message as a last entry, so one comparison
        // covers the place and the wording of the failure.
        const auto readUntilItFails = [&query](bool ahead) {
            QStringList met;
            query.Open();
            if (ahead)
                query.ReadAhead();
            // Open stands outside the try, so an error raised there would fail the slot instead of
            // being counted as a failing row.
            try {
                for (; !query.Eof(); query.Next())
                    met.append(query.Field(0).AsString());
            } catch (const EDatabaseError &error) {
                met.append(error.Message());
            }
            // Closes after the failure too, as the second pass opens the same query again.
            query.Close();
            return met;
        };
        const QStringList alone = readUntilItFails(false);
        // Four fixed rows, 250 generated ones and the message: 255 entries. This shows that the
        // error came at the row meant, before the two passes are compared.
        QCOMPARE(alone.size(), 4 + 250 + 1);
        QCOMPARE(readUntilItFails(true), alone);
    }

    void walksRowsToTheEnd()
    {
        TLocalQuery &query = FSession->Query;
        query.Close();
        query.SetSQL(QStringLiteral("select ID from clients order by ID"));
        query.Open();
        QVERIFY(query.Active());
        QVERIFY(!query.IsEmpty());
        QVERIFY(!query.Eof());
        QList<qint32> ids;
        for (; !query.Eof(); query.Next())
            ids.append(query.FieldByName(QStringLiteral("ID")).AsInteger());
        QCOMPARE(ids, QList<qint32>({1, 2, 3, 4}));
        // Next at the end is allowed and changes nothing.
        query.Next();
        QVERIFY(query.Eof());
        // IsEmpty tells whether the result had rows, not where the query stands, so it stays false
        // at the end.
        QVERIFY(!query.IsEmpty());
        query.Close();
        QVERIFY(!query.Active());
        // Closing a closed query is allowed, and many slots rely on that when they begin with
        // Close.
        query.Close();
        QVERIFY(!query.Active());
        // opening again starts over
        query.Open();
        QCOMPARE(query.FieldByName(QStringLiteral("ID")).AsInteger(), 1);
    }

    void emptyResult()
    {
        TLocalQuery &query = FSession->Query;
        query.Close();
        query.SetSQL(QStringLiteral("select ID from clients where ID<0"));
        query.Open();
        QVERIFY(query.Active());
        QVERIFY(query.Eof());
        QVERIFY(query.IsEmpty());
        // With no row to stand on, a known column gives a null field and does not raise.
        QVERIFY(query.FieldByName(QStringLiteral("ID")).IsNull());
        query.Close();
        query.Close();
        QVERIFY(!query.Active());
    }

    void columnsByNameIgnoringCase()
    {
        TLocalQuery &query = FSession->Query;
        query.Close();
        query.SetSQL(QStringLiteral("select NOM, VILLE as Commune from clients where ID=2"));
        query.Open();
        QCOMPARE(query.FieldByName(QStringLiteral("nom")).AsString(), QStringLiteral("Martin"));
        QCOMPARE(query.FieldByName(QStringLiteral("COMMUNE")).AsString(), QStringLiteral("Lyon"));
        // The alias replaces the column's own name, so VILLE is no longer found. PRENOM exists in
        // the table but was not selected, and raises as well.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, query.FieldByName(QStringLiteral("VILLE")));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, query.FieldByName(QStringLiteral("PRENOM")));
    }

    void failingSelectRaisesWithTheServerMessage()
    {
        TLocalQuery &query = FSession->Query;
        query.Close();
        query.SetSQL(QStringLiteral("select * from nulle_part"));
        try {
            query.Open();
            // Reached when Open did not raise; QFAIL then leaves the slot.
            QFAIL("no error");
        } catch (const EDatabaseError &error) {
            // The server turns unquoted names into capitals, so its message names the missing
            // table in capitals.
            QVERIFY2(error.Message().contains(QStringLiteral("NULLE_PART")), qPrintable(error.Message()));
        }
        QVERIFY(!query.Active());
        // the session is still usable
        query.SetSQL(QStringLiteral("select ID from clients where ID=1"));
        // One failed statement must not end the shared transaction, on which the later slots
        // depend.
        QCOMPARE(ReadIds(query), QList<qint32>({1}));
    }

    void transactionRules()
    {
        // A session of its own, because the rollback below would end the transaction the other
        // slots share.
        TSession session(FPractice);
        TLocalQuery &query = session.Query;
        // The constructor has started the transaction already; a second start raises instead of
        // being ignored.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, session.Transaction.StartTransaction());
        query.SetSQL(QStringLiteral("select ID from clients"));
        query.Open();
        session.Transaction.Rollback();
        QVERIFY(!session.Transaction.Active());
        // a rollback ends the results read through the transaction
        QVERIFY(!query.Active());
        // Outside a transaction nothing can be read or committed: both calls raise, and neither
        // starts one by itself.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, query.Open());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, session.Transaction.CommitRetaining());
        session.Transaction.StartTransaction();
        // The query has kept its text through the rollback, so it needs a transaction and nothing
        // else to open again.
        query.Open();
        QVERIFY(!query.IsEmpty());
    }

    void disconnectEndsTransactionAndQueries()
    {
        TSession session(FPractice);
        TLocalQuery &query = session.Query;
        query.SetSQL(QStringLiteral("select ID from clients order by ID"));
        query.Open();
        session.Database.Disconnect();
        QVERIFY(!session.Database.Connected());
        QVERIFY(!session.Transaction.Active());
        QVERIFY(!query.Active());
        // Disconnecting twice is allowed.
        session.Database.Disconnect();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, query.Open());
        // the same objects serve a new connection
        session.Database.Connect();
        // Connect does not start a transaction, so this call is needed before the query can be
        // opened, just as in the constructor of TSession.
        session.Transaction.StartTransaction();
        QCOMPARE(ReadIds(query), QList<qint32>({1, 2, 3, 4}));
    }

    // What the full upload does: one query walks the IDs while another reads each row, with a commit
    // retaining after each one.
    void commitRetainingKeepsOpenResultReadable()
    {
        TSession session(FGenerated);
        TLocalQuery &count = session.Query;
        // Taken before the walk, the count and the last ID tell afterwards whether a row was
        // missed.
        count.SetSQL(QStringLiteral("select count(*) as N, max(ID) as LAST_ID from events"));
        count.Open();
        const qint32 expected = count.FieldByName(QStringLiteral("N")).AsInteger();
        const qint32 lastId = count.FieldByName(QStringLiteral("LAST_ID")).AsInteger();
        count.Close();
        // Makes sure the walk is long, so that many commits fall while its result is still partly
        // unread.
        QVERIFY(expected > 1000);

        // Both queries share the one transaction, so each commit of a row read by one also touches
        // the result the other is walking.
        TLocalQuery all(session.Database, session.Transaction);
        TLocalQuery one(session.Database, session.Transaction);
        all.SetSQL(QStringLiteral("select ID from events order by ID"));
        one.SetSQL(QStringLiteral("select * from events where ID=:ID"));
        session.Transaction.CommitRetaining();
        qint32 read = 0;
        qint32 previous = 0;
        for (all.Open(); !all.Eof(); all.Next()) {
            const qint32 id = all.FieldByName(QStringLiteral("ID")).AsInteger();
            // IDs must keep growing, which shows that no commit sends the walk back or makes it
            // meet a row twice. Starting from 0 supposes that they are positive.
            QVERIFY(id > previous);
            previous = id;
            // Closed before its parameter changes; on the first turn the query has not been opened
            // yet, which Close accepts.
            one.Close();
            one.SetParamInteger(QStringLiteral("ID"), id);
            one.Open();
            QVERIFY(!one.IsEmpty());
            one.Close();
            session.Transaction.CommitRetaining();
            ++read;
        }
        QCOMPARE(read, expected);
        // Together with the count, reaching the highest ID shows that the walk went to the real
        // end and did not stop at a commit.
        QCOMPARE(previous, lastId);
        QVERIFY(session.Transaction.Active());
    }

    void generatedRowsFollowTheFixedOnes()
    {
        TSession session(FGenerated);
        TLocalQuery &query = session.Query;
        query.SetSQL(QStringLiteral("select count(*) as N, min(ID) as FIRST_ID, max(DT_EDIT) as LAST_EDIT "
                                    "from clients where ID>4"));
        query.Open();
        QCOMPARE(query.FieldByName(QStringLiteral("N")).AsInteger(), 300);
        QCOMPARE(query.FieldByName(QStringLiteral("FIRST_ID")).AsInteger(), F::FirstGeneratedId);
        // Even the latest generated edit comes before DtEdit1, so a window that starts there takes
        // in none of the generated clients.
        QVERIFY(query.FieldByName(QStringLiteral("LAST_EDIT")).AsDateTime() < F::DtEdit1);
    }

    void wrongDatabaseRaises_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing file") << "absent.fdb";
        QTest::newRow("missing folder") << "absent/practice.fdb";
        QTest::newRow("not a database") << "garbage.fdb";
    }

    void wrongDatabaseRaises()
    {
        QFETCH(QString, name);
        // 20000 bytes that are no database, so the last row fails on the file's content and not on
        // its absence. It is written again for each row, which changes nothing.
        WriteBytes(FFolder.filePath(QStringLiteral("garbage.fdb")), QByteArray(20000, 'x'));

        const QString password = QStringLiteral("Secret-0f-the-practice");
        TLocalDatabase database;
        // A bare TLocalDatabase is used because the constructor of TSession would raise before the
        // slot could look at the message.
        database.DatabaseName = FFolder.filePath(name);
        database.UserName = QStringLiteral("SYSDBA");
        database.Password = password;
        try {
            database.Connect();
            QFAIL("connected");
        } catch (const EDatabaseError &error) {
            QVERIFY(!error.Message().isEmpty());
            // A connection error may end up in a log or on a screen, so its message must not
            // repeat the password.
            QVERIFY(!error.Message().contains(password));
        }
        QVERIFY(!database.Connected());
        // After a failed connection the object counts as not connected, and starting its
        // transaction raises.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, database.DefaultTransaction().StartTransaction());
    }
};

// As with the other test program, a main without a display; the slots run in the order of their
// declaration, between initTestCase and cleanupTestCase.
QTEST_GUILESS_MAIN(TstLocalSession)
#include "tst_db_local.moc"
