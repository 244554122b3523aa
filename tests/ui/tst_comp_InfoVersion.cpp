#include "ui/u_comp_InfoVersion.h"

#include <QTest>

// Built twice: with a version record of its own compiled in, and with none.
class TstInfoVersion : public QObject
{
    Q_OBJECT

private slots:
    void readsTheRecordOfTheRunningProgramAtEveryCall()
    {
        TInfoVersion info;
        QCOMPARE(info.GetVersionText(), QStringLiteral(EXPECTED_VERSION));
        QCOMPARE(info.GetVersionText(), QStringLiteral(EXPECTED_VERSION));
        QCOMPARE(info.First() + QLatin1Char('.') + info.Second() + QLatin1Char('.') + info.Third() + QLatin1Char('.') +
                     info.Fourth(),
                 QStringLiteral(EXPECTED_VERSION));
    }
};

QTEST_GUILESS_MAIN(TstInfoVersion)
#include "tst_comp_InfoVersion.moc"
