#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>

// The read-only box of the log.
//
// A long operation logs a line per row, hundreds of thousands of them, and laying a line out in a
// text document costs more than sending its row. So the box keeps the whole log (its latest MaxLines
// lines) in a plain list, and lays out only the end of it: new lines are shown a few dozen times a
// second, many at a time, and when more come at once than the box would show, only the last
// ShownLines of them are laid out. Older lines are laid out when the user scrolls up to them. While
// the user reads further up, the box keeps every new line below, so that nothing moves.
//
// Read and clear the text through LogText and ClearLog, which account for every line (QPlainTextEdit's own
// toPlainText and clear see only the lines laid out); so does copying when the whole box is selected
// (select all, then copy).
class TLogBox : public QPlainTextEdit
{
    Q_OBJECT

public:
    static constexpr int MaxLines = 50000;
    static constexpr int ShownLines = 500;
    static constexpr int ShowEveryMs = 40;

    explicit TLogBox(QWidget *parent = nullptr);

    void AppendLine(const QString &line);
    // Lines that share one beginning (their time stamp), kept apart from it until they are laid out.
    void AppendLines(const QString &stamp, const QStringList &lines);
    // Shows the lines taken so far.
    void Flush();
    // The whole log, its lines not laid out included.
    QString LogText();
    // Removes every line.
    void ClearLog();
    // Lines laid out in the box: the end of the log, and what the user scrolled up to.
    int ShownLineCount() const { return int(FShownTo - FShownFrom); }

protected:
    void scrollContentsBy(int dx, int dy) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    QString Join(qsizetype from, qsizetype to) const;
    bool AtBottom() const;
    void ShowOlderLines();

    struct TLine
    {
        QString Stamp; // shared by the lines appended together
        QString Text;
    };
    void Appended();

    std::deque<TLine> FLines;
    // The lines laid out in the box are FLines[FShownFrom, FShownTo); those after wait to be shown.
    qsizetype FShownFrom = 0;
    qsizetype FShownTo = 0;
    QTimer FShowTimer;
    // True while the box changes its own text or scroll position.
    bool FOwnChange = false;
};
