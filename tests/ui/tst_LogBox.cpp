#include "u_comp_LogBox.h"

#include <QTest>

class TstLogBox : public QObject
{
    Q_OBJECT

    static QStringList Lines(TLogBox &box) { return box.toPlainText().split(QLatin1Char('\n')); }

private slots:
    void linesAreThereAtOnceAndShownInLots()
    {
        TLogBox box;
        box.AppendLine(QStringLiteral("one"));
        box.AppendLine(QStringLiteral("two\nlines"));
        // Not laid out yet, but read back whole and in order.
        QCOMPARE(box.document()->toPlainText(), QString());
        QCOMPARE(Lines(box), QStringList({"one", "two", "lines"}));
        box.AppendLine(QStringLiteral("three"));
        // The fourth block is there only once the event loop has run, which this macro does while
        // it waits: one, two, lines, three.
        QTRY_COMPARE(box.document()->blockCount(), 4);
    }

    void clearingDropsTheLinesNotShownYet()
    {
        TLogBox box;
        box.AppendLine(QStringLiteral("shown"));
        box.Flush();
        box.AppendLine(QStringLiteral("waiting"));
        box.clear();
        box.AppendLine(QStringLiteral("after"));
        QCOMPARE(box.toPlainText(), QStringLiteral("after"));
    }

    void keepsTheLatestLines()
    {
        TLogBox box;
        const int total = TLogBox::MaxLines + TLogBox::LinesRemovedTogether + 10;
        for (int i = 0; i < total; ++i)
            box.AppendLine(QString::number(i));
        const QStringList lines = Lines(box);
        QCOMPARE(lines.size(), TLogBox::MaxLines);
        QCOMPARE(lines.first(), QString::number(total - TLogBox::MaxLines));
        QCOMPARE(lines.last(), QString::number(total - 1));
    }
};

QTEST_MAIN(TstLogBox)
#include "tst_LogBox.moc"
