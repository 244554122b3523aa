#include "ui/u_comp_LogBox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

namespace {

QStringList Lines(TLogBox &box)
{
    return box.LogText().split(QLatin1Char('\n'));
}

QStringList Numbers(int from, int to)
{
    QStringList numbers;
    for (int i = from; i < to; ++i)
        numbers.append(QString::number(i));
    return numbers;
}

void AppendNumbers(TLogBox &box, int from, int to)
{
    for (int i = from; i < to; ++i)
        box.AppendLine(QString::number(i));
}

} // namespace

class TstLogBox : public QObject
{
    Q_OBJECT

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
        QTRY_COMPARE(box.document()->blockCount(), 4);
    }

    // Lines appended together with their one time stamp read, lie out and copy as the same lines appended
    // one by one with it.
    void linesAppendedTogetherAreTheSameLines()
    {
        TLogBox together;
        TLogBox apart;
        const QString stamp = QStringLiteral("31/03/2024 10:00:00 - ");
        together.AppendLine(QStringLiteral("first"));
        apart.AppendLine(QStringLiteral("first"));
        const QStringList lines = Numbers(0, 3 * TLogBox::ShownLines);
        together.AppendLines(stamp, lines);
        for (const QString &line : lines)
            apart.AppendLine(stamp + line);
        together.AppendLine(QStringLiteral("last"));
        apart.AppendLine(QStringLiteral("last"));
        QCOMPARE(together.LogText(), apart.LogText());
        QCOMPARE(Lines(together).value(1), stamp + QStringLiteral("0"));
        QCOMPARE(together.document()->toPlainText(), apart.document()->toPlainText());
        QCOMPARE(together.ShownLineCount(), apart.ShownLineCount());
    }

    void clearingDropsEveryLine()
    {
        TLogBox box;
        box.AppendLine(QStringLiteral("shown"));
        box.Flush();
        box.AppendLine(QStringLiteral("waiting"));
        box.ClearLog();
        box.AppendLine(QStringLiteral("after"));
        QCOMPARE(box.LogText(), QStringLiteral("after"));
        box.Flush();
        QCOMPARE(box.document()->toPlainText(), QStringLiteral("after"));
    }

    void keepsTheLatestLines()
    {
        TLogBox box;
        const int total = TLogBox::MaxLines + TLogBox::ShownLines + 10;
        AppendNumbers(box, 0, total);
        const QStringList lines = Lines(box);
        QVERIFY(lines.size() >= TLogBox::MaxLines && lines.size() <= TLogBox::MaxLines + TLogBox::ShownLines);
        QCOMPARE(lines, Numbers(total - int(lines.size()), total));
    }

    // A flood of lines lays out only the end of the log; scrolling up brings the older lines in, and
    // new lines then leave the reader's place alone.
    void laysOutOnlyWhatCanBeSeen()
    {
        TLogBox box;
        box.resize(400, 200);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        AppendNumbers(box, 0, 10000);
        box.Flush();
        QCOMPARE(box.ShownLineCount(), TLogBox::ShownLines);
        QCOMPARE(box.document()->firstBlock().text(), QString::number(10000 - TLogBox::ShownLines));
        QCOMPARE(box.document()->lastBlock().text(), QStringLiteral("9999"));
        QCOMPARE(Lines(box), Numbers(0, 10000));

        box.verticalScrollBar()->setValue(0);
        QCOMPARE(box.ShownLineCount(), 2 * TLogBox::ShownLines);
        QCOMPARE(box.document()->firstBlock().text(), QString::number(10000 - 2 * TLogBox::ShownLines));
        const int readingAt = box.verticalScrollBar()->value();
        QVERIFY(readingAt > 0);

        AppendNumbers(box, 10000, 13000);
        box.Flush();
        QCOMPARE(box.ShownLineCount(), 2 * TLogBox::ShownLines + 3000);
        QCOMPARE(box.verticalScrollBar()->value(), readingAt);
        QCOMPARE(box.document()->lastBlock().text(), QStringLiteral("12999"));
    }

    // Selecting all then copying takes the lines not laid out too; a part selected copies that part.
    void selectAllThenCopyTakesEveryLine()
    {
        TLogBox box;
        box.resize(400, 200);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        AppendNumbers(box, 0, 3000);
        box.Flush();
        QCOMPARE(box.ShownLineCount(), TLogBox::ShownLines);
        box.AppendLine(QStringLiteral("waiting"));
        QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), (Numbers(0, 3000) << QStringLiteral("waiting")).join('\n'));

        box.Flush();
        QTextCursor cursor(box.document());
        cursor.movePosition(QTextCursor::End);
        cursor.movePosition(QTextCursor::PreviousBlock, QTextCursor::KeepAnchor);
        box.setTextCursor(cursor);
        QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("2999\nwaiting"));
    }
};

QTEST_MAIN(TstLogBox)
#include "tst_comp_LogBox.moc"
