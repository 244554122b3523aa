/*
 * Drives the remote connection, query and statement classes against a real server, and judges them
 * mainly by what the server stored or counted. FAccess is fetched once, and init rebuilds
 * session_values before each test and each data row, so a test can rely on an empty table and free
 * ids. A test writes through its own TRemoteConnection, then reads back with FAccess through the
 * practice fixture. The server's global counters are compared as differences, so another client
 * busy on the same server would disturb those tests.
 */
#include "db/u_db_remote.h"
#include "fixtures/u_practice_fixture.h"
#include "fixtures/u_test_servers.h"
#include "support/u_datetime.h"
#include "support/u_exceptions.h"

#include <QTest>
#include <functional>
#include <memory>

using TSetter = std::function<void(TRemoteQuery &)>;
// QTest keeps data columns in QVariant, which needs the type declared. A setter lets each data row
// choose which parameter call to make.
Q_DECLARE_METATYPE(TSetter)

// The remote session against a real MariaDB server: values of every kind arrive as sent, statements
// are prepared once and reused, and failures raise with the server's message and never the password.
class TstRemoteSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void parameterArrivesIntact_data();
    void parameterArrivesIntact();
    void nameUsedTwiceBindsEveryPlace();
    void statementIsPreparedOnceAndReused();
    void failingStatementRaisesServerMessage_data();
    void failingStatementRaisesServerMessage();
    void unconnectedQueryRaises();
    void wrongLoginRaises_data();
    void wrongLoginRaises();
    void stoppedServerRaisesAndSessionRecovers();
    void slowStatementOutlastsTheTimeoutOnlyWithinItsOwnLimit();
    void sessionClosedUnderAStatementKeepsItsOutcome();
    void queryOutlivingItsConnectionRaises();
    void compressedSessionCarriesLongTextIntact_data();
    void compressedSessionCarriesLongTextIntact();

private:
    QString Select(const QString &sql) const;
    qint64 GlobalStatus(const QString &name) const;

    TRemoteAccess FAccess;
};

void TstRemoteSession::initTestCase()
{
    if (!TTestServers::Available())
        return;
    FAccess = TTestServers::MySQL();
}

// QtTest calls this before every data row as well as every test function, which is why the rows
// can all insert id 1.
void TstRemoteSession::init()
{
    TPracticeFixture::ExecuteRemote(FAccess, QStringLiteral("drop table if exists session_values"));
    // Only id is required, so an insert may name it alone. The primary key provides the duplicate
    // errors, d drops fractions of a second where d6 keeps six digits, and utf8mb4 is needed for
    // emoji, which take four bytes in UTF-8.
    TPracticeFixture::ExecuteRemote(
        FAccess, QStringLiteral("create table session_values (id INT NOT NULL PRIMARY KEY, t VARCHAR(100), "
                                "t2 VARCHAR(100), i BIGINT, f DOUBLE, d DATETIME NULL, d6 DATETIME(6) NULL) "
                                "engine=InnoDB default charset=utf8mb4"));
}

// The one value of a select, or "<NULL>".
QString TstRemoteSession::Select(const QString &sql) const
{
    const QList<QStringList> rows = TPracticeFixture::QueryRemote(FAccess, sql);
    // Any other shape of result becomes a text that no test expects, so the comparison fails and
    // shows it instead of reading past the end of a list.
    return rows.size() == 1 && rows.first().size() == 1 ? rows.first().first() : QStringLiteral("<no single value>");
}

// Reads the server-wide counter, since a session counter would cover only the connection that
// asks. The rows are name and value, hence value(1); -1 means the server knows no such name. The
// name is used as a LIKE pattern and the first match wins.
qint64 TstRemoteSession::GlobalStatus(const QString &name) const
{
    const QList<QStringList> rows =
        TPracticeFixture::QueryRemote(FAccess, QStringLiteral("show global status like '%1'").arg(name));
    return rows.isEmpty() ? -1 : rows.first().value(1).toLongLong();
}

// Each row gives the column to fill, the call that sets :v, and the text the server must give back
// for it.
void TstRemoteSession::parameterArrivesIntact_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<TSetter>("setter");
    QTest::addColumn<QString>("expected");

    // The setter runs after this function has returned, so it captures this text by value.
    const QString accented = QStringLiteral("Hélène François œuvre 12 € l’été 🐶🐾");
    QTest::newRow("accented text and emoji")
        << "t" << TSetter([=](TRemoteQuery &q) { q.SetParamText("v", accented); }) << accented;
    QTest::newRow("empty text is not NULL") << "t" << TSetter([](TRemoteQuery &q) { q.SetParamText("v", ""); }) << "";
    // The value holds a quote, a parameter name and a placeholder sign: all must stay data and
    // none be taken for SQL.
    QTest::newRow("quote and colon in a value")
        << "t" << TSetter([](TRemoteQuery &q) { q.SetParamText("v", "l'heure :v ?"); }) << "l'heure :v ?";
    // This is 2 to the power 53, plus 1, the first whole number a double cannot hold: a detour
    // through floating point would give 9007199254740992.
    QTest::newRow("integer beyond 32 bits")
        << "i" << TSetter([](TRemoteQuery &q) { q.SetParamInteger("v", 9007199254740993LL); }) << "9007199254740993";
    QTest::newRow("negative integer") << "i" << TSetter([](TRemoteQuery &q) { q.SetParamInteger("v", -42); }) << "-42";
    // 0.5625 is 9/16, exact in binary, so the text comparison does not hang on rounding.
    QTest::newRow("float") << "f" << TSetter([](TRemoteQuery &q) { q.SetParamFloat("v", 1234.5625); }) << "1234.5625";
    // In Central European time the clock jumps from 2:00 to 3:00 on this day, so 2:30 does not
    // exist. A conversion through local time would move it.
    QTest::newRow("date-time in the spring gap")
        << "d" << TSetter([](TRemoteQuery &q) { q.SetParamDateTime("v", TDateTime::Encode(2026, 3, 29, 2, 30)); })
        << "2026-03-29 02:30:00";
    // Here 2:30 happens twice in Central European time; the stored value must be the plain clock
    // reading, whichever of the two was meant.
    QTest::newRow("date-time in the autumn fold")
        << "d" << TSetter([](TRemoteQuery &q) { q.SetParamDateTime("v", TDateTime::Encode(2026, 10, 25, 2, 30)); })
        << "2026-10-25 02:30:00";
    QTest::newRow("date-time keeps its microseconds") << "d6" << TSetter([](TRemoteQuery &q) {
        q.SetParamDateTime("v", TDateTime::Encode(2026, 3, 29, 2, 30, 5, 123456));
    }) << "2026-03-29 02:30:05.123456";
    // A default TDateTime is day zero, 1899-12-30, and must arrive as that date and not as NULL.
    QTest::newRow("date-time at the earliest day")
        << "d" << TSetter([](TRemoteQuery &q) { q.SetParamDateTime("v", TDateTime()); }) << "1899-12-30 00:00:00";
    QTest::newRow("NULL text") << "t" << TSetter([](TRemoteQuery &q) { q.SetParamNull("v"); }) << "<NULL>";
    QTest::newRow("NULL date-time") << "d" << TSetter([](TRemoteQuery &q) { q.SetParamNull("v"); }) << "<NULL>";
    QTest::newRow("never set is NULL") << "i" << TSetter([](TRemoteQuery &) {}) << "<NULL>";
    // If ClearParams left the old value in place, the column would read "gone".
    QTest::newRow("cleared is NULL") << "t" << TSetter([](TRemoteQuery &q) {
        q.SetParamText("v", "gone");
        q.ClearParams();
    }) << "<NULL>";
    // Parameter names match without regard to case: "V" fills :v.
    QTest::newRow("name in another case") << "t" << TSetter([](TRemoteQuery &q) { q.SetParamText("V", "ok"); }) << "ok";
}

void TstRemoteSession::parameterArrivesIntact()
{
    QFETCH(QString, column);
    QFETCH(TSetter, setter);
    QFETCH(QString, expected);

    TRemoteConnection connection;
    TTestServers::ConnectMySQL(connection);
    TRemoteQuery query(connection);
    query.ClearSQL();
    // A placeholder cannot stand for a column name, so the column goes into the text itself. For
    // column t the two added pieces make "insert into session_values (id, t)" and "values (1,
    // :v)".
    query.AddSQL(QStringLiteral("insert into session_values (id, %1)").arg(column));
    query.AddSQL(QStringLiteral("values (1, :v)"));
    setter(query);
    query.ExecSQL();

    QCOMPARE(Select(QStringLiteral("select %1 from session_values where id=1").arg(column)), expected);
}

void TstRemoteSession::nameUsedTwiceBindsEveryPlace()
{
    TRemoteConnection connection;
    TTestServers::ConnectMySQL(connection);
    TRemoteQuery query(connection);
    // One SetParamText has to fill all four places of :nom. The first run inserts row 7 through
    // the first two; the second meets the duplicate key and goes through the last two, so both
    // halves are exercised. The id stays set between the runs.
    query.SetSQL(QStringLiteral("insert into session_values (id, t, t2) values (:id, :nom, :nom)\n"
                                "on duplicate key update t=:nom, t2=:nom"));
    query.SetParamInteger("id", 7);
    query.SetParamText("nom", QStringLiteral("Séverine"));
    query.ExecSQL();
    query.SetParamText("nom", QStringLiteral("Noël"));
    query.ExecSQL();

    const QList<QStringList> rows =
        TPracticeFixture::QueryRemote(FAccess, QStringLiteral("select id, t, t2 from session_values"));
    QCOMPARE(rows, (QList<QStringList>{{"7", QStringLiteral("Noël"), QStringLiteral("Noël")}}));
}

void TstRemoteSession::statementIsPreparedOnceAndReused()
{
    TRemoteConnection connection;
    TTestServers::ConnectMySQL(connection);
    TRemoteQuery query(connection);
    const QString insert = QStringLiteral("insert into session_values (id, t) values (:id, :t)");
    // Both counters are noted before any work, and the checks below look at the growth since then.
    const qint64 prepared = GlobalStatus("Com_stmt_prepare");
    const qint64 executed = GlobalStatus("Com_stmt_execute");

    query.SetSQL(insert);
    for (int id = 1; id <= 3; ++id) {
        query.SetSQL(insert); // the same text set again keeps the statement
        query.SetParamInteger("id", id);
        // Going from text to NULL and back to text must reuse the statement too, not just a change
        // of value.
        if (id == 2)
            query.SetParamNull("t");
        else
            query.SetParamText("t", QStringLiteral("ligne %1").arg(id));
        query.ExecSQL();
    }
    // Four SetSQL calls with one text and three executions must cost the server one preparation.
    QCOMPARE(GlobalStatus("Com_stmt_prepare") - prepared, 1);
    QCOMPARE(GlobalStatus("Com_stmt_execute") - executed, 3);
    QCOMPARE(TPracticeFixture::QueryRemote(FAccess, QStringLiteral("select id, t from session_values order by id")),
             (QList<QStringList>{{"1", "ligne 1"}, {"2", "<NULL>"}, {"3", "ligne 3"}}));

    // A new text is prepared anew, and so is the same text after Close or a new connection.
    query.SetSQL(QStringLiteral("update session_values set t=:t where id=:id"));
    // Runs with the values left from the loop. Only :t is set again further down, so id must stay
    // 3 through the new text, Close and the reconnection; the last Select on row 3 depends on it.
    query.ExecSQL();
    QCOMPARE(GlobalStatus("Com_stmt_prepare") - prepared, 2);
    query.Close();
    query.SetParamText("t", QStringLiteral("après Close"));
    query.ExecSQL();
    QCOMPARE(GlobalStatus("Com_stmt_prepare") - prepared, 3);
    // A prepared statement lives in its server session and ends with it, so the query has to
    // notice that the connection has a new session.
    connection.Disconnect();
    TTestServers::ConnectMySQL(connection);
    query.SetParamText("t", QStringLiteral("après reconnexion"));
    query.ExecSQL();
    QCOMPARE(GlobalStatus("Com_stmt_prepare") - prepared, 4);
    QCOMPARE(Select(QStringLiteral("select t from session_values where id=3")), QStringLiteral("après reconnexion"));
}

// The expected text is only a fragment, because the server's full message also carries names and
// positions.
void TstRemoteSession::failingStatementRaisesServerMessage_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message");

    QTest::newRow("missing table") << "insert into no_such_table (id) values (:id)"
                                   << "doesn't exist";
    QTest::newRow("missing column") << "insert into session_values (id, nope) values (:id, 1)"
                                    << "Unknown column";
    QTest::newRow("duplicate key") << "insert into session_values (id) values (:id)"
                                   << "Duplicate entry '1'";
    QTest::newRow("syntax") << "insert into session_values (id) valeurs (:id)"
                            << "SQL syntax";
    QTest::newRow("empty text") << ""
                                << "Query was empty";
}

void TstRemoteSession::failingStatementRaisesServerMessage()
{
    QFETCH(QString, sql);
    QFETCH(QString, message);
    // Makes id 1 taken, which the duplicate key row needs, and serves at the end as proof that the
    // failure left existing data alone.
    TPracticeFixture::ExecuteRemote(FAccess, QStringLiteral("insert into session_values (id, t) values (1, 'avant')"));

    TRemoteConnection connection;
    TTestServers::ConnectMySQL(connection);
    TRemoteQuery query(connection);
    query.SetSQL(sql);
    // Set for every row, including a text without :id: naming a parameter that the text lacks must
    // not raise here, outside the try block.
    query.SetParamInteger("id", 1);
    try {
        query.ExecSQL();
        QFAIL("no error raised");
    } catch (const EDatabaseError &error) {
        QVERIFY2(error.Message().contains(message), qPrintable(error.Message()));
        QVERIFY(!error.Message().contains(FAccess.Password));
    }

    // The session goes on: the next statement on the same query works, and nothing was lost.
    query.SetSQL(QStringLiteral("insert into session_values (id, t) values (:id, 'après')"));
    query.SetParamInteger("id", 2);
    query.ExecSQL();
    QCOMPARE(TPracticeFixture::QueryRemote(FAccess, QStringLiteral("select id, t from session_values order by id")),
             (QList<QStringList>{{"1", "avant"}, {"2", QStringLiteral("après")}}));
}

void TstRemoteSession::unconnectedQueryRaises()
{
    TRemoteConnection connection;
    TRemoteQuery query(connection);
    // Setting the text works without a session; it is the execution that must raise.
    query.SetSQL(QStringLiteral("delete from session_values"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, query.ExecSQL());
}

void TstRemoteSession::wrongLoginRaises_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("database");

    QTest::newRow("wrong password") << "tidewell"
                                    << "pas-le-bon-mot-de-passe"
                                    << "";
    // The server names the user in its message; a password equal to it must not show even so.
    QTest::newRow("password equal to the user name") << "secret_eleve"
                                                     << "secret_eleve"
                                                     << "";
    QTest::newRow("missing database") << ""
                                      << ""
                                      << "no_such_database";
}

void TstRemoteSession::wrongLoginRaises()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, database);

    TRemoteConnection connection;
    connection.HostName = FAccess.Host;
    connection.Port = FAccess.Port;
    // A column left empty falls back to the valid value from FAccess, so a row spells out only
    // what it makes wrong.
    connection.User = user.isEmpty() ? FAccess.User : user;
    connection.Password = password.isEmpty() ? FAccess.Password : password;
    connection.Database = database.isEmpty() ? FAccess.Database : database;
    try {
        connection.Connect();
        QFAIL("connected");
    } catch (const EDatabaseError &error) {
        QVERIFY2(!error.Message().isEmpty(), "no message");
        // Two passwords are looked for: the one sent in this attempt and the valid one, which
        // differ in the wrong password rows.
        QVERIFY2(!error.Message().contains(connection.Password), qPrintable(error.Message()));
        QVERIFY2(!error.Message().contains(FAccess.Password), qPrintable(error.Message()));
    }
    QVERIFY(!connection.Connected());
}

void TstRemoteSession::stoppedServerRaisesAndSessionRecovers()
{
    TRemoteConnection connection;
    TTestServers::ConnectMySQL(connection);
    TRemoteQuery query(connection);
    query.SetSQL(QStringLiteral("insert into session_values (id) values (:id)"));
    query.SetParamInteger("id", 1);
    query.ExecSQL();

    TStoppedServer stopped(TStoppedServer::MySQL);

    // Both the statement on the lost session and a new connection fail at once, without the password.
    for (int id : {2, 3}) {
        query.SetParamInteger("id", id);
        try {
            query.ExecSQL();
            QFAIL("executed on a stopped server");
        } catch (const EDatabaseError &error) {
            QVERIFY2(!error.Message().contains(FAccess.Password), qPrintable(error.Message()));
        }
    }
    TRemoteConnection other;
    try {
        TTestServers::ConnectMySQL(other);
        QFAIL("connected to a stopped server");
    } catch (const EDatabaseError &error) {
        QVERIFY2(!error.Message().contains(FAccess.Password), qPrintable(error.Message()));
    }

    stopped.Restart();
    // The object still holds the lost session, so it is closed before connecting again. The query
    // itself is kept and prepares its statement afresh.
    connection.Disconnect();
    TTestServers::ConnectMySQL(connection);
    query.SetParamInteger("id", 4);
    query.ExecSQL();
    // Ids 2 and 3 must be missing: a statement that failed while the server was down is not kept
    // and sent later.
    QCOMPARE(TPracticeFixture::QueryRemote(FAccess, QStringLiteral("select id from session_values order by id")),
             (QList<QStringList>{{"1"}, {"4"}}));
}

void TstRemoteSession::slowStatementOutlastsTheTimeoutOnlyWithinItsOwnLimit()
{
    TRemoteConnection connection;
    // Set before connecting, and short enough that each sleep below outlasts it.
    connection.ReadWriteTimeoutSeconds = 1;
    TTestServers::ConnectMySQL(connection);
    TRemoteQuery query(connection);
    // SLEEP returns 0 when it runs to its end, so the condition holds and one row is inserted. The
    // two seconds exceed the connection's limit of 1 but not the 30 given to this call.
    query.SetSQL(QStringLiteral("insert into session_values (id) select 1 from dual where sleep(2) = 0"));
    query.ExecSQLWithLimit(30);
    QCOMPARE(Select(QStringLiteral("select count(*) from session_values")), QStringLiteral("1"));

    // Any other wait keeps the connection's time-out (through TLS the library bounds its first read
    // itself, so the sleep is well past twice the time-out).
    query.SetSQL(QStringLiteral("insert into session_values (id) select 2 from dual where sleep(4) = 0"));
    // The table is not read after a time-out, since the server may still finish a statement the
    // client gave up on. Each insert has its own id, so a late one cannot clash with the next.
    QVERIFY_THROWS_EXCEPTION(ERemoteTimeout, query.ExecSQL());

    // A limit of its own shorter than the statement ends it too, and the session with it.
    connection.Disconnect();
    // The time-out ended the previous session, so the next statement needs a new one.
    TTestServers::ConnectMySQL(connection);
    query.SetSQL(QStringLiteral("insert into session_values (id) select 3 from dual where sleep(4) = 0"));
    QVERIFY_THROWS_EXCEPTION(ERemoteTimeout, query.ExecSQLWithLimit(1));
}

void TstRemoteSession::sessionClosedUnderAStatementKeepsItsOutcome()
{
    TRemoteConnection connection;
    TTestServers::ConnectMySQL(connection);
    // TRemoteStatement works with positions instead of names: the values fill the question marks
    // in order, here 1 for id and "un" for t.
    TRemoteStatement query(connection, QStringLiteral("insert into session_values (id, t) values (?, ?)"));

    // Taken by the server: the closing waits for it, and its end reports nothing.
    const std::vector<TRemoteValue> first{qint64(1), QByteArray("un")};
    // StartExecSQL sends the statement and FinishExecSQL collects its end. Closing in between must
    // wait for the server's answer and keep it for the later call, even though the session is then
    // gone.
    query.StartExecSQL(first);
    connection.Disconnect();
    query.FinishExecSQL();
    QCOMPARE(Select(QStringLiteral("select t from session_values where id=1")), QStringLiteral("un"));

    // Refused by the server: its end raises the server's message.
    TTestServers::ConnectMySQL(connection);
    // Id 1 is already stored, so the server refuses this one.
    const std::vector<TRemoteValue> again{qint64(1), QByteArray("encore un")};
    query.StartExecSQL(again);
    connection.Disconnect();
    try {
        query.FinishExecSQL();
        QFAIL("no error raised");
    } catch (const EDatabaseError &error) {
        QVERIFY2(error.Message().contains(QStringLiteral("Duplicate entry")), qPrintable(error.Message()));
    }
    query.FinishExecSQL(); // told once

    // The query goes on with the next session.
    TTestServers::ConnectMySQL(connection);
    // The same object runs again although its earlier sessions are closed. The refused insert
    // added nothing, so the count is 2.
    query.ExecSQL({qint64(2), QByteArray("deux")});
    QCOMPARE(Select(QStringLiteral("select count(*) from session_values")), QStringLiteral("2"));
}

void TstRemoteSession::queryOutlivingItsConnectionRaises()
{
    // Held by pointer so that it can be destroyed before the query that refers to it.
    auto connection = std::make_unique<TRemoteConnection>();
    TTestServers::ConnectMySQL(*connection);
    TRemoteQuery query(*connection);
    query.SetSQL(QStringLiteral("insert into session_values (id) values (:id)"));
    query.SetParamInteger("id", 1);
    query.ExecSQL();
    connection.reset();
    query.SetParamInteger("id", 2);
    // The query must find out that its connection is gone and raise, not reach into the destroyed
    // object. The count below confirms that only the first insert arrived.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, query.ExecSQL());
    QCOMPARE(Select(QStringLiteral("select count(*) from session_values")), QStringLiteral("1"));
}

void TstRemoteSession::compressedSessionCarriesLongTextIntact_data()
{
    QTest::addColumn<bool>("compression");
    QTest::newRow("compressed") << true;
    QTest::newRow("plain") << false;
}

// Memos of accented words, from a few bytes to more than a statement of several rows may carry, go in
// a statement of several rows and alone, and come back byte for byte. The server counts what it received:
// far less than the text through the compressed protocol, all of it through the plain one.
void TstRemoteSession::compressedSessionCarriesLongTextIntact()
{
    QFETCH(bool, compression);
    // init rebuilds only session_values, so this table is remade here for each data row.
    TPracticeFixture::ExecuteRemote(FAccess, QStringLiteral("drop table if exists session_memos"));
    // TEXT ends at 65535 bytes; MEDIUMTEXT is needed from the third memo on.
    TPracticeFixture::ExecuteRemote(FAccess, QStringLiteral("create table session_memos (id INT NOT NULL PRIMARY KEY, "
                                                            "memo MEDIUMTEXT) engine=InnoDB default charset=utf8mb4"));
    const QStringList words = {QStringLiteral("Hélène"),  QStringLiteral("vétérinaire"), QStringLiteral("œdème"),
                               QStringLiteral("12,5 kg"), QStringLiteral("François"),    QStringLiteral("l’été"),
                               QStringLiteral("rappel"),  QStringLiteral("à"),           QStringLiteral("€"),
                               QStringLiteral("🐾"),       QStringLiteral("Noël\n"),      QStringLiteral("'chien'")};
    // A fixed seed gives the same memos in every run. The lambda captures it by reference, so each
    // memo continues the sequence where the last one stopped.
    quint32 seed = 12345;
    const auto memo = [&](int bytes) {
        QByteArray text;
        while (text.size() < bytes) {
            // The unsigned arithmetic wraps at 32 bits by definition. The word is picked from the
            // upper half because the low bits of such a generator repeat in short cycles. From
            // 12345 the first pick is 54236 % 12 = 8, the euro sign.
            seed = seed * 1103515245u + 12345u;
            text += words.at(int((seed >> 16) % quint32(words.size()))).toUtf8() + ' ';
        }
        // Whole words are added until the size is reached, so a memo can be slightly longer than
        // asked and no character is cut. memo(3) gives the euro sign and a space, 4 bytes.
        return text;
    };
    const QList<QByteArray> memos = {memo(3), memo(300), memo(70000), memo(1000000), memo(5 * 1024 * 1024)};
    qint64 payload = 0;
    for (const QByteArray &text : memos)
        payload += text.size();

    TRemoteConnection connection;
    connection.Compression = compression;
    TTestServers::ConnectMySQL(connection);
    // Asks what the session really uses; without this check a session that stayed plain would only
    // show up in the byte counts.
    QCOMPARE(connection.Compressed(), compression);
    // Read after connecting, so that the difference covers the inserts and not the login.
    const qint64 received = GlobalStatus("Bytes_received");
    TRemoteStatement together(
        connection, QStringLiteral("insert into session_memos (id, memo) values (?, ?), (?, ?), (?, ?), (?, ?)"));
    std::vector<TRemoteValue> values;
    // Lays ids and memos out flat in the order of the eight question marks: i = 2 supplies the
    // fifth and sixth values, 3 and the 70000-byte memo.
    for (int i = 0; i < 4; ++i)
        values.insert(values.end(), {qint64(i + 1), memos.at(i)});
    together.ExecSQL(values);
    TRemoteQuery alone(connection);
    alone.SetSQL(QStringLiteral("insert into session_memos (id, memo) values (5, :memo)"));
    // Passes the memo as bytes, the form it is compared in later.
    alone.SetParam(QStringLiteral("memo"), memos.at(4));
    alone.ExecSQL();
    // Taken before the memos are read back, right after the last insert.
    const qint64 sent = GlobalStatus("Bytes_received") - received;

    const QList<QStringList> rows =
        TPracticeFixture::QueryRemote(FAccess, QStringLiteral("select id, memo from session_memos order by id"));
    QCOMPARE(rows.size(), memos.size());
    for (qsizetype i = 0; i < memos.size(); ++i) {
        QCOMPARE(rows.at(i).value(0), QString::number(i + 1));
        // Compares bytes and reports only the two sizes, since the memos themselves run to
        // megabytes.
        QVERIFY2(rows.at(i).value(1).toUtf8() == memos.at(i),
                 qPrintable(QStringLiteral("memo %1 differs: %2 bytes back for %3")
                                .arg(i + 1)
                                .arg(rows.at(i).value(1).toUtf8().size())
                                .arg(memos.at(i).size())));
    }
    // The payload is at least 6313183 bytes, the sum of the five sizes asked for. Text made of
    // twelve repeated words shrinks well below half of that; the plain protocol adds its own bytes
    // around the text, so its count must exceed the payload.
    if (compression)
        QVERIFY2(sent < payload / 2, qPrintable(QStringLiteral("%1 bytes received for %2").arg(sent).arg(payload)));
    else
        QVERIFY2(sent > payload, qPrintable(QStringLiteral("%1 bytes received for %2").arg(sent).arg(payload)));
}

// QtTest can also run a single test function by name. That works here because each test makes its
// own connection and init prepares the table.
QTEST_GUILESS_MAIN(TstRemoteSession)
#include "tst_db_remote.moc"
