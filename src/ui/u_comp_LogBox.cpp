#include "ui/u_comp_LogBox.h"

#include <QMimeData>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>

TLogBox::TLogBox(QWidget *parent) : QPlainTextEdit(parent)
{
    document()->setUndoRedoEnabled(false);
    FShowTimer.setSingleShot(true);
    FShowTimer.setInterval(ShowEveryMs);
    connect(&FShowTimer, &QTimer::timeout, this, &TLogBox::Flush);
}

void TLogBox::AppendLine(const QString &line)
{
    FLines.push_back({QString(), line});
    Appended();
}

void TLogBox::AppendLines(const QString &stamp, const QStringList &lines)
{
    for (const QString &line : lines)
        FLines.push_back({stamp, line});
    Appended();
}

void TLogBox::Appended()
{
    // The oldest lines go a lot at a time; those still laid out stay in the box until it is renewed.
    if (FLines.size() > size_t(MaxLines) + ShownLines) {
        const qsizetype dropped = qsizetype(FLines.size()) - MaxLines;
        FLines.erase(FLines.begin(), FLines.begin() + dropped);
        FShownFrom = std::max<qsizetype>(0, FShownFrom - dropped);
        FShownTo = std::max<qsizetype>(0, FShownTo - dropped);
    }
    if (!FShowTimer.isActive())
        FShowTimer.start();
}

QString TLogBox::Join(qsizetype from, qsizetype to) const
{
    QString text;
    for (qsizetype i = from; i < to; ++i) {
        if (i > from)
            text += QLatin1Char('\n');
        const TLine &line = FLines[size_t(i)];
        text += line.Stamp;
        text += line.Text;
    }
    return text;
}

bool TLogBox::AtBottom() const
{
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

void TLogBox::Flush()
{
    FShowTimer.stop();
    const auto count = qsizetype(FLines.size());
    if (FShownTo == count)
        return;
    const QScopedValueRollback<bool> own(FOwnChange, true);
    if (AtBottom() && count - FShownFrom > 2 * ShownLines) {
        // More than the box would show: lay out only the end, afresh.
        FShownFrom = std::max<qsizetype>(0, count - ShownLines);
        setPlainText(Join(FShownFrom, count));
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    } else {
        appendPlainText(Join(FShownTo, count));
        // Someone reading further up for a long time: the oldest laid-out lines go a lot at a time.
        const int excess = document()->blockCount() - MaxLines;
        if (excess > ShownLines) {
            QTextCursor cursor(document());
            cursor.setPosition(document()->findBlockByNumber(excess).position(), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
    }
    FShownTo = count;
}

QString TLogBox::LogText()
{
    Flush();
    return Join(0, qsizetype(FLines.size()));
}

void TLogBox::ClearLog()
{
    FShowTimer.stop();
    FLines.clear();
    FShownFrom = 0;
    FShownTo = 0;
    const QScopedValueRollback<bool> own(FOwnChange, true);
    QPlainTextEdit::clear();
}

QMimeData *TLogBox::createMimeDataFromSelection() const
{
    const QTextCursor selection = textCursor();
    const bool everything =
        selection.selectionStart() == 0 && selection.selectionEnd() >= document()->characterCount() - 1;
    if (!everything || (FShownFrom == 0 && FShownTo == qsizetype(FLines.size())))
        return QPlainTextEdit::createMimeDataFromSelection();
    auto *data = new QMimeData;
    data->setText(Join(0, qsizetype(FLines.size())));
    return data;
}

void TLogBox::scrollContentsBy(int dx, int dy)
{
    QPlainTextEdit::scrollContentsBy(dx, dy);
    // Only the user's scrolling brings older lines in: replacing the text scrolls to the top on the way.
    if (!FOwnChange && dy > 0 && verticalScrollBar()->value() == 0 && FShownFrom > 0)
        ShowOlderLines();
}

void TLogBox::ShowOlderLines()
{
    const QScopedValueRollback<bool> own(FOwnChange, true);
    const qsizetype from = std::max<qsizetype>(0, FShownFrom - ShownLines);
    const int blocksBefore = document()->blockCount();
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::Start);
    cursor.insertText(Join(from, FShownFrom) + QLatin1Char('\n'));
    FShownFrom = from;
    // The line the user was looking at stays where it was.
    verticalScrollBar()->setValue(document()->blockCount() - blocksBefore);
}
