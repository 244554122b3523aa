#include "fixtures/u_test_helpers.h"
#include "sync/u_sync_recent_rows.h"

#include <QTest>

class TstSyncRecentRows : public QObject
{
    Q_OBJECT

private slots:
    // A row is held with the stamp it was sent with, in its own table only.
    void heldByTableIdAndStamp_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("id");
        QTest::addColumn<TDateTime>("edited");
        QTest::addColumn<bool>("held");
        const TDateTime sent = At(2025, 1, 10, 8, 0, 0);
        QTest::newRow("same row, same stamp") << "clients" << 7 << sent << true;
        QTest::newRow("edited since") << "clients" << 7 << At(2025, 1, 10, 8, 0, 1) << false;
        QTest::newRow("another ID") << "clients" << 8 << sent << false;
        QTest::newRow("another table") << "animaux" << 7 << sent << false;
    }

    void heldByTableIdAndStamp()
    {
        QFETCH(QString, table);
        QFETCH(int, id);
        QFETCH(TDateTime, edited);
        QFETCH(bool, held);
        TRecentRows rows;
        rows.Remember(QStringLiteral("clients"), 7, At(2025, 1, 10, 8, 0, 0));
        QCOMPARE(rows.Holds(table, id, edited), held);
    }

    // A row sent again keeps one place, with its last stamp.
    void rememberedAgainKeepsTheLastStamp()
    {
        TRecentRows rows;
        rows.Remember(QStringLiteral("poids"), 1, At(2025, 1, 10, 8, 0));
        rows.Remember(QStringLiteral("poids"), 1, At(2025, 1, 10, 9, 0));
        QCOMPARE(rows.Count(), qsizetype(1));
        QVERIFY(!rows.Holds(QStringLiteral("poids"), 1, At(2025, 1, 10, 8, 0)));
        QVERIFY(rows.Holds(QStringLiteral("poids"), 1, At(2025, 1, 10, 9, 0)));
    }

    // The rows stamped at or before the bound go, the later ones stay.
    void forgottenUpToTheBound()
    {
        TRecentRows rows;
        rows.Remember(QStringLiteral("clients"), 1, At(2025, 1, 10, 8, 0));
        rows.Remember(QStringLiteral("events"), 2, At(2025, 1, 10, 9, 0));
        rows.Remember(QStringLiteral("events"), 3, At(2025, 1, 10, 9, 0, 1));
        rows.ForgetUpTo(At(2025, 1, 10, 9, 0));
        QCOMPARE(rows.Count(), qsizetype(1));
        QVERIFY(!rows.Holds(QStringLiteral("clients"), 1, At(2025, 1, 10, 8, 0)));
        QVERIFY(!rows.Holds(QStringLiteral("events"), 2, At(2025, 1, 10, 9, 0)));
        QVERIFY(rows.Holds(QStringLiteral("events"), 3, At(2025, 1, 10, 9, 0, 1)));
    }

    // Past MaxRows a new row is not remembered (it is only sent again), but one already held still follows
    // its stamp; room made by forgetting is taken again.
    void boundedByMaxRows()
    {
        TRecentRows rows;
        const TDateTime stamp = At(2025, 1, 10, 8, 0);
        for (qint32 id = 1; id <= TRecentRows::MaxRows; ++id)
            rows.Remember(QStringLiteral("clients"), id, stamp);
        QCOMPARE(rows.Count(), TRecentRows::MaxRows);
        rows.Remember(QStringLiteral("clients"), TRecentRows::MaxRows + 1, stamp);
        QVERIFY(!rows.Holds(QStringLiteral("clients"), TRecentRows::MaxRows + 1, stamp));
        rows.Remember(QStringLiteral("clients"), 1, At(2025, 1, 10, 9, 0));
        QVERIFY(rows.Holds(QStringLiteral("clients"), 1, At(2025, 1, 10, 9, 0)));
        rows.ForgetUpTo(stamp);
        QCOMPARE(rows.Count(), qsizetype(1));
        rows.Remember(QStringLiteral("animaux"), 5, At(2025, 1, 10, 10, 0));
        QVERIFY(rows.Holds(QStringLiteral("animaux"), 5, At(2025, 1, 10, 10, 0)));
    }
};

QTEST_APPLESS_MAIN(TstSyncRecentRows)
#include "tst_sync_recent_rows.moc"
