/*
 * An EndChange without a BeginChange leaves the count at 0 instead of -1, so two nested
 * BeginChange calls afterwards still need two EndChange calls.
 */
#include "support/u_objet_TChange.h"

#include <QTest>

class TstChange : public QObject
{
    Q_OBJECT

private slots:
    void busyCounterNeverGoesBelowZero()
    {
        TChange change;
        change.EndChange();
        QCOMPARE(change.ChangeCount, 0);
        QVERIFY(!change.IsChanging());
        change.BeginChange();
        change.BeginChange();
        change.EndChange();
        QVERIFY(change.IsChanging());
        change.EndChange();
        QVERIFY(!change.IsChanging());
    }
};

QTEST_APPLESS_MAIN(TstChange)
#include "tst_objet_TChange.moc"
