/*
 * These tests check how the remote keys of a table are read in ranges, without any server.
 * TServedRanges plays the server: its Select function hands out prepared pages and records the SQL
 * it is given. TRemoteKeys is built on that function with a range size of 2, and ReadAll drains it
 * into short texts. One test compares the keys, the statements and the number of announced reads;
 * the other expects an EDatabaseError for IDs that do not increase or cannot be read.
 */
#include "core/u_objet_TTableDef.h"
#include "fixtures/u_test_helpers.h"
#include "support/u_exceptions.h"
#include "sync/u_sync_remote_keys.h"

#include <QTest>
#include <memory>

namespace {

using TPage = QList<QList<QByteArray>>; // one range as the server answers it; a null value is NULL

// Serves the ranges in turn, noting each select.
class TServedRanges
{
public:
    explicit TServedRanges(QList<TPage> ranges) : FRanges(std::move(ranges)) {}

    // The function returned captures this, so the TServedRanges must outlive the reader that uses
    // it.
    TRemoteKeys::TSelect Select()
    {
        return [this](const QString &sql, const TRemoteConnection::TOnRow &onRow, qint64) {
            Sql.append(sql);
            // The statement was appended just before, so the first select sees size 1 and takes
            // range 0. Past the last range, value() gives an empty page, which reads as the end of
            // the table.
            for (const QList<QByteArray> &row : FRanges.value(Sql.size() - 1)) {
                TRemoteConnection::TRow values;
                for (const QByteArray &value : row)
                    values.push_back(value.isNull() ? QByteArrayView() : QByteArrayView(value));
                // The views borrow the bytes of row and are good for the length of this call; a
                // receiver that keeps a value has to copy it.
                onRow(values);
            }
        };
    }

    // Also serves as the position in FRanges, so nothing else may add to it.
    QStringList Sql;

private:
    QList<TPage> FRanges;
};

// Maps the local ID to a remote column of another name, id_client, so that a select built with the
// local name would show up in the compared SQL.
void MapClients(TTableDef &table)
{
    table.TableName = QStringLiteral("clients");
    table.SectionName = QStringLiteral("Table_clients");
    auto id = std::make_unique<TSynchroField>();
    id->MySQLFieldName = QStringLiteral("id_client");
    id->LocalFieldName = QStringLiteral("ID");
    id->FieldType = 2;
    table.Fields.Add(std::move(id));
}

// "id|stamp" of every key read, "NULL" for a NULL stamp, "?" for a text that is no date-time.
QStringList ReadAll(TRemoteKeys &keys, int &readsBefore)
{
    QStringList read;
    // Has may need to fetch the next range, and calls the function it is given before doing so;
    // the count is later held against the number of selects.
    while (keys.Has([&readsBefore] { ++readsBefore; })) {
        const TRemoteKey &key = keys.Current();
        // Null is tested first, because Edited is empty for an unreadable text and a NULL stamp
        // must not be reported as "?".
        const QString stamp = key.Null     ? QStringLiteral("NULL")
                              : key.Edited ? FormatDateTimeFr(*key.Edited)
                                           : QStringLiteral("?");
        read.append(QString::number(key.Id) + QLatin1Char('|') + stamp);
        keys.Next();
    }
    return read;
}

} // namespace

class TstSyncRemoteKeys : public QObject
{
    Q_OBJECT

private slots:
    // Range after range, each after the last ID of the one before, until one comes short.
    void readRangeAfterRange_data()
    {
        QTest::addColumn<QList<TPage>>("ranges");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("sql");
        // The first range has no lower bound. Its limit of 2 is the range size given to the reader
        // in the test.
        const QString first = QStringLiteral("select id_client, dt_edit from clients order by id_client limit 2");
        const auto after = [](int id) {
            return QStringLiteral("select id_client, dt_edit from clients where id_client > %1 order by id_client "
                                  "limit 2")
                .arg(id);
        };
        QTest::newRow("an empty table") << QList<TPage>{{}} << QStringList() << QStringList({first});
        QTest::newRow("one short range") << QList<TPage>{{{"1", "2025-01-10 08:00:00"}}}
                                         << QStringList({"1|10/01/2025 08:00:00"}) << QStringList({first});
        // Two rows fill the first range, so a second select starts after ID 5. It brings one row,
        // fewer than 2, and the reading stops there.
        QTest::newRow("a full range, then a short one")
            << QList<TPage>{{{"1", "2025-01-10 08:00:00"}, {"5", QByteArray()}}, {{"9", "pas une date"}}}
            << QStringList({"1|10/01/2025 08:00:00", "5|NULL", "9|?"}) << QStringList({first, after(5)});
        // When the last range is exactly full, only one more select, answered by no row, can tell
        // that the table has ended.
        QTest::newRow("full ranges to the end") << QList<TPage>{{{"1", QByteArray()}, {"2", QByteArray()}}, {}}
                                                << QStringList({"1|NULL", "2|NULL"}) << QStringList({first, after(2)});
    }

    void readRangeAfterRange()
    {
        QFETCH(QList<TPage>, ranges);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, sql);
        TTableDef table;
        MapClients(table);
        TServedRanges served(ranges);
        TRemoteKeys reader(served.Select(), table, 2);
        int readsBefore = 0;
        QCOMPARE(ReadAll(reader, readsBefore), keys);
        QCOMPARE(served.Sql, sql);
        // One announcement for each select, including the one that finds nothing.
        QCOMPARE(readsBefore, sql.size());
    }

    // The merge counts on increasing integer IDs: anything else fails the table.
    void keysTheMergeCannotTakeAreRefused_data()
    {
        QTest::addColumn<QList<TPage>>("ranges");
        QTest::newRow("an ID that is no number") << QList<TPage>{{{"1", QByteArray()}, {"x", QByteArray()}}};
        QTest::newRow("a NULL ID") << QList<TPage>{{{QByteArray(), QByteArray()}}};
        // Equal IDs are refused too: the order must be strictly increasing.
        QTest::newRow("an ID repeated") << QList<TPage>{{{"3", QByteArray()}, {"3", QByteArray()}}};
        // Each range is in order by itself; the fault shows only if the last ID, 4, is remembered
        // when the next range begins with 2.
        QTest::newRow("going back across ranges")
            << QList<TPage>{{{"3", QByteArray()}, {"4", QByteArray()}}, {{"2", QByteArray()}}};
        QTest::newRow("a column missing") << QList<TPage>{{{"1"}}};
    }

    void keysTheMergeCannotTakeAreRefused()
    {
        QFETCH(QList<TPage>, ranges);
        TTableDef table;
        MapClients(table);
        TServedRanges served(ranges);
        // The reader is built outside the try block: the error is expected from the reading, not
        // from the construction.
        TRemoteKeys reader(served.Select(), table, 2);
        int readsBefore = 0;
        try {
            ReadAll(reader, readsBefore);
            QFAIL("no error raised");
        } catch (const EDatabaseError &error) {
            QVERIFY2(error.Message().contains(QStringLiteral("la colonne id_client de la table MySQL clients ne donne "
                                                             "pas des ID entiers croissants")),
                     qPrintable(error.Message()));
        }
    }
};

QTEST_APPLESS_MAIN(TstSyncRemoteKeys)
#include "tst_sync_remote_keys.moc"
