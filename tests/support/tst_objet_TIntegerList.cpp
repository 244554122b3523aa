/*
 * Checks how an integer list grows, searches and refuses bad sizes. Each test builds its own list,
 * so no state passes from one to the next. The error test reads the list again after refused
 * calls, as a failed size change must leave what was there untouched.
 */
#include "support/u_exceptions.h"
#include "support/u_objet_TIntegerList.h"

#include <QTest>

class TstIntegerList : public QObject
{
    Q_OBJECT

private slots:
    void capacityGrowsByTheRule()
    {
        TIntegerList list;
        QList<int> capacities;
        for (int i = 0; i < 300; ++i) {
            list.Add(i);
            // Only changes are kept: +4 up to 12, +16 up to 76, then a quarter more, rounded down:
            // 76 + 19 = 95, 95 + 23 = 118.
            if (capacities.isEmpty() || capacities.last() != list.Capacity())
                capacities.append(list.Capacity());
        }
        QCOMPARE(capacities, QList<int>({4, 8, 12, 28, 44, 60, 76, 95, 118, 147, 183, 228, 285, 356}));
        QCOMPARE(list.Count(), 300);
        QCOMPARE(list[299], 299);
    }

    void indexOfFindsTheFirst()
    {
        TIntegerList list;
        for (const int value : {7, -3, 7, 0})
            list.Add(value);
        QCOMPARE(list.IndexOf(7), 0);
        QCOMPARE(list.IndexOf(0), 3);
        QCOMPARE(list.IndexOf(42), -1);
    }

    void countAndCapacityErrors()
    {
        TIntegerList list;
        list.SetCount(3);
        QCOMPARE(list.Count(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(list[i], 0);

        // A try block rather than the Qt macro used below, because the text of the error is
        // compared too.
        try {
            list.SetCapacity(2);
            QFAIL("no error below Count");
        } catch (const EListError &error) {
            QCOMPARE(error.Message(), QStringLiteral("Erreur de capacite !"));
        }
        QCOMPARE(list.Count(), 3);
        QCOMPARE(list.Capacity(), 3);
        QVERIFY_THROWS_EXCEPTION(EListError, list.SetCapacity(TIntegerList::MaxListSize + 1));

        try {
            list.SetCount(-1);
            QFAIL("no error for a negative Count");
        } catch (const EListError &error) {
            QCOMPARE(error.Message(), QStringLiteral("Erreur de Count"));
        }
        QCOMPARE(list.Count(), 3);

        list.Clear();
        QCOMPARE(list.Count(), 0);
        QCOMPARE(list.Capacity(), 0);
    }
};

QTEST_GUILESS_MAIN(TstIntegerList)
#include "tst_objet_TIntegerList.moc"
