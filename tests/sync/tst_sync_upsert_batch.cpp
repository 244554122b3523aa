#include "core/u_objet_TTableDef.h"
#include "db/u_db_remote.h"
#include "fixtures/u_practice_fixture.h"
#include "fixtures/u_recording_view.h"
#include "fixtures/u_test_helpers.h"
#include "fixtures/u_test_servers.h"
#include "sync/u_sync_log.h"
#include "sync/u_sync_upsert_batch.h"

#include <QTest>
#include <memory>

namespace {

// A table of three columns: the ID, a text and the time stamp every synchronised table has.
void MapTable(TTableDef &table)
{
    table.SectionName = QStringLiteral("Table_batch_rows");
    table.TableName = QStringLiteral("batch_rows");
    table.CanSynchro = true;
    const std::pair<const char *, qint32> mappings[] = {{"id", sftInteger}, {"t", sftText}};
    for (const auto &[name, type] : mappings) {
        auto field = std::make_unique<TSynchroField>();
        field->MySQLFieldName = QString::fromLatin1(name);
        field->LocalFieldName = QString::fromLatin1(name).toUpper();
        field->FieldType = type;
        table.Fields.Add(std::move(field));
    }
}

TRowValues Row(qint32 id)
{
    return {id, {qint64(id), QStringLiteral("ligne n°%1").arg(id).toUtf8(), At(2026, 1, 1, 10, 0, 0)}};
}

} // namespace

// The batch and the session it writes through, against a real MariaDB server.
class TstUpsertBatch : public QObject
{
    Q_OBJECT

private:
    TRemoteAccess FAccess;

private slots:
    // Every case needs the test servers: one check for all of them.
    void initTestCase()
    {
        if (!TTestServers::Available())
            return;
    }

    void init()
    {
        FAccess = TTestServers::MySQL();
        TPracticeFixture::ExecuteRemote(FAccess, QStringLiteral("drop table if exists batch_rows"));
        TPracticeFixture::ExecuteRemote(FAccess,
                                        QStringLiteral("create table batch_rows (id INT NOT NULL PRIMARY KEY, "
                                                       "t VARCHAR(40), dt_edit DATETIME) default charset=utf8mb4"));
    }

    // The session is closed, and maybe opened again, while the batch holds rows that wait and maybe a
    // statement under way. Every row then gets the truth: its "synchro" line when MySQL holds it, its two
    // error lines when it does not, in the order the rows were added.
    void sessionClosedAndReopenedUnderABatch_data()
    {
        QTest::addColumn<int>("rowsBefore"); // added before the session closes
        QTest::addColumn<bool>("reopen");
        QTest::addColumn<int>("rowsAfter"); // added once it is open again
        QTest::newRow("rows waiting, session opened again") << 3 << true << 2;
        QTest::newRow("statement under way, session opened again") << 1500 << true << 1;
        QTest::newRow("rows waiting, session left closed") << 3 << false << 0;
        QTest::newRow("statement under way, session left closed") << 1500 << false << 0;
    }

    void sessionClosedAndReopenedUnderABatch()
    {
        QFETCH(int, rowsBefore);
        QFETCH(bool, reopen);
        QFETCH(int, rowsAfter);
        TTableDef table;
        MapTable(table);
        TRemoteConnection session;
        TTestServers::ConnectMySQL(session);
        TRecordingView view;
        TSyncLog sink(view);
        const QStringList &log = view.Log;
        QList<int> accepted;
        TUpsertBatch batch(table, session, sink, [&accepted](const std::vector<qint32> &ids) {
            accepted.append(QList<int>(ids.begin(), ids.end()));
        });

        int id = 0;
        while (id < rowsBefore)
            batch.AddRow(Row(++id));
        session.Disconnect();
        if (reopen)
            TTestServers::ConnectMySQL(session);
        while (id < rowsBefore + rowsAfter)
            batch.AddRow(Row(++id));
        const bool flushed = batch.Flush();

        QList<int> taken;
        qsizetype at = 0;
        for (int row = 1; row <= id; ++row) {
            const QString idText = QString::number(row);
            QVERIFY2(at < log.size(), qPrintable(QStringLiteral("no line for row ") + idText));
            if (log.at(at) == QStringLiteral("synchro batch_rows ID=") + idText) {
                taken.append(row);
                at += 1;
            } else {
                QCOMPARE(log.at(at), QStringLiteral("error synchro batch_rows ID=") + idText);
                QVERIFY(log.value(at + 1).startsWith(QStringLiteral("exception: ")));
                at += 2;
            }
        }
        QCOMPARE(at, log.size());
        QCOMPARE(accepted, taken);
        QList<int> remote;
        for (const QStringList &row : TPracticeFixture::QueryRemote(FAccess, "select id from batch_rows order by id"))
            remote.append(row.value(0).toInt());
        QCOMPARE(remote, taken);
        QCOMPARE(flushed, reopen);
        if (reopen)
            QCOMPARE(taken.size(), id);
        else
            QVERIFY(taken.size() < id);
    }

    // A statement that the server rolls back for a conflict (a deadlock, a cluster's certification failure:
    // here a trigger that raises the same error for as many statements as told) is sent again before the
    // batch splits it: a few conflicts cost no row, and a row that keeps meeting one fails alone, told as a
    // replication conflict, neither stored nor doubled.
    void conflictsSentAgain_data()
    {
        QTest::addColumn<int>("conflicts");
        QTest::addColumn<bool>("taken");
        QTest::newRow("two conflicts") << 2 << true;
        QTest::newRow("as many as the tries") << 3 << true;
        QTest::newRow("always") << 1000 << false;
    }

    void conflictsSentAgain()
    {
        QFETCH(int, conflicts);
        QFETCH(bool, taken);
        TPracticeFixture::ExecuteRemote(FAccess, QStringLiteral("drop table if exists batch_conflicts"));
        // MyISAM: the count goes down even though the statement that counted is rolled back.
        TPracticeFixture::ExecuteRemote(FAccess,
                                        QStringLiteral("create table batch_conflicts (n INT NOT NULL) engine=MyISAM"));
        TPracticeFixture::ExecuteRemote(FAccess,
                                        QStringLiteral("insert into batch_conflicts values (%1)").arg(conflicts));
        TPracticeFixture::ExecuteRemote(
            FAccess, QStringLiteral("create trigger batch_conflict before insert on batch_rows for each row begin "
                                    "update batch_conflicts set n = n - 1 where n > 0; if row_count() > 0 then "
                                    "signal sqlstate '40001' set mysql_errno = 1213, message_text = 'Deadlock found "
                                    "when trying to get lock; try restarting transaction'; end if; end"));
        TTableDef table;
        MapTable(table);
        TRemoteConnection session;
        TTestServers::ConnectMySQL(session);
        TRecordingView view;
        TSyncLog sink(view);
        const QStringList &log = view.Log;
        TUpsertBatch batch(table, session, sink);
        for (int id = 1; id <= 3; ++id)
            batch.AddRow(Row(id));
        QCOMPARE(batch.Flush(), taken);

        QStringList expected;
        for (int id = 1; id <= 3; ++id) {
            if (taken) {
                expected.append(QStringLiteral("synchro batch_rows ID=%1").arg(id));
            } else {
                expected.append(QStringLiteral("error synchro batch_rows ID=%1").arg(id));
                expected.append(QStringLiteral("exception: conflit de réplication, toujours refusée après 3 nouveaux "
                                               "envois : Deadlock found when trying to get lock; try restarting "
                                               "transaction"));
            }
        }
        QCOMPARE(log, expected);
        QCOMPARE(TPracticeFixture::QueryRemote(FAccess, "select count(*) from batch_rows").value(0).value(0),
                 taken ? "3" : "0");
    }

    // The session lists the warnings of a statement by their codes, as the batch needs them; the count
    // tells when the server kept fewer than it counted.
    void warningsListedWithTheirCodes()
    {
        TPracticeFixture::ExecuteRemote(FAccess, QStringLiteral("alter table batch_rows add column d DECIMAL(10,1)"));
        TRemoteConnection session;
        TTestServers::ConnectMySQL(session);
        TRemoteStatement insert(session, QStringLiteral("insert into batch_rows (id, d) values (?, ?), (?, ?)"));
        insert.ExecSQL({qint64(1), 2.0, qint64(2), 1.25});
        QCOMPARE(insert.Warnings(), 1u);
        QCOMPARE(insert.WarningList().size(), size_t(1));
        QCOMPARE(insert.WarningList().front().Level, QStringLiteral("Note"));
        QCOMPARE(insert.WarningList().front().Code, 1265);
        QVERIFY(!StoredAsSent(insert.Warnings(), insert.WarningList()));

        TRemoteQuery keepNone(session);
        keepNone.SetSQL(QStringLiteral("set session max_error_count = 0"));
        keepNone.ExecSQL();
        insert.ExecSQL({qint64(3), 2.0, qint64(4), 1.25});
        QCOMPARE(insert.Warnings(), 1u);
        QVERIFY(insert.WarningList().empty());
        insert.ExecSQL({qint64(5), 2.0, qint64(6), 1.5});
        QCOMPARE(insert.Warnings(), 0u);
        QVERIFY(StoredAsSent(insert.Warnings(), insert.WarningList()));
    }

    // Only warnings that tell of a deprecation, each listed, leave a statement's rows taken as sent.
    void storedAsSentByTheCodes_data()
    {
        QTest::addColumn<int>("counted");
        QTest::addColumn<QList<int>>("listed");
        QTest::addColumn<bool>("stored");

        QTest::newRow("no warning") << 0 << QList<int>() << true;
        QTest::newRow("VALUES() deprecated") << 1 << QList<int>({1287}) << true;
        QTest::newRow("every kind of deprecation") << 3 << QList<int>({1287, 1554, 1681}) << true;
        QTest::newRow("a decimal rounded (a note)") << 1 << QList<int>({1265}) << false;
        QTest::newRow("a value out of range") << 1 << QList<int>({1264}) << false;
        QTest::newRow("a deprecation and a text cut") << 2 << QList<int>({1287, 1265}) << false;
        QTest::newRow("deprecations, one not listed") << 3 << QList<int>({1287, 1287}) << false;
        QTest::newRow("a warning not listed") << 1 << QList<int>() << false;
    }

    void storedAsSentByTheCodes()
    {
        QFETCH(int, counted);
        QFETCH(QList<int>, listed);
        QFETCH(bool, stored);
        std::vector<TRemoteWarning> warnings;
        for (const int code : listed)
            warnings.push_back({QStringLiteral("Warning"), code, QStringLiteral("…")});
        QCOMPARE(StoredAsSent(unsigned(counted), warnings), stored);
    }
};

QTEST_GUILESS_MAIN(TstUpsertBatch)
#include "tst_sync_upsert_batch.moc"
