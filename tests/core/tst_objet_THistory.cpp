/*
 * Checks how THistory reads and rewrites the date kept in history.ini. The slots put chosen bytes,
 * or nothing, in a temporary folder, build a THistory on that folder, then call Load or Save and
 * compare the value, the doubt handed out by TakeDoubt, or the bytes left on disk. Where the
 * outcome depends on the present moment, a TClockOverride returning FNow is set up before the
 * THistory, so the fallback value is known in advance. No slot leans on another, since each makes
 * its own folder.
 */
#include "core/u_objet_THistory.h"
#include "fixtures/u_test_helpers.h"
#include "support/u_clock.h"
#include "support/u_exceptions.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

class TstTHistory : public QObject
{
    Q_OBJECT

private:
    // Half a second past 10:20:30, given in microseconds: the expected texts say 10:20:30, so the
    // fraction is dropped and not rounded up.
    const TDateTime FNow = TDateTime::Encode(2026, 12, 15, 10, 20, 30, 500000);

private slots:
    // The value read, and whether it can be trusted: a file that cannot be read, a value that is no date
    // and a date more than a minute ahead of the clock are each told once, with what was read.
    void loadingFallsBackToNow_data()
    {
        QTest::addColumn<QByteArray>("file"); // empty: no file at all
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("doubt"); // empty: trusted
        // The first column is spelled QByteArray because Qt Test stores a bare literal as a
        // QString, which would not match the column's type.
        QTest::newRow("no file") << QByteArray() << "15/12/2026 10:20:30" << QString();
        QTest::newRow("stored value") << QByteArray("[Settings]\r\nLastDateTimeSynchroFrom=01/02/2026 03:04:05\r\n")
                                      << "01/02/2026 03:04:05" << QString();
        QTest::newRow("key in other letter case")
            << QByteArray("[settings]\r\nlastdatetimesynchrofrom=01/02/2026 03:04:05\r\n") << "01/02/2026 03:04:05"
            << QString();
        QTest::newRow("midnight as the date alone")
            << QByteArray("[Settings]\r\nLastDateTimeSynchroFrom=01/02/2026\r\n") << "01/02/2026 00:00:00" << QString();
        // 10:21:30 is 59.5 s after FNow, within the minute allowed; the last row, 10:21:31, is
        // 60.5 s after it and is doubted.
        QTest::newRow("a minute ahead of the clock")
            << QByteArray("[Settings]\r\nLastDateTimeSynchroFrom=15/12/2026 10:21:30\r\n") << "15/12/2026 10:21:30"
            << QString();
        QTest::newRow("empty value") << QByteArray("[Settings]\r\nLastDateTimeSynchroFrom=\r\n")
                                     << "15/12/2026 10:20:30"
                                     << "history.ini : LastDateTimeSynchroFrom=«  » n'est pas une date";
        // A file without the key is doubted just as an empty value is, whereas a missing file is
        // not.
        QTest::newRow("no value") << QByteArray("[Settings]\r\n") << "15/12/2026 10:20:30"
                                  << "history.ini : LastDateTimeSynchroFrom=«  » n'est pas une date";
        QTest::newRow("other regional form")
            << QByteArray("[Settings]\r\nLastDateTimeSynchroFrom=2/1/2026 3:04:05 AM\r\n") << "15/12/2026 10:20:30"
            << "history.ini : LastDateTimeSynchroFrom=« 2/1/2026 3:04:05 AM » n'est pas une date";
        // A date in the future is doubted but kept, so 10:21:31 is expected here and not the
        // clock's time.
        QTest::newRow("in the future")
            << QByteArray("[Settings]\r\nLastDateTimeSynchroFrom=15/12/2026 10:21:31\r\n") << "15/12/2026 10:21:31"
            << "history.ini : LastDateTimeSynchroFrom=15/12/2026 10:21:31 est dans le futur (il est 15/12/2026 "
               "10:20:30)";
    }

    void loadingFallsBackToNow()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, expected);
        QFETCH(QString, doubt);
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        if (!file.isEmpty())
            WriteBytes(folder + QStringLiteral("history.ini"), file);
        TClockOverride clock([this] { return FNow; });
        THistory history(folder);
        // Cleared so that a fallback to 10:20:30 has to come from Load, not from what the
        // constructor left.
        history.LastDateTimeSynchroFrom = TDateTime();
        history.Load();
        QCOMPARE(FormatDateTimeFr(history.LastDateTimeSynchroFrom), expected);
        QCOMPARE(history.TakeDoubt(),
                 doubt.isEmpty()
                     ? QString()
                     : doubt + QStringLiteral(" ; la base MySQL sera vérifiée après le prochain cycle complet"));
        // The first TakeDoubt emptied the doubt, so a caller that asks again does not tell it
        // twice.
        QVERIFY(history.TakeDoubt().isEmpty());
    }

    // A file that exists but cannot be read: the value stays as it was, and the doubt is told.
    void unreadableFileIsDoubted()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        // A folder bearing the file's name exists but cannot be read as a file, even by a user
        // whom permissions do not stop.
        QVERIFY(QDir().mkpath(folder + QStringLiteral("history.ini")));
        TClockOverride clock([this] { return FNow; });
        THistory history(folder);
        history.Load();
        QCOMPARE(history.LastDateTimeSynchroFrom, FNow);
        QVERIFY2(history.TakeDoubt().startsWith(QStringLiteral("history.ini illisible (")), "no doubt told");
    }

    void saveReplacesTheWholeFile()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        WriteBytes(folder + QStringLiteral("history.ini"), "[Settings]\r\nOther=1\r\n[More]\r\nX=2\r\n");
        THistory history(folder);
        history.LastDateTimeSynchroFrom = FNow;
        history.Save();
        // Nothing is merged: Other and the section More are gone, and the single key is followed
        // by an empty line.
        QCOMPARE(ReadBytes(folder + QStringLiteral("history.ini")),
                 QByteArray("[Settings]\r\nLastDateTimeSynchroFrom=15/12/2026 10:20:30\r\n\r\n"));

        // Midnight has no fraction to lose, unlike FNow, so the value read back by a second object
        // can be compared exactly.
        history.LastDateTimeSynchroFrom = TDateTime::Encode(2026, 3, 29);
        history.Save();
        THistory reread(folder);
        reread.Load();
        QCOMPARE(reread.LastDateTimeSynchroFrom, TDateTime::Encode(2026, 3, 29));
    }

    // history.ini saved by a Windows editor: read, and replaced in its own encoding.
    void encodingsWithAMark_data()
    {
        QTest::addColumn<int>("encoding");
        QTest::newRow("UTF-8") << int(QStringConverter::Utf8);
        QTest::newRow("UTF-16 LE") << int(QStringConverter::Utf16LE);
        QTest::newRow("UTF-16 BE") << int(QStringConverter::Utf16BE);
    }

    void encodingsWithAMark()
    {
        QFETCH(int, encoding);
        // Takes a new encoder at each call, because an encoder writes the mark only at the start
        // of its output: a shared one would leave the second text without it.
        const auto encoded = [encoding](const QString &text) {
            QStringEncoder encoder(QStringConverter::Encoding(encoding), QStringConverter::Flag::WriteBom);
            // The encoder returns a proxy that converts later; naming QByteArray makes the
            // conversion happen while the encoder still exists.
            return QByteArray(encoder(text));
        };
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        WriteBytes(folder + QStringLiteral("history.ini"),
                   encoded(QStringLiteral("[Settings]\r\nLastDateTimeSynchroFrom=01/02/2026 03:04:05\r\n")));
        THistory history(folder);
        history.Load();
        QCOMPARE(FormatDateTimeFr(history.LastDateTimeSynchroFrom), QStringLiteral("01/02/2026 03:04:05"));
        history.LastDateTimeSynchroFrom = FNow;
        history.Save();
        QCOMPARE(ReadBytes(folder + QStringLiteral("history.ini")),
                 encoded(QStringLiteral("[Settings]\r\nLastDateTimeSynchroFrom=15/12/2026 10:20:30\r\n\r\n")));
    }

    // Read as now, said once by the caller of Load, and never written over.
    void undecodableFileIsLeftAlone()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        // The length is given because the text holds zero bytes: ten characters of two bytes make
        // 20, and without it the array would end after the first bracket.
        const QByteArray file("[\0S\0e\0t\0t\0i\0n\0g\0s\0]\0", 20); // UTF-16 without its mark
        WriteBytes(folder + QStringLiteral("history.ini"), file);
        TClockOverride clock([this] { return FNow; });
        THistory history(folder);
        history.LastDateTimeSynchroFrom = TDateTime();
        QVERIFY_THROWS_EXCEPTION(EEncodingError, history.Load());
        // The value was cleared above, so Load set it to the clock's time although it left by an
        // exception.
        QCOMPARE(history.LastDateTimeSynchroFrom, FNow);
        QVERIFY(history.TakeDoubt().startsWith(QStringLiteral("history.ini illisible (")));
        // A date unlike anything in the file, so that a Save that wrote would show in the bytes
        // compared below.
        history.LastDateTimeSynchroFrom = TDateTime::Encode(2027, 1, 1);
        history.Save();
        QCOMPARE(ReadBytes(folder + QStringLiteral("history.ini")), file);
    }
};

// Makes a main with a QCoreApplication, so no display is needed. The .moc is included below
// because the Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(TstTHistory)
#include "tst_objet_THistory.moc"
