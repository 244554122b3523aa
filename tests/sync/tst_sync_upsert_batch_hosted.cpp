#include "fixtures/u_engine_fixture.h"
#include "fixtures/u_test_helpers.h"
#include "fixtures/u_test_servers.h"
#include "support/u_clock.h"
#include "sync/u_sync_upsert_batch.h"

#include <QRegularExpression>
#include <QTest>
#include <memory>

// A MySQL server set up as shared web hosts set theirs: MyISAM tables, strict or non-strict sql_mode, a
// small max_allowed_packet, fractions of a second rounded. Whatever the setting, each row ends as the
// statement of that row alone leaves it, with the same lines.

namespace {

const QString End = QStringLiteral("FIN : Remonter toute la base CliniNova vers Internet");

QString Header(const QString &table)
{
    return "doSynchro table \"" + table + "\" -----------------------------------";
}

// The lines of one table in a full upload, from its header to the next header or the end lines.
QStringList TableLines(const QStringList &log, const QString &table)
{
    const qsizetype from = log.indexOf(Header(table));
    qsizetype to = from + 1;
    while (to < log.size() && !log.at(to).startsWith("doSynchro table ") && !log.at(to).startsWith("doDiconnect"))
        ++to;
    return from < 0 ? QStringList() : log.mid(from + 1, to - from - 1);
}

QList<int> Ids(const QList<QStringList> &rows)
{
    QList<int> ids;
    for (const QStringList &row : rows)
        ids.append(row.value(0).toInt());
    return ids;
}

qint64 GlobalStatus(const TRemoteAccess &access, const QString &name)
{
    return TPracticeFixture::QueryRemote(access, "show global status like '" + name + "'")
        .value(0)
        .value(1)
        .toLongLong();
}

// Has the server end the program's session, the only other one of the test user.
void EndProgramSession(const TEngineFixture &fixture)
{
    const QList<QStringList> sessions = fixture.Remote("select id from information_schema.processlist where user = '" +
                                                       fixture.RemoteAccess.User + "' and id <> connection_id()");
    QCOMPARE(sessions.size(), 1);
    TPracticeFixture::ExecuteRemote(fixture.RemoteAccess, "kill " + sessions.first().first());
}

// Counts the statements executed on the server for one table of a full upload: from its header to the
// line that follows its own lines. executed stays -1 until then.
void CountStatementsOf(TEngineFixture &fixture, const QString &table, qint64 &executed)
{
    auto before = std::make_shared<qint64>(-1);
    executed = -1;
    fixture.View.OnLog = [&fixture, table, &executed, before](const QString &line) {
        if (line == Header(table)) {
            *before = GlobalStatus(fixture.RemoteAccess, "Com_stmt_execute");
        } else if (*before >= 0 && executed < 0 &&
                   (line.startsWith("doSynchro table ") || line.startsWith("doDiconnect"))) {
            executed = GlobalStatus(fixture.RemoteAccess, "Com_stmt_execute") - *before;
        }
    };
}

} // namespace

class TstHostedServer : public QObject
{
    Q_OBJECT

private slots:
    // Every case needs the test servers: one check for all of them.
    void initTestCase()
    {
        if (!TTestServers::Available())
            return;
    }

    // clients 1 to 4 go in one statement; the row that does not fit is not the first of it.
    void myisamRowThatDoesNotFit_data()
    {
        QTest::addColumn<QString>("sqlMode");
        QTest::addColumn<QString>("remoteColumn");
        QTest::addColumn<QStringList>("localChanges");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QList<QStringList>>("remote");

        const QString tooLong = QString(70, 'x');
        const QString cut = QString(60, 'x');
        const QStringList tooLongUpdate = {"alter table clients alter NOM type VARCHAR(80)",
                                           "update clients set NOM = '" + tooLong + "' where ID = 3"};
        const QStringList refused = {"synchro clients ID=1", "synchro clients ID=2", "error synchro clients ID=3",
                                     "exception: Data too long for column 'nom' at row 1", "synchro clients ID=4"};
        QTest::newRow("strict: text too long refused")
            << "STRICT_TRANS_TABLES"
            << "nom VARCHAR(60)" << tooLongUpdate << refused << QList<QStringList>({{"1"}, {"2"}, {"4"}});
        QTest::newRow("non-strict: text too long cut") << ""
                                                       << "nom VARCHAR(60)" << tooLongUpdate
                                                       << QStringList({"synchro clients ID=1", "synchro clients ID=2",
                                                                       "synchro clients ID=3", "synchro clients ID=4"})
                                                       << QList<QStringList>({{"1"}, {"2"}, {"3", cut}, {"4"}});

        // Rows 2 and 4 have no DT_CREATION: a row alone is refused, in every mode.
        const QStringList nullUpdate = {"update clients set DT_CREATION = NULL where ID = 2"};
        const QStringList nullRefused = {
            "synchro clients ID=1", "error synchro clients ID=2", "exception: Column 'dt_creation' cannot be null",
            "synchro clients ID=3", "error synchro clients ID=4", "exception: Column 'dt_creation' cannot be null"};
        QTest::newRow("strict: NULL refused")
            << "STRICT_TRANS_TABLES"
            << "dt_creation DATETIME NOT NULL" << nullUpdate << nullRefused << QList<QStringList>({{"1"}, {"3"}});
        QTest::newRow("non-strict: NULL refused")
            << ""
            << "dt_creation DATETIME NOT NULL" << nullUpdate << nullRefused << QList<QStringList>({{"1"}, {"3"}});
    }

    void myisamRowThatDoesNotFit()
    {
        QFETCH(QString, sqlMode);
        QFETCH(QString, remoteColumn);
        QFETCH(QStringList, localChanges);
        QFETCH(QStringList, lines);
        QFETCH(QList<QStringList>, remote);
        TEngineFixture fixture;
        for (const QString &change : localChanges)
            fixture.ExecuteLocal(change);
        TPracticeFixture::ExecuteRemote(fixture.RemoteAccess, "alter table clients engine=MyISAM");
        TPracticeFixture::ExecuteRemote(fixture.RemoteAccess, "alter table clients modify " + remoteColumn);
        const TGlobalVariable mode(fixture.RemoteAccess, "sql_mode", "'" + sqlMode + "'");
        fixture.Engine->btnUploadAllClick();

        QStringList expected = {"Try to connect to database MySQL...", "doConnectToDatabaseDistante: OK",
                                EncryptedSessionLine()};
        expected << lines;
        QCOMPARE(TableLines(fixture.View.Log, "clients"), expected);
        // The text cut by a non-strict server is what MySQL holds; elsewhere only the IDs are compared.
        QList<QStringList> held = fixture.Remote("select id, nom from clients order by id");
        for (qsizetype i = 0; i < held.size(); ++i)
            if (remote.value(i).size() == 1)
                held[i] = {held[i].value(0)};
        QCOMPARE(held, remote);
        QCOMPARE(fixture.ResumeIds("clients"), Ids(remote));
        QCOMPARE(fixture.View.Log.last(), End);
    }

    // Rows that do not fit among 2,000 clients sent together: the statement is sent again in halves, so
    // that one bad row costs a few dozen statements and a table of bad rows little more than one
    // statement a row; every row ends, and is reported, as it would alone.
    void rowsThatDoNotFitFoundInHalves_data()
    {
        QTest::addColumn<QString>("sqlMode");
        QTest::addColumn<int>("badId"); // 0 for every row
        QTest::addColumn<double>("statementsPerRow");
        QTest::addColumn<int>("moreStatements");

        QTest::newRow("strict, one bad row") << "STRICT_TRANS_TABLES" << 1500 << 0.0 << 40;
        QTest::newRow("non-strict, one row cut") << "" << 1500 << 0.0 << 40;
        QTest::newRow("strict, every row bad") << "STRICT_TRANS_TABLES" << 0 << 1.2 << 5;
    }

    void rowsThatDoNotFitFoundInHalves()
    {
        QFETCH(QString, sqlMode);
        QFETCH(int, badId);
        QFETCH(double, statementsPerRow);
        QFETCH(int, moreStatements);
        TEngineFixture fixture(5, TPracticeRows{2000});
        fixture.ExecuteLocal("alter table clients alter NOM type VARCHAR(80)");
        fixture.ExecuteLocal("update clients set NOM = '" + QString(70, 'x') + "' where " +
                             (badId ? "ID = " + QString::number(badId) : QString("ID > 0")));
        TPracticeFixture::ExecuteRemote(fixture.RemoteAccess, "alter table clients engine=MyISAM");
        TPracticeFixture::ExecuteRemote(fixture.RemoteAccess, "alter table clients modify nom VARCHAR(60)");
        const TGlobalVariable mode(fixture.RemoteAccess, "sql_mode", "'" + sqlMode + "'");
        const bool strict = !sqlMode.isEmpty();
        qint64 executed = -1;
        CountStatementsOf(fixture, "clients", executed);
        fixture.Engine->btnUploadAllClick();

        const QList<int> local = fixture.LocalIds("clients");
        QVERIFY(local.contains(1500));
        QStringList lines;
        QList<int> taken;
        for (const int id : local) {
            if (strict && (badId == 0 || id == badId)) {
                lines << "error synchro clients ID=" + QString::number(id)
                      << "exception: Data too long for column 'nom' at row 1";
            } else {
                lines << "synchro clients ID=" + QString::number(id);
                taken << id;
            }
        }
        QCOMPARE(TableLines(fixture.View.Log, "clients").mid(3), lines);
        QCOMPARE(fixture.ResumeIds("clients"), taken);
        QList<QStringList> held = fixture.Remote("select id, nom from clients order by id");
        QCOMPARE(Ids(held), taken);
        for (const QStringList &row : held) // cut where the server is not strict
            QVERIFY(row.value(1).size() <= 60);
        const qint64 allowed = qint64(statementsPerRow * local.size()) + moreStatements;
        QVERIFY2(executed > 0 && executed <= allowed,
                 qPrintable(QStringLiteral("%1 statements for %2 rows").arg(executed).arg(local.size())));
    }

    // The server ends the session between the two halves of a refused statement: the first half is
    // MySQL's, the first row of the second tells what the half met, and the upload ends there.
    void sessionEndedBetweenHalves()
    {
        TEngineFixture fixture(5, TPracticeRows{2000});
        // Plain and compressed, as a web host far away is reached, so that the client's own message for a
        // lost connection is the one compared.
        fixture.SetConfig("MySQL_Database", "SslMode", "DISABLED");
        fixture.SetConfig("MySQL_Database", "Compression", "1");
        fixture.ExecuteLocal("alter table clients alter NOM type VARCHAR(80)");
        fixture.ExecuteLocal("update clients set NOM = '" + QString(70, 'x') + "' where ID = 2900");
        TPracticeFixture::ExecuteRemote(fixture.RemoteAccess, "alter table clients modify nom VARCHAR(60)");
        const TGlobalVariable mode(fixture.RemoteAccess, "sql_mode", "'STRICT_TRANS_TABLES'");
        bool killed = false;
        fixture.View.OnLog = [&](const QString &line) {
            if (killed || !line.startsWith("synchro clients ID="))
                return;
            killed = true;
            EndProgramSession(fixture);
        };
        fixture.Engine->btnUploadAllClick();

        const QList<int> local = fixture.LocalIds("clients");
        const QList<int> firstHalf = local.mid(0, local.size() / 2);
        QStringList lines = {"Try to connect to database MySQL...", "doConnectToDatabaseDistante: OK",
                             "Connexion MySQL non chiffrée : SslMode=DISABLED"};
        for (const int id : firstHalf)
            lines << "synchro clients ID=" + QString::number(id);
        lines << "error synchro clients ID=" + QString::number(local.at(firstHalf.size()))
              << QStringLiteral("exception: Lost connection to server during query");
        QCOMPARE(TableLines(fixture.View.Log, "clients"), lines);
        QCOMPARE(Ids(fixture.Remote("select id from clients order by id")), firstHalf);
        QCOMPARE(fixture.ResumeIds("clients"), firstHalf);
        QVERIFY(TableLines(fixture.View.Log, "animaux").isEmpty());
        QCOMPARE(fixture.View.Log.last(), QStringLiteral("FIN : Remonter toute la base CliniNova vers Internet"));
    }

    // events carries long memos; every statement stays below the server's max_allowed_packet, and a row
    // that is too large by itself fails alone with a line that names the limit.
    void smallMaxAllowedPacket_data()
    {
        QTest::addColumn<int>("packet");
        QTest::addColumn<int>("memoLength");
        QTest::addColumn<int>("tooLargeId");

        QTest::newRow("1 MiB, memos of 30,000 characters") << 1048576 << 30000 << 0;
        QTest::newRow("32 KiB, memos of 3,000 characters, one of 20,000") << 32768 << 3000 << 2;
    }

    void smallMaxAllowedPacket()
    {
        QFETCH(int, packet);
        QFETCH(int, memoLength);
        QFETCH(int, tooLargeId);
        TEngineFixture fixture(5, TPracticeRows{20});
        fixture.ExecuteLocal("alter table events alter LIBELLE type VARCHAR(32000)");
        fixture.ExecuteLocal("update events set QUANTITE = 7 where ID = 5");
        // Accented letters take two bytes each once in UTF-8; each memo starts with its ID.
        const QString memo = QString(memoLength / 2, QChar(0xE9)) + QString(memoLength - memoLength / 2 - 10, 'm');
        fixture.ExecuteLocal("update events set LIBELLE = lpad(ID, 10, '0') || ?", {memo});
        const QString large = QString(20000, QChar(0xE9));
        if (tooLargeId)
            fixture.ExecuteLocal("update events set LIBELLE = ? where ID = ?", {large, tooLargeId});
        TPracticeFixture::ExecuteRemote(fixture.RemoteAccess, "alter table events modify libelle MEDIUMTEXT");
        const TGlobalVariable limit(fixture.RemoteAccess, "max_allowed_packet", QString::number(packet));
        fixture.Engine->btnUploadAllClick();

        const QStringList &log = fixture.View.Log;
        const QList<int> local = fixture.LocalIds("events");
        QVERIFY(local.size() > 100);
        QStringList expected;
        QList<int> sent;
        for (const int id : local) {
            if (id == tooLargeId) {
                expected << "error synchro events ID=" + QString::number(id) << "<the limit>";
            } else {
                expected << "synchro events ID=" + QString::number(id);
                sent << id;
            }
        }
        QStringList lines = TableLines(log, "events");
        if (tooLargeId) {
            const qsizetype at = lines.indexOf("error synchro events ID=" + QString::number(tooLargeId)) + 1;
            const QRegularExpression limit("^exception: la ligne fait \\d+ octets à l'envoi, plus que "
                                           "max_allowed_packet du serveur MySQL \\(" +
                                           QString::number(packet) + " octets\\)$");
            QVERIFY2(limit.match(lines.value(at)).hasMatch(), qPrintable(lines.value(at)));
            lines[at] = "<the limit>";
        }
        QCOMPARE(lines, expected);
        QCOMPARE(fixture.ResumeIds("events"), sent);
        QCOMPARE(Matching(log, "error synchro ").size(), tooLargeId ? 1 : 0);

        const QList<QStringList> held = fixture.Remote("select id, libelle from events order by id");
        QCOMPARE(Ids(held), sent);
        for (const QStringList &row : held)
            QCOMPARE(row.value(1), QString::number(row.value(0).toInt()).rightJustified(10, '0') + memo);
    }

    // Memos of very different sizes, from none to half the smaller packet: each statement carries
    // as many rows as fit below the session's max_allowed_packet (32 KiB) or the batch's own bound (below
    // 1 MiB), so that few statements go, none of them too large, and every row ends as it would alone.
    void statementsSplitByBytes_data()
    {
        QTest::addColumn<int>("packet");
        QTest::addColumn<int>("longestMemo"); // in characters, half of them two bytes in UTF-8

        QTest::newRow("32 KiB, memos of 0 to 12,000 characters") << 32768 << 12000;
        QTest::newRow("1 MiB, memos of 0 to 30,000 characters") << 1048576 << 30000;
    }

    void statementsSplitByBytes()
    {
        QFETCH(int, packet);
        QFETCH(int, longestMemo);
        TEngineFixture fixture(5, TPracticeRows{40});
        fixture.ExecuteLocal("alter table events alter LIBELLE type VARCHAR(32000)");
        fixture.ExecuteLocal("update events set QUANTITE = 7 where ID = 5");
        const QString text = QString(longestMemo / 2, QChar(0xE9)) + QString(longestMemo - longestMemo / 2, 'm');
        // A length spread over the whole range, and every tenth memo empty.
        fixture.ExecuteLocal("update events set LIBELLE = lpad(ID, 10, '0') || substring(? from 1 for "
                             "iif(mod(ID, 10) = 0, 0, mod(ID * 7919, " +
                                 QString::number(longestMemo) + ")))",
                             {text});
        TPracticeFixture::ExecuteRemote(fixture.RemoteAccess, "alter table events modify libelle MEDIUMTEXT");
        const TGlobalVariable limit(fixture.RemoteAccess, "max_allowed_packet", QString::number(packet));
        qint64 executed = -1;
        CountStatementsOf(fixture, "events", executed);
        fixture.Engine->btnUploadAllClick();

        const QList<int> local = fixture.LocalIds("events");
        QVERIFY(local.size() > 100);
        QStringList expected;
        for (const int id : local)
            expected << "synchro events ID=" + QString::number(id);
        QCOMPARE(TableLines(fixture.View.Log, "events"), expected);
        QCOMPARE(fixture.ResumeIds("events"), local);
        QCOMPARE(Matching(fixture.View.Log, "error"), QStringList());

        const QList<QStringList> held = fixture.Remote("select id, libelle from events order by id");
        QCOMPARE(Ids(held), local);
        qint64 bytes = 0;
        for (const QStringList &row : held) {
            const int id = row.value(0).toInt();
            const int length = id % 10 == 0 ? 0 : id * 7919 % longestMemo;
            QCOMPARE(row.value(1), QString::number(id).rightJustified(10, '0') + text.left(length));
            bytes += row.value(1).toUtf8().size();
        }
        // The memos alone fill this many statements of the largest size allowed; the other values and the
        // counts of rows a statement may take leave room for up to half as many statements again.
        const qint64 largest = std::min<qint64>(packet, TBatchBounds::MaxStatementBytes);
        const qint64 fewest = (bytes + largest - 1) / largest;
        QVERIFY2(executed >= fewest && executed <= fewest * 3 / 2 + 2,
                 qPrintable(QStringLiteral("%1 statements for %2 packets of memos").arg(executed).arg(fewest)));
    }

    // A session that the server ends in the middle of a batch: the first row that was being sent fails
    // with what the server said, once, and the cycle ends there.
    void sessionEndedByTheServer()
    {
        TEngineFixture fixture(5, TPracticeRows{3});
        // Plain and compressed, as a web host far away is reached, so that the client's own message for a
        // lost connection is the one compared.
        fixture.SetConfig("MySQL_Database", "SslMode", "DISABLED");
        fixture.SetConfig("MySQL_Database", "Compression", "1");
        fixture.History->LastDateTimeSynchroFrom = TDateTime::Encode(2019, 1, 1);
        const TClockOverride clock([] { return TDateTime::Encode(2025, 1, 5); });
        fixture.View.OnLog = [&](const QString &line) {
            if (line != "doConnectToDatabaseDistante: OK")
                return;
            EndProgramSession(fixture);
        };
        fixture.Engine->StartSynchro();

        const QStringList &log = fixture.View.Log;
        const qsizetype from = log.indexOf("Connexion MySQL non chiffrée : SslMode=DISABLED") + 1;
        const QStringList lines = log.mid(from, log.indexOf("doDiconnectToDatabaseDistante: OK") - from);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).startsWith("error synchro clients ID="), qPrintable(lines.at(0)));
        QCOMPARE(lines.at(1), QStringLiteral("exception: Lost connection to server during query"));
        QCOMPARE(fixture.History->LastDateTimeSynchroFrom, TDateTime::Encode(2019, 1, 1));
    }

    // A server that rounds fractions of a second (as MySQL does, and MariaDB with TIME_ROUND_FRACTIONAL)
    // stores what a server that cuts them stores: the fraction is cut to what the column keeps.
    void fractionsOfASecondAreCut_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("stored");

        QTest::newRow("DATETIME(0)") << "DATETIME"
                                     << "2025-12-31 23:59:59";
        QTest::newRow("DATETIME(3)") << "DATETIME(3)"
                                     << "2025-12-31 23:59:59.999";
        QTest::newRow("DATETIME(6)") << "DATETIME(6)"
                                     << "2025-12-31 23:59:59.999600";
    }

    void fractionsOfASecondAreCut()
    {
        QFETCH(QString, column);
        QFETCH(QString, stored);
        TEngineFixture fixture;
        fixture.ExecuteLocal("update clients set DT_CREATION = ?, DT_EDIT = ? where ID = 1",
                             {QVariant::fromValue(TDateTime::Encode(2025, 12, 31, 23, 59, 59, 999600)),
                              QVariant::fromValue(TDateTime::Encode(2026, 1, 1, 9, 0, 0, 600000))});
        TPracticeFixture::ExecuteRemote(fixture.RemoteAccess, "alter table clients modify dt_creation " + column);
        // MySQL rounds unless told to cut; MariaDB cuts unless told to round.
        const TGlobalVariable mode(fixture.RemoteAccess, "sql_mode",
                                   TTestServers::Family() == TRemoteServer::TFamily::MySQL
                                       ? "@@GLOBAL.sql_mode"
                                       : "concat(@@GLOBAL.sql_mode, ',TIME_ROUND_FRACTIONAL')");
        fixture.History->LastDateTimeSynchroFrom = TDateTime::Encode(2025, 12, 31);
        const TClockOverride clock([] { return TDateTime::Encode(2026, 1, 2); });
        fixture.Engine->StartSynchro();

        QCOMPARE(Matching(fixture.View.Log, "synchro "), QStringList({"synchro clients ID=1"}));
        QCOMPARE(fixture.Remote("select dt_creation, dt_edit from clients"),
                 QList<QStringList>({{stored, "2026-01-01 09:00:00"}}));
    }

    // A full upload sends one statement a table on either family, as the rows of each table fit in one:
    // MySQL, where the statement names the inserted rows with an alias instead of the deprecated
    // VALUES(), costs no more statements than MariaDB. A note that a value was altered (MySQL and MariaDB
    // note a DECIMAL they round) has the statement sent again, so that each row ends as it would alone.
    void statementsOfAFullUpload_data()
    {
        QTest::addColumn<QString>("solde"); // the type of clients.solde, or "" as it is
        QTest::addColumn<bool>("sentAgain");
        QTest::newRow("values as sent") << "" << false;
        QTest::newRow("a decimal rounded") << "DECIMAL(10,1)" << true;
    }

    void statementsOfAFullUpload()
    {
        QFETCH(QString, solde);
        QFETCH(bool, sentAgain);
        TEngineFixture fixture(5, TPracticeRows{30});
        if (!solde.isEmpty())
            TPracticeFixture::ExecuteRemote(fixture.RemoteAccess, "alter table clients modify solde " + solde);
        const qint64 before = GlobalStatus(fixture.RemoteAccess, "Com_stmt_execute");
        fixture.Engine->btnUploadAllClick();
        const qint64 executed = GlobalStatus(fixture.RemoteAccess, "Com_stmt_execute") - before;

        // Every row is MySQL's but the one that cannot be read (events 5, beyond 32 bits).
        QCOMPARE(Matching(fixture.View.Log, "error"), QStringList({"error synchro events ID=5"}));
        QCOMPARE(Ids(fixture.Remote("select id from clients order by id")), fixture.LocalIds("clients"));
        QCOMPARE(fixture.View.Log.last(), End);
        if (sentAgain)
            QVERIFY2(executed > 5, qPrintable(QStringLiteral("%1 statements").arg(executed)));
        else
            QCOMPARE(executed, 5);
    }
};

QTEST_GUILESS_MAIN(TstHostedServer)
#include "tst_sync_upsert_batch_hosted.moc"
