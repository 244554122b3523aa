/*
 * Fills a TRemoteBinds far past the room reserved for it, then compares the type and content of
 * each MYSQL_BIND with the value it was made from. The binds are read back only once the last
 * value is in, so storage that moved during a later add would show as a mismatch.
 */
#include "db/u_db_remote_params.h"

#include <QTest>
#include <vector>

// Binds point into the values and into the binds object: none may move while more are added.
class TstRemoteBinds : public QObject
{
    Q_OBJECT

private slots:
    // More binds than were made room for, date-times among them: every earlier bind still reads its own
    // value.
    void bindsAddedBeyondTheRoomMadeKeepTheirValues()
    {
        std::vector<TRemoteValue> values;
        // The three kinds alternate and every value depends on i, so a bind reading its
        // neighbour's storage cannot match. Days stay within 1 to 28, valid in any month: i = 198
        // gives 3 July 2026, 6 h.
        for (int i = 0; i < 200; ++i) {
            if (i % 3 == 0)
                values.emplace_back(TDateTime::Encode(2026, 1 + i % 12, 1 + i % 28, i % 24, 0, 0, i));
            else if (i % 3 == 1)
                values.emplace_back(qint64(i));
            else
                values.emplace_back(QByteArray::number(i));
        }
        TRemoteBinds binds;
        binds.Reset(1);
        for (const TRemoteValue &value : values)
            binds.Add(value);

        QCOMPARE(binds.Count(), values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            const MYSQL_BIND &bind = binds.Data()[i];
            if (const auto *dateTime = std::get_if<TDateTime>(&values[i])) {
                QCOMPARE(bind.buffer_type, MYSQL_TYPE_DATETIME);
                const auto *time = static_cast<const MYSQL_TIME *>(bind.buffer);
                QCOMPARE(int(time->year), dateTime->Date().year());
                QCOMPARE(int(time->month), dateTime->Date().month());
                QCOMPARE(int(time->day), dateTime->Date().day());
                QCOMPARE(int(time->hour), dateTime->Hour());
                QCOMPARE(qint64(time->second_part), qint64(dateTime->Microsecond()));
            } else if (const auto *integer = std::get_if<qint64>(&values[i])) {
                QCOMPARE(bind.buffer_type, MYSQL_TYPE_LONGLONG);
                QCOMPARE(*static_cast<const qint64 *>(bind.buffer), *integer);
            } else {
                const QByteArray &text = std::get<QByteArray>(values[i]);
                QCOMPARE(bind.buffer_type, MYSQL_TYPE_STRING);
                // The length comes from the bind, so a text cut short or run on fails too.
                QCOMPARE(QByteArray(static_cast<const char *>(bind.buffer), qsizetype(bind.buffer_length)), text);
            }
        }
    }
};

QTEST_GUILESS_MAIN(TstRemoteBinds)
#include "tst_db_remote_params.moc"
