// The log of the main window on a real X server: the lines of a long operation reach the screen while
// the operation pumps events, and once it is over.
#include "core/u_objet_TContext.h"
#include "core/u_objet_THistory.h"
#include "support/u_common.h"
#include "ui/u_form_main.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

namespace {

// The line at the bottom of the box's viewport.
QString LastVisibleLine(TLogBox &box)
{
    const QTextCursor cursor = box.cursorForPosition(QPoint(2, box.viewport()->height() - 2));
    return cursor.block().text();
}

} // namespace

class TstMainLog : public QObject
{
    Q_OBJECT

    QTemporaryDir FHome;
    QTemporaryDir FFolder;
    std::unique_ptr<TContext> FContext;
    std::unique_ptr<THistory> FHistory;
    std::unique_ptr<TFMain> FWindow;

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", FHome.path().toLocal8Bit());
        FContext = std::make_unique<TContext>(FFolder.path() + QLatin1Char('/'));
        FHistory = std::make_unique<THistory>(FFolder.path() + QLatin1Char('/'));
        FWindow = std::make_unique<TFMain>(*FContext, *FHistory, FFolder.path() + QLatin1Char('/'));
        FWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    }
    void cleanupTestCase() { FWindow.reset(); }

    void burstsWhileThePumpRunsThenAtRest_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("microsecondsPerLine");
        QTest::newRow("sample practice") << 4500 << 200;
        QTest::newRow("fast rows") << 30000 << 0;
    }
    // An operation adds a line per row and pumps events between rows; the box must keep following the
    // end of the log then, and when the event loop is back at rest.
    void burstsWhileThePumpRunsThenAtRest()
    {
        QFETCH(int, lines);
        QFETCH(int, microsecondsPerLine);
        TLogBox &box = *FWindow->Log;
        const auto lastShown = [&](const QString &last) {
            return box.document()->lastBlock().text().endsWith(last) && LastVisibleLine(box).endsWith(last);
        };
        QString last;
        for (int burst = 0; burst < 3; ++burst) {
            for (int i = 0; i < lines; ++i) {
                last = QStringLiteral("synchro events ID=%1").arg(burst * lines + i);
                FWindow->AddToLog(last);
                QElapsedTimer row;
                row.start();
                while (row.nsecsElapsed() < microsecondsPerLine * 1000)
                    ; // the row's own work
                PumpEvents();
            }
            // Still inside the operation: only the pump runs.
            QElapsedTimer pumping;
            pumping.start();
            while (!lastShown(last) && pumping.elapsed() < 5000)
                PumpEvents();
            QVERIFY2(lastShown(last), qPrintable(LastVisibleLine(box)));
        }
        // At rest, the lines of the next operation.
        last = QStringLiteral("FIN : Remonter toute la base CliniNova vers Internet");
        FWindow->AddToLog(last);
        QTRY_VERIFY2(lastShown(last), qPrintable(LastVisibleLine(box)));
    }
};

QTEST_MAIN(TstMainLog)
#include "tst_form_main_log.moc"
