#include "fixtures/u_test_helpers.h"
#include "support/u_clock.h"
#include "support/u_common.h"
#include "support/u_conversion.h"
#include "support/u_log_text.h"
#include "support/u_objet_TIntegerList.h"
#include "support/u_text_file.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TstCommon : public QObject
{
    Q_OBJECT

private slots:
    // Only what the program writes is an ID: any other line is left out and counted, so that no line is
    // taken for an ID that was never sent.
    void integerListFromFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<qint64>("leftOut");
        QTest::newRow("IDs with each line end") << QByteArray("12\r\n7\n-3\r2147483647\r\n-2147483648\r\n")
                                                << QList<int>{12, 7, -3, 2147483647, -2147483647 - 1} << qint64(0);
        QTest::newRow("hexadecimal") << QByteArray("0x1\r\n$2\r\n5\r\n") << QList<int>{5} << qint64(2);
        QTest::newRow("blanks and signs") << QByteArray(" 3\r\n3 \r\n+4\r\n- 4\r\n4\r\n") << QList<int>{4} << qint64(4);
        QTest::newRow("letters") << QByteArray("x7\r\n7x\r\nabc\r\n8\r\n") << QList<int>{8} << qint64(3);
        QTest::newRow("empty lines") << QByteArray("1\r\n\r\n\n2\r\n") << QList<int>{1, 2} << qint64(2);
        QTest::newRow("beyond 32 bits") << QByteArray("2147483648\r\n99999999999\r\n1\r\n") << QList<int>{1}
                                        << qint64(2);
        QTest::newRow("last line without its end") << QByteArray("1\r\n16") << QList<int>{1} << qint64(1);
        QTest::newRow("zeros after the last line")
            << QByteArray("1\r\n2\r\n\0\0\0", 9) << QList<int>{1, 2} << qint64(0);
    }

    void integerListFromFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(QList<int>, ids);
        QFETCH(qint64, leftOut);
        QTemporaryDir dir;
        const QString fileName = dir.filePath(QStringLiteral("ids.tmp"));
        WriteBytes(fileName, file);

        TIntegerList list;
        list.Add(99);
        QCOMPARE(LoadIntegerListFromFile(list, fileName), leftOut);
        QList<int> values;
        for (int i = 0; i < list.Count(); ++i)
            values.append(list[i]);
        QCOMPARE(values, ids);

        QCOMPARE(LoadIntegerListFromFile(list, dir.filePath(QStringLiteral("missing.tmp"))), qint64(0));
        QCOMPARE(list.Count(), 0);
    }

    void doEventsLetsPostedWorkRun()
    {
        bool ran = false;
        QTimer::singleShot(0, this, [&ran] { ran = true; });
        DoEvents();
        QVERIFY(ran);
    }

    void pumpingDeliversPostedWorkAtOnceAndRunsTheLoopNowAndThen()
    {
        quint32 tick = 1000;
        TTickCountOverride ticks([&tick] { return tick; });
        PumpEvents(); // a full pass, or none: from here on the clock decides
        bool posted = false;
        bool timed = false;
        QMetaObject::invokeMethod(
            this, [&posted] { posted = true; }, Qt::QueuedConnection);
        QTimer::singleShot(1, Qt::PreciseTimer, this, [&timed] { timed = true; });
        // Real time passes here without events being handled: the 1 ms timer falls due while the
        // tick stands still.
        QTest::qSleep(5);
        PumpEvents();
        QVERIFY(posted);
        QVERIFY(!timed); // timers wait for a full pass of the event loop
        tick += 15;
        PumpEvents();
        QVERIFY(timed);
    }

    void waitSecondsSurvivesTheTickCounterWrapping()
    {
        // The counter starts just before the wrap and moves 100 ms per look.
        quint32 tick = 0xFFFFFF00u;
        int looks = 0;
        {
            TTickCountOverride ticks([&] {
                ++looks;
                // The third look reads 0xFFFFFFC8 and the fourth 44, which is still 300 ms after
                // the start in unsigned 32-bit arithmetic.
                const quint32 now = tick;
                tick += 100;
                return now;
            });
            WaitSeconds(1);
        }
        // start, then ten looks of 100 ms reach 1000 ms (not more), the eleventh passes it
        QCOMPARE(looks, 12);
    }

    void waitSecondsEdges()
    {
        quint32 tick = 5;
        int looks = 0;
        TTickCountOverride ticks([&] {
            ++looks;
            return looks < 4 ? tick : tick + 1;
        });
        // Elapsed 0 does not pass a wait of 0: the start and two looks read 5, the fourth reads 6
        // and ends it.
        WaitSeconds(0);
        QCOMPARE(looks, 4);

        looks = 10;
        // The clock stands at 6, yet the wait ends at the first look after the start: 10 + 2
        // looks.
        WaitSeconds(-1);
        QCOMPARE(looks, 12);
    }

    void forceDecimalPointChangesOnlyTheProgram()
    {
        const QLocale systemBefore = QLocale::system();
        const QLocale defaultBefore;
        ForceDecimalPoint();
        QCOMPARE(DecimalSeparator(), QLatin1Char('.'));
        QCOMPARE(FloatToStr(2.25), QStringLiteral("2.25"));
        QCOMPARE(QLocale::system().decimalPoint(), systemBefore.decimalPoint());
        QCOMPARE(QLocale().name(), defaultBefore.name());
    }

    // Every byte, alone and among the others, becomes the UTF-8 of the character it decodes to.
    void windows1252BecomesTheUtf8OfItsText()
    {
        QByteArray every;
        for (int b = 0; b < 256; ++b) {
            const QByteArray one(1, char(b));
            QCOMPARE(Windows1252ToUtf8(one), DecodeText(one, TTextEncoding::Windows1252).toUtf8());
            every.append(char(b));
        }
        QCOMPARE(Windows1252ToUtf8(every), DecodeText(every, TTextEncoding::Windows1252).toUtf8());
        QCOMPARE(Windows1252ToUtf8(QByteArray()), QByteArray());
        QCOMPARE(Windows1252ToUtf8("\x80 \x9C"), QByteArray("\xE2\x82\xAC \xC5\x93"));
    }

    // Every character that can end a line, in a window or an editor, is shown escaped; everything else,
    // accents and backslashes included, stays.
    void logLinesCannotBeBrokenByWhatTheyQuote_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "synchro clients ID=7 « Müller & Frères » C:\\CliniNova"
                               << "synchro clients ID=7 « Müller & Frères » C:\\CliniNova";
        QTest::newRow("CR LF") << "x\r\nsynchro clients ID=4242"
                               << "x\\x0D\\x0Asynchro clients ID=4242";
        QTest::newRow("tab, NUL, DEL") << QString::fromUtf16(u"a\tb\u0000c\u007Fd", 7) << "a\\x09b\\x00c\\x7Fd";
        QTest::newRow("Unicode separators")
            << QString::fromUtf16(u"a\u2028b\u2029c\u0085d") << "a\\u2028b\\u2029c\\x85d";
        // Printable ASCII is read four characters at a time: breaks at every place of a block, and characters
        // beyond ASCII, which are neither.
        QTest::newRow("break after a block") << "abcdefgh\nij"
                                             << "abcdefgh\\x0Aij";
        QTest::newRow("break in a block") << "abcdef\rgh"
                                          << "abcdef\\x0Dgh";
        QTest::newRow("break among the last") << "abcde\r"
                                              << "abcde\\x0D";
        QTest::newRow("wide characters") << QString::fromUtf16(u"中文\uFFFD€ \u8000ok\u00A0é")
                                         << QString::fromUtf16(u"中文\uFFFD€ \u8000ok\u00A0é");
        QTest::newRow("a break after wide ones")
            << QString::fromUtf16(u"é\uFFFFabc\u001Bd") << QString::fromUtf16(u"é\uFFFFabc\\x1Bd");
        QTest::newRow("already escaped") << "x\\x0D\\x0Ay"
                                         << "x\\x0D\\x0Ay";
    }
    void logLinesCannotBeBrokenByWhatTheyQuote()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(LogLineText(text), shown);
        QCOMPARE(LogLineText(shown), shown);
    }
};

QTEST_GUILESS_MAIN(TstCommon)
#include "tst_common.moc"
