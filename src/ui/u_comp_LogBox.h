#pragma once

#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>

// The read-only box of the log. Lines are taken at once but shown a few dozen times a second, many
// at a time: a long operation logs a line per row, and laying out and painting each line on its own
// would cost far more than sending the row. The box keeps the latest MaxLines lines, so that a
// program left running for months does not fill the memory; older lines go a large lot at a time,
// since the text document removes its first line slowly.
//
// Read the text through this class (toPlainText, clear), which accounts for the lines not shown yet.
class TLogBox : public QPlainTextEdit
{
    Q_OBJECT

public:
    static constexpr int MaxLines = 50000;
    static constexpr int LinesRemovedTogether = 5000;
    static constexpr int ShowEveryMs = 40;

    explicit TLogBox(QWidget *parent = nullptr);

    void AppendLine(const QString &line);
    // Shows the lines taken so far.
    void Flush();
    QString toPlainText();
    // Removes every line, those not shown yet included.
    void clear();

private:
    QStringList FWaiting;
    QTimer FShowTimer;
};
