/*
 * Checks how THistory reads and writes the last synchronisation date in history.ini. Load takes
 * the stored date when it can be read and the current time otherwise, so the clock is pinned for
 * those cases. Save writes the file anew from the one value it holds.
 */
#include "u_clock.h"
#include "u_objet_THistory.h"
#include "u_test_helpers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TstTHistory : public QObject
{
    Q_OBJECT

private:
    // Carries a fraction of a second, which the saved text leaves out: the file ends at 10:20:30.
    const TDateTime FNow = TDateTime::Encode(2026, 12, 15, 10, 20, 30, 500000);

private slots:
    void loadingFallsBackToNow_data()
    {
        QTest::addColumn<QByteArray>("file"); // empty: no file at all
        QTest::addColumn<QString>("expected");
        QTest::newRow("no file") << QByteArray() << "15/12/2026 10:20:30";
        QTest::newRow("stored value") << QByteArray("[Settings]\r\nLastDateTimeSynchroFrom=01/02/2026 03:04:05\r\n")
                                      << "01/02/2026 03:04:05";
        QTest::newRow("key in other letter case")
            << QByteArray("[settings]\r\nlastdatetimesynchrofrom=01/02/2026 03:04:05\r\n") << "01/02/2026 03:04:05";
        QTest::newRow("midnight as the date alone")
            << QByteArray("[Settings]\r\nLastDateTimeSynchroFrom=01/02/2026\r\n") << "01/02/2026 00:00:00";
        QTest::newRow("empty value") << QByteArray("[Settings]\r\nLastDateTimeSynchroFrom=\r\n")
                                     << "15/12/2026 10:20:30";
        // Not in the day/month/year form with a 24-hour time, so it is treated like an empty value
        // instead of being half understood.
        QTest::newRow("other regional form")
            << QByteArray("[Settings]\r\nLastDateTimeSynchroFrom=2/1/2026 3:04:05 AM\r\n") << "15/12/2026 10:20:30";
    }

    void loadingFallsBackToNow()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        if (!file.isEmpty())
            WriteBytes(folder + QStringLiteral("history.ini"), file);
        TClockOverride clock([this] { return FNow; });
        THistory history(folder);
        // Cleared first, so the date compared below must have been set by Load.
        history.LastDateTimeSynchroFrom = TDateTime();
        history.Load();
        QCOMPARE(FormatDateTimeFr(history.LastDateTimeSynchroFrom), expected);
    }

    void saveReplacesTheWholeFile()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        // Neither the other key nor the other section survives the save, unlike in config.ini,
        // where unknown sections are kept.
        WriteBytes(folder + QStringLiteral("history.ini"), "[Settings]\r\nOther=1\r\n[More]\r\nX=2\r\n");
        THistory history(folder);
        history.LastDateTimeSynchroFrom = FNow;
        history.Save();
        QCOMPARE(ReadBytes(folder + QStringLiteral("history.ini")),
                 QByteArray("[Settings]\r\nLastDateTimeSynchroFrom=15/12/2026 10:20:30\r\n\r\n"));

        // A date without a time has to come back as midnight of the same day.
        history.LastDateTimeSynchroFrom = TDateTime::Encode(2026, 3, 29);
        history.Save();
        THistory reread(folder);
        reread.Load();
        QCOMPARE(reread.LastDateTimeSynchroFrom, TDateTime::Encode(2026, 3, 29));
    }
};

QTEST_GUILESS_MAIN(TstTHistory)
#include "tst_THistory.moc"
