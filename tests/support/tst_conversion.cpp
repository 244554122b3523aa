/*
 * Pins down which texts convert to integers, floats and date-times, and what text comes back. Most
 * cases are rows of a table: a function ending in _data fills the columns and Qt Test runs its
 * namesake once per row. Rows that must fail carry a marker or a dummy value, so the test bodies
 * look at whether a value exists before they read it. The float test changes the decimal separator
 * that the conversions share and puts the former one back at its end.
 */
#include "support/u_conversion.h"
#include "support/u_datetime.h"

#include <QTest>

class TstConversion : public QObject
{
    Q_OBJECT

private slots:
    void integers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("converts");
        // Where converts is false the 0 is a filler and is not compared.
        QTest::addColumn<int>("value");
        QTest::newRow("decimal") << "42" << true << 42;
        QTest::newRow("plus sign") << "+7" << true << 7;
        QTest::newRow("minus sign") << "-5" << true << -5;
        QTest::newRow("leading blanks") << "  12" << true << 12;
        // Blanks are accepted before the number but not after it, nor between the sign and the
        // digits.
        QTest::newRow("trailing blank") << "12 " << false << 0;
        QTest::newRow("blank after sign") << "- 5" << false << 0;
        QTest::newRow("0x prefix") << "0x1F" << true << 31;
        QTest::newRow("0X prefix") << "0X1f" << true << 31;
        QTest::newRow("dollar prefix") << "$1F" << true << 31;
        QTest::newRow("x prefix") << "x10" << true << 16;
        QTest::newRow("negative hexadecimal") << "-$10" << true << -16;
        // Eight hexadecimal digits are taken as a 32-bit pattern, so $FFFFFFFF is -1, although the
        // decimal 2147483648 is refused. A ninth digit no longer fits.
        QTest::newRow("hexadecimal pattern") << "$FFFFFFFF" << true << -1;
        QTest::newRow("hexadecimal too large") << "$100000000" << false << 0;
        QTest::newRow("0x alone") << "0x" << false << 0;
        QTest::newRow("dollar alone") << "$" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("sign alone") << "-" << false << 0;
        QTest::newRow("largest") << "2147483647" << true << 2147483647;
        // The minus is applied to the literal 2147483648, which does not fit an int, so the value
        // is formed as a long long and then narrowed.
        QTest::newRow("smallest") << "-2147483648" << true << int(-2147483648LL);
        QTest::newRow("above the range") << "2147483648" << false << 0;
        QTest::newRow("far above the range") << "99999999999999999999" << false << 0;
        QTest::newRow("decimal point") << "1.5" << false << 0;
        QTest::newRow("word") << "abc" << false << 0;
        // U+0661 counts as a decimal digit in Unicode, and QChar::isDigit accepts it; the
        // conversion must take ASCII digits only.
        QTest::newRow("Arabic-Indic digit") << QString::fromUtf8("\u0661") << false << 0;
    }

    void integers()
    {
        QFETCH(QString, text);
        QFETCH(bool, converts);
        QFETCH(int, value);
        const auto result = TryStrToInt(text);
        QCOMPARE(result.has_value(), converts);
        // An empty optional must not be dereferenced, so the value is read only in the rows that
        // convert.
        if (converts)
            QCOMPARE(*result, value);
    }

    void floatsFollowTheDecimalSeparator()
    {
        const QChar previous = DecimalSeparator();
        SetDecimalSeparator(QLatin1Char(','));
        QCOMPARE(FloatToStr(1.5), QStringLiteral("1,5"));
        // A text that fails to parse yields 0 here and so misses 1.5.
        QCOMPARE(TryStrToFloat(QStringLiteral("1,5")).value_or(0), 1.5);
        // With the comma set, the point is refused rather than taken as a second separator.
        QVERIFY(!TryStrToFloat(QStringLiteral("1.5")));
        SetDecimalSeparator(QLatin1Char('.'));
        QCOMPARE(FloatToStr(1.5), QStringLiteral("1.5"));
        // The exponent has neither a plus sign nor leading zeros.
        QCOMPARE(FloatToStr(1.5e20), QStringLiteral("1.5E20"));
        QCOMPARE(FloatToStr(1e-7), QStringLiteral("1E-7"));
        // The sum is 0.30000000000000004 as a double; the text keeps fewer significant digits,
        // which hides the rounding error.
        QCOMPARE(FloatToStr(0.1 + 0.2), QStringLiteral("0.3"));
        QCOMPARE(TryStrToFloat(QStringLiteral("1.5E20")).value_or(0), 1.5e20);
        QVERIFY(!TryStrToFloat(QStringLiteral("abc")));
        SetDecimalSeparator(previous);
    }

    void dateTimeTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normalised"); // empty: does not parse
        QTest::newRow("full form") << "05/12/2026 14:07:09"
                                   << "05/12/2026 14:07:09";
        QTest::newRow("date alone is midnight") << "29/03/2026"
                                                << "29/03/2026 00:00:00";
        QTest::newRow("short parts") << "5/1/2026 8:05"
                                     << "05/01/2026 08:05:00";
        // French clocks skip from 02:00 to 03:00 that night. The value carries no time zone, so
        // 02:30 must come back unchanged instead of being moved by an hour.
        QTest::newRow("daylight-saving gap is kept") << "29/03/2026 02:30:00"
                                                     << "29/03/2026 02:30:00";
        QTest::newRow("no such day") << "31/02/2026 10:00:00"
                                     << "";
        QTest::newRow("hour 24") << "01/01/2026 24:00:00"
                                 << "";
        // The day comes first, so 31 is read as the month and refused.
        QTest::newRow("American order") << "12/31/2026"
                                        << "";
        QTest::newRow("word") << "hier"
                              << "";
    }

    void dateTimeTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, normalised);
        const auto value = TryParseDateTimeFr(text);
        QCOMPARE(value ? FormatDateTimeFr(*value) : QString(), normalised);
    }

    // The text a SQL server gives for a date-time, and the value a column keeping `digits` holds.
    void sqlDateTimeTexts_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("microseconds"); // -1: does not parse
        QTest::newRow("whole seconds") << QByteArray("2026-03-29 02:30:15") << qint64(0);
        QTest::newRow("six digits") << QByteArray("2026-03-29 02:30:15.123456") << qint64(123456);
        // The digits after the dot are a decimal fraction: .12 is 120000 microseconds, not 12.
        QTest::newRow("two digits") << QByteArray("2026-03-29 02:30:15.12") << qint64(120000);
        QTest::newRow("zero date") << QByteArray("0000-00-00 00:00:00") << qint64(-1);
        QTest::newRow("no such day") << QByteArray("2026-02-30 10:00:00") << qint64(-1);
        QTest::newRow("date alone") << QByteArray("2026-03-29") << qint64(-1);
        QTest::newRow("dot without digits") << QByteArray("2026-03-29 02:30:15.") << qint64(-1);
        // A seventh digit is below a microsecond; the text is refused, not cut.
        QTest::newRow("seven digits") << QByteArray("2026-03-29 02:30:15.1234567") << qint64(-1);
        QTest::newRow("trailing text") << QByteArray("2026-03-29 02:30:15 x") << qint64(-1);
        QTest::newRow("empty") << QByteArray("") << qint64(-1);
    }
    void sqlDateTimeTexts()
    {
        QFETCH(QByteArray, text);
        QFETCH(qint64, microseconds);
        const std::optional<TDateTime> value = TryParseSqlDateTime(text);
        QCOMPARE(value.has_value(), microseconds >= 0);
        // The rows that parse share the same date and second, so the fraction alone tells them
        // apart.
        if (value)
            QCOMPARE(*value, TDateTime::Encode(2026, 3, 29, 2, 30, 15, int(microseconds)));
    }

    void fractionsAreCutToTheDigitsKept_data()
    {
        QTest::addColumn<int>("digits");
        QTest::addColumn<int>("kept");
        QTest::newRow("whole seconds, never rounded up") << 0 << 0;
        QTest::newRow("milliseconds") << 3 << 987000;
        QTest::newRow("all six") << 6 << 987654;
        // A digit count of -1 leaves the value as it is.
        QTest::newRow("not a date column") << -1 << 987654;
    }
    void fractionsAreCutToTheDigitsKept()
    {
        QFETCH(int, digits);
        QFETCH(int, kept);
        // In the last second of the year, rounding .987654 up to a whole second would give 1
        // January 2027; cutting stays in 2026.
        const TDateTime value = TDateTime::Encode(2026, 12, 31, 23, 59, 59, 987654);
        QCOMPARE(CutFraction(value, digits), TDateTime::Encode(2026, 12, 31, 23, 59, 59, kept));
    }

    void dateTimeParts()
    {
        // French clocks run through 02:30 twice that night; the parts must still read back as
        // encoded.
        const TDateTime value = TDateTime::Encode(2026, 10, 25, 2, 30, 15, 123400);
        QCOMPARE(value.Date(), QDate(2026, 10, 25));
        QCOMPARE(value.Hour(), 2);
        QCOMPARE(value.Minute(), 30);
        QCOMPARE(value.Second(), 15);
        QCOMPARE(value.Microsecond(), 123400);
        // Midnight of 30 December 1899 is the origin of the tick count.
        QCOMPARE(TDateTime::Encode(1899, 12, 30).Ticks(), 0);
        // A moment before the origin must still split into the right day and time, even one second
        // before midnight.
        const TDateTime before = TDateTime::Encode(1850, 6, 1, 23, 59, 59);
        QCOMPARE(FormatDateTimeFr(before), QStringLiteral("01/06/1850 23:59:59"));
        QVERIFY(!TDateTime::TryEncode(2026, 2, 29));
        QVERIFY(TDateTime::TryEncode(2028, 2, 29));
    }
};

QTEST_GUILESS_MAIN(TstConversion)
#include "tst_conversion.moc"
