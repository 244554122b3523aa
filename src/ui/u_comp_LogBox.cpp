#include "u_comp_LogBox.h"

#include <QTextBlock>
#include <QTextCursor>

TLogBox::TLogBox(QWidget *parent) : QPlainTextEdit(parent)
{
    document()->setUndoRedoEnabled(false);
    FShowTimer.setSingleShot(true);
    FShowTimer.setInterval(ShowEveryMs);
    connect(&FShowTimer, &QTimer::timeout, this, &TLogBox::Flush);
}

void TLogBox::AppendLine(const QString &line)
{
    FWaiting.append(line);
    if (!FShowTimer.isActive())
        FShowTimer.start();
}

void TLogBox::Flush()
{
    FShowTimer.stop();
    if (FWaiting.isEmpty())
        return;
    // One insertion for the whole lot: each line still becomes a line of its own.
    appendPlainText(FWaiting.join(QLatin1Char('\n')));
    FWaiting.clear();
    const int excess = document()->blockCount() - MaxLines;
    if (excess >= LinesRemovedTogether) {
        QTextCursor cursor(document());
        cursor.setPosition(document()->findBlockByNumber(excess).position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
}

QString TLogBox::toPlainText()
{
    Flush();
    return QPlainTextEdit::toPlainText();
}

void TLogBox::clear()
{
    FShowTimer.stop();
    FWaiting.clear();
    QPlainTextEdit::clear();
}
