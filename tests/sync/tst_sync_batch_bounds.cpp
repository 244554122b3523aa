#include "core/u_objet_TTableDef.h"
#include "db/u_db_remote.h"
#include "sync/u_sync_batch_bounds.h"
#include "sync/u_sync_row_reader.h"
#include "sync/u_sync_statements.h"

#include <QTest>
#include <memory>

namespace {

// The server's limit of parameter places in one statement.
constexpr int ServerPlaces = 65535;

void MapColumns(TTableDef &table, int mapped)
{
    table.TableName = QStringLiteral("clients");
    table.SectionName = QStringLiteral("Table_clients");
    for (int i = 0; i < mapped; ++i) {
        auto field = std::make_unique<TSynchroField>();
        field->MySQLFieldName = i == 0 ? QStringLiteral("id") : QStringLiteral("colonne_%1").arg(i);
        field->LocalFieldName = i == 0 ? QStringLiteral("ID") : QStringLiteral("COLONNE_%1").arg(i);
        field->FieldType = 1;
        table.Fields.Add(std::move(field));
    }
}

qint64 TextBytes(const TTableDef &table, int rows, const TRemoteServer &server)
{
    return UpsertRowsLines(table, rows, server).join(QLatin1Char('\n')).toUtf8().size();
}

} // namespace

class TstSyncBatchBounds : public QObject
{
    Q_OBJECT

private slots:
    // A statement of MaxRows rows keeps within the server's places, its text within the packet that prepares
    // it and its values within the one that executes it; the rows are as many as those bounds allow.
    void statementsFitTheSession_data()
    {
        QTest::addColumn<int>("mapped");
        QTest::addColumn<qint64>("packet"); // max_allowed_packet; 0: no session, or not told
        QTest::addColumn<QString>("greeting");
        for (const int mapped : {1, 3, 40}) {
            for (const qint64 packet :
                 {qint64(0), qint64(4096), qint64(65536), qint64(1024 * 1024), qint64(64 * 1024 * 1024)}) {
                for (const char *greeting : {"10.11.6-MariaDB", "8.0.36"})
                    QTest::addRow("%d columns, packet %lld, %s", mapped, packet, greeting)
                        << mapped << packet << QString::fromLatin1(greeting);
            }
        }
    }

    void statementsFitTheSession()
    {
        QFETCH(int, mapped);
        QFETCH(qint64, packet);
        QFETCH(QString, greeting);
        TTableDef table;
        MapColumns(table, mapped);
        const TRemoteServer server = TRemoteServer::FromGreeting(greeting);
        const TBatchBounds bounds = packet > 0 ? TBatchBounds(table, server, packet) : TBatchBounds(table);
        const int places = mapped + 1;
        const qint64 limit =
            packet > 0 ? std::min(packet, TBatchBounds::MaxStatementBytes) : TBatchBounds::MaxStatementBytes;

        QCOMPARE(bounds.PacketLimit(), packet);
        QVERIFY(bounds.MaxRows() >= 1);
        QVERIFY(qint64(bounds.MaxRows()) * places <= ServerPlaces);
        QVERIFY(bounds.MaxBytes() > 0);
        QVERIFY(bounds.MaxBytes() + RemotePacketOverhead <= limit);
        if (packet == 0)
            return; // the text is bounded by the places alone
        QVERIFY(TextBytes(table, bounds.MaxRows(), server) <= limit);
        // One row more would break one of the bounds.
        const bool placesBound = qint64(bounds.MaxRows() + 1) * places > 60000;
        QVERIFY(placesBound || TextBytes(table, bounds.MaxRows() + 1, server) > limit - 1024);
    }

    // A row that surely does not fit the session's packet is refused before it is sent, not one that may.
    void rowTooLarge_data()
    {
        QTest::addColumn<qint64>("packet");
        QTest::addColumn<qint64>("rowBytes");
        QTest::addColumn<bool>("tooLarge");
        QTest::newRow("packet not told") << qint64(0) << qint64(100000000) << false;
        QTest::newRow("fits with its margin") << qint64(1000) << qint64(1000 - RemotePacketOverhead - 64) << false;
        QTest::newRow("one byte more") << qint64(1000) << qint64(1000 - RemotePacketOverhead - 63) << true;
    }

    void rowTooLarge()
    {
        QFETCH(qint64, packet);
        QFETCH(qint64, rowBytes);
        QFETCH(bool, tooLarge);
        TTableDef table;
        MapColumns(table, 2);
        const TBatchBounds bounds(table, TRemoteServer::FromGreeting(QStringLiteral("10.11.6-MariaDB")), packet);
        QCOMPARE(bounds.RowTooLarge(rowBytes), tooLarge);
    }

    // A batch full by bytes sends a count of three significant bits: few statements to prepare.
    void roundedRows_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("rounded");
        for (const auto &[rows, rounded] : std::initializer_list<std::pair<int, int>>{{1, 1},
                                                                                      {7, 7},
                                                                                      {8, 8},
                                                                                      {9, 8},
                                                                                      {11, 10},
                                                                                      {15, 14},
                                                                                      {19, 16},
                                                                                      {20, 20},
                                                                                      {1000, 896},
                                                                                      {1023, 896},
                                                                                      {1024, 1024}})
            QTest::addRow("%d", rows) << rows << rounded;
    }

    void roundedRows()
    {
        QFETCH(int, rows);
        QFETCH(int, rounded);
        QCOMPARE(TBatchBounds::RoundedRows(rows), rounded);
        QVERIFY(rounded * 4 >= rows * 3);
    }

    // What each value takes in the packet that executes the statement, its type and null flag included.
    void rowBytes_data()
    {
        QTest::addColumn<int>("value"); // which of the values below
        QTest::addColumn<qint64>("bytes");
        QTest::newRow("NULL") << 0 << qint64(3);
        QTest::newRow("a short text") << 1 << qint64(3 + 1 + 10);
        QTest::newRow("a text of 300 bytes") << 2 << qint64(3 + 3 + 300);
        QTest::newRow("an integer") << 3 << qint64(3 + 8);
        QTest::newRow("a float") << 4 << qint64(3 + 8);
        QTest::newRow("a date-time") << 5 << qint64(3 + 12);
    }

    void rowBytes()
    {
        QFETCH(int, value);
        QFETCH(qint64, bytes);
        const std::vector<TRemoteValue> values = {TRemoteValue(),
                                                  QByteArray(10, 'x'),
                                                  QByteArray(300, 'y'),
                                                  qint64(42),
                                                  1.5,
                                                  TDateTime::Encode(2025, 1, 10, 8)};
        TRowValues row;
        row.Values = {values.at(size_t(value))};
        QCOMPARE(TBatchBounds::RowBytes(row), bytes);
    }
};

QTEST_APPLESS_MAIN(TstSyncBatchBounds)
#include "tst_sync_batch_bounds.moc"
