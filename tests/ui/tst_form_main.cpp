/*
 * Tests the main window: its layout, log, journal, menu, button states and the questions it asks.
 * init() gives each row a new temporary folder with its own context and history; a test writes
 * config.ini there if it needs settings, then builds the window with MakeWindow(). Most checks
 * call the window's methods or trigger its buttons and menu items, then read the widgets, the
 * journal files or the messages recorded by TDialogAnswers. Answers and modal callbacks must be in
 * place before the action that opens a dialog. Time and a full disk are simulated by scoped
 * objects that act only while they live.
 */
#include "core/u_objet_TContext.h"
#include "core/u_objet_THistory.h"
#include "fixtures/u_engine_probe.h"
#include "fixtures/u_test_helpers.h"
#include "support/u_clock.h"
#include "support/u_file_write.h"
#include "sync/u_sync_engine.h"
#include "u_modal_driver.h"
#include "u_watched_main.h"
#include "ui/u_common_dialog_answers.h"
#include "ui/u_comp_GradientButton.h"
#include "ui/u_comp_PiconeBarreTache.h"
#include "ui/u_form_main.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

// Lets TSyncState be stored in a QVariant, which is how Qt Test carries a column's values from the
// _data function to QFETCH.
Q_DECLARE_METATYPE(TSyncState)

namespace {

// Takes the files the window asks the desktop to open.
class TOpenedUrls : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> Urls;

public slots:
    // Has to stay a slot with this name and a single QUrl argument: setUrlHandler() finds it by
    // the text "Open" at run time, so the compiler would not notice a renaming.
    void Open(const QUrl &url) { Urls.append(url); }
};

// Splitting an empty string would give a list with one empty line. The test for an empty text
// makes an empty log count as zero lines.
QStringList LogLines(const TFMain &window)
{
    const QString text = window.Log->LogText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

} // namespace

class TstFMain : public QObject
{
    Q_OBJECT

    QTemporaryDir FHome; // the user's configuration folder, where the password key lives
    // Replaced by init() for each row; the old folder and its files are deleted at that moment.
    // The context and the history are built on its path.
    std::unique_ptr<QTemporaryDir> FFolder;
    // The window receives the context and the history by reference, so both must outlive it. Each
    // test keeps its window in a local variable, which is gone before cleanup() releases them.
    std::unique_ptr<TContext> FContext;
    std::unique_ptr<THistory> FHistory;

    QString AppFolder() const { return FFolder->path() + QLatin1Char('/'); }
    // The tests call this before MakeWindow(), so that the window finds the settings when it is
    // built. The context already exists by then, since init() creates it.
    void WriteConfig(const QByteArray &bytes)
    {
        WriteBytes(AppFolder() + QStringLiteral("config.ini"), WithTableSections(bytes));
    }
    // Builds the window without showing it. A test that depends on exposure, activation or
    // resizing calls show() itself.
    std::unique_ptr<TWatchedMain> MakeWindow()
    {
        return std::make_unique<TWatchedMain>(*FContext, *FHistory, AppFolder());
    }

private slots:
    void initTestCase()
    {
        // Set once, before a window exists, so that the tests neither read nor change the
        // configuration folder of the user who runs them.
        qputenv("XDG_CONFIG_HOME", FHome.path().toLocal8Bit());
        // The offscreen platform cannot tell when a notification area appears, and says so each time
        // the icon is added.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.core.qobject.connect.warning=false"));
    }
    void init()
    {
        TDialogAnswers::Clear();
        // The folder comes first because AppFolder() reads its path, and both objects created next
        // are given that path.
        FFolder = std::make_unique<QTemporaryDir>();
        FContext = std::make_unique<TContext>(AppFolder());
        FHistory = std::make_unique<THistory>(AppFolder());
    }
    void cleanup()
    {
        // Released in the reverse order of their creation. The folder stays until the next init()
        // or the end of the test object.
        FHistory.reset();
        FContext.reset();
    }

    void windowOpensCentredWithItsCaptionSizeAndFonts()
    {
        const auto window = MakeWindow();
        QCOMPARE(window->windowTitle(), QStringLiteral("CliniNova - Tidewell"));
        QCOMPARE(window->font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(window->font().pixelSize(), 13);
        QCOMPARE(window->lbVersion->text(), QStringLiteral("version 0.0.0.0")); // this program has no record
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // frameGeometry() includes whatever border and title bar the platform adds, so this checks
        // the outer size of the window.
        QCOMPARE(window->frameGeometry().size(), QSize(811, 518));
        const QPoint offset = window->frameGeometry().center() - window->screen()->availableGeometry().center();
        // One pixel is allowed because QRect::center() works in whole pixels: an even height such
        // as 518 has no middle pixel.
        QVERIFY(qAbs(offset.y()) <= 1);
        // The offscreen screen is 800 pixels wide, narrower than the window: the platform keeps the
        // window's left edge close to the screen's, a few pixels off the exact centre.
        QVERIFY(qAbs(offset.x()) <= 6);
    }

    // The places fit together: the buttons 65 high run from 72 to 137, and the panels from 67 to
    // 142, five pixels more at each end. btnConfig ends at 72 + 22 = 94, and btnReduire fills 96
    // to 96 + 41 = 137, level with the large buttons. Moving one control means checking its
    // neighbours.
    void controlsSitAtTheirPlacesWithTheirFonts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QPoint>("place");
        QTest::addColumn<QSize>("size"); // empty: sized to its text
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("bold");
        QTest::newRow("Label2") << "Label2" << QPoint(12, 8) << QSize() << 17 << true;
        QTest::newRow("Label3") << "Label3" << QPoint(12, 32) << QSize() << 17 << true;
        QTest::newRow("btnStartStopSynchro") << "btnStartStopSynchro" << QPoint(12, 72) << QSize(222, 65) << 17 << true;
        QTest::newRow("Panel1") << "Panel1" << QPoint(254, 67) << QSize(3, 75) << 13 << false;
        QTest::newRow("btnUploadAll") << "btnUploadAll" << QPoint(276, 72) << QSize(249, 65) << 17 << true;
        QTest::newRow("btnClearDatabase") << "btnClearDatabase" << QPoint(534, 72) << QSize(83, 65) << 13 << false;
        QTest::newRow("Panel2") << "Panel2" << QPoint(634, 67) << QSize(3, 75) << 13 << false;
        QTest::newRow("btnConfig") << "btnConfig" << QPoint(654, 72) << QSize(129, 22) << 17 << true;
        QTest::newRow("btnReduire") << "btnReduire" << QPoint(654, 96) << QSize(129, 41) << 17 << true;
    }
    void controlsSitAtTheirPlacesWithTheirFonts()
    {
        QFETCH(QString, name);
        QFETCH(QPoint, place);
        QFETCH(QSize, size);
        QFETCH(int, pixelSize);
        QFETCH(bool, bold);
        const auto window = MakeWindow();
        // Controls are found by object name, so the names in the table must match those set in the
        // window; an unknown name gives null and fails on the next line.
        const QWidget *control = window->findChild<QWidget *>(name);
        QVERIFY(control);
        QCOMPARE(control->pos(), place);
        // QSize() is -1 by -1 and counts as empty, so the two labels skip this check and are
        // tested against their size hint below.
        if (!size.isEmpty())
            QCOMPARE(control->size(), size);
        QCOMPARE(control->font().pixelSize(), pixelSize);
        QCOMPARE(control->font().bold(), bold);
        if (const auto *label = qobject_cast<const QLabel *>(control))
            QVERIFY(label->width() >= label->sizeHint().width()); // nothing cut
    }

    void versionAndLogFollowTheEdges()
    {
        const auto window = MakeWindow();
        window->show(); // a hidden window gets its resize events only when shown
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->resize(795, 480); // the size the places were laid out for
        // At 795 by 480 the log leaves 795 - (8 + 779) = 8 pixels at the right and 480 - (152 +
        // 322) = 6 below.
        QCOMPARE(window->Log->geometry(), QRect(8, 152, 779, 322));
        // The label spans 127 pixels from 653, and QRect::right() is the last pixel inside, hence
        // the - 1.
        QCOMPARE(window->lbVersion->geometry().right(), 653 + 127 - 1);
        QCOMPARE(window->lbVersion->y(), 8);
        // The window grows by 100 and 50. The log takes both as width and height, the version
        // label moves 100 to the right, and btnReduire stays where it was.
        window->resize(895, 530);
        QCOMPARE(window->Log->geometry(), QRect(8, 152, 879, 372));
        QCOMPARE(window->lbVersion->geometry().right(), 653 + 127 - 1 + 100);
        QCOMPARE(window->btnReduire->pos(), QPoint(654, 96));
        QCOMPARE(window->lbVersion->palette().color(QPalette::WindowText), QColor(128, 0, 128));
    }

    void logIsAReadOnlyBoxWithItsOwnMenu()
    {
        const auto window = MakeWindow();
        const QPlainTextEdit *log = window->Log;
        QVERIFY(log->isReadOnly());
        QCOMPARE(log->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(log->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(log->font().family(), QStringLiteral("Courier New"));
        QCOMPARE(log->font().pixelSize(), 11);
        // With this policy the text box does not open its standard menu but emits a signal, which
        // leaves room for the window's own PopupMenu.
        QCOMPARE(log->contextMenuPolicy(), Qt::CustomContextMenu);
        // The count and the three places fix the order of the menu: clear the log, verify the
        // tables, open today's journal.
        QCOMPARE(window->PopupMenu->actions().size(), 3);
        QCOMPARE(window->PopupMenu->actions().first()->objectName(), QStringLiteral("Effacercethistorique1"));
        QCOMPARE(window->Effacercethistorique1->text(), QStringLiteral("Effacer cet historique"));
        QCOMPARE(window->PopupMenu->actions().at(1)->objectName(), QStringLiteral("Verifierlabase1"));
        QCOMPARE(window->PopupMenu->actions().last()->objectName(), QStringLiteral("Ouvrirlejournaldujour1"));
        QCOMPARE(window->Ouvrirlejournaldujour1->text(), QStringLiteral("Ouvrir le journal du jour"));
        // The status line follows the notifier's hint, and shows under the buttons.
        QCOMPARE(window->PiconeBarreTache1->Hint(), "Outil de sauvegarde de CliniNova\n" + window->Status().Text());
        // The same status text appears in two places, as the second line of the notifier's hint
        // and in this label, so a change must reach both.
        QCOMPARE(window->lbStatus->text(), window->Status().Text());
        QVERIFY(window->PiconeBarreTache1->OuvreSiDblClick);
        QVERIFY(window->PiconeBarreTache1->IsLoaded());
    }

    // The time, then the message as it is, but for what would end the line: escaped, so that a message
    // never writes a line of its own.
    void logLineIsTheTimeThenTheMessage_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("words") << QStringLiteral("doConnectDatabaseLocale: OK")
                               << QStringLiteral("doConnectDatabaseLocale: OK");
        // An empty message still writes a line: the time and " - ", with nothing after.
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("line break inside")
            << QStringLiteral("première ligne\nseconde ligne") << QStringLiteral("première ligne\\x0Aseconde ligne");
        // Spaces at both ends stay, so the message is not trimmed before it is written.
        QTest::newRow("spaces kept") << QStringLiteral("  entre : ") << QStringLiteral("  entre : ");
    }
    void logLineIsTheTimeThenTheMessage()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        const auto window = MakeWindow();
        // Fixes the clock for the rest of the function. The last argument, 999999, does not push
        // the time shown to 09:05:08: the fraction is dropped, not rounded.
        TClockOverride clock([] { return TDateTime::Encode(2024, 3, 4, 9, 5, 7, 999999); });
        // A first line makes the message the second one, so the comparison also shows that lines
        // are joined by one line feed, with none after the last.
        window->AddToLog(QStringLiteral("avant"));
        window->AddToLog(message);
        QCOMPARE(window->Log->LogText(), QStringLiteral("04/03/2024 09:05:07 - avant\n04/03/2024 09:05:07 - ") + shown);
    }

    // The journal holds the window's lines exactly, each in the file of its own day, a line break inside
    // a line shown escaped in both; clearing the window leaves the files alone.
    void journalHoldsTheWindowsLinesAcrossMidnight()
    {
        TDateTime now = TDateTime::Encode(2024, 3, 31, 23, 59, 59, 500000);
        // The clock reads now by reference, so assigning to now further down moves the time for
        // the lines that follow.
        TClockOverride clock([&now] { return now; });
        const auto window = MakeWindow();
        window->AddToLog(QStringLiteral("doSynchro -----------------------------------"));
        window->AddToLog(QStringLiteral("synchro clients ID=7 « Müller & Frères »"));
        window->AddToLog(QStringLiteral("deux\nlignes"));
        // Midnight exactly belongs to the new day: the line added next goes into the file of 1
        // April.
        now = TDateTime::Encode(2024, 4, 1, 0, 0, 0);
        window->AddToLog(QStringLiteral("FIN : Remonter toute la base CliniNova vers Internet"));
        // Copied before the menu item empties the log, as these lines are later compared with the
        // files.
        const QStringList shown = LogLines(*window);
        window->Effacercethistorique1->trigger();
        QCOMPARE(window->Log->LogText(), QString());
        window->AddToLog(QStringLiteral("après"));
        // Makes the journal write the lines it still holds, so that the files are complete when
        // they are read.
        window->Journal().Flush();

        const QString folder = AppFolder() + QStringLiteral("journal/");
        const QByteArray first = ReadBytes(folder + QStringLiteral("tidewell-2024-03-31.log"));
        const QByteArray second = ReadBytes(folder + QStringLiteral("tidewell-2024-04-01.log"));
        for (const QByteArray &bytes : {first, second}) {
            QVERIFY(bytes.endsWith("\r\n"));
            // Equal counts mean that each line feed follows a carriage return. A bare line feed,
            // as from an unescaped message, would make the first count larger.
            QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
        }
        // Joining the two files gives all lines in order of time. Both end with a line break, so
        // the split leaves one empty string at the end, which takeLast() removes.
        QStringList written = (QString::fromUtf8(first) + QString::fromUtf8(second)).split(QStringLiteral("\r\n"));
        QCOMPARE(written.takeLast(), QString());
        // "après" was added after the copy was taken, so it is appended here by hand. The four
        // lines before it are still in the files although the window's log was cleared.
        QCOMPARE(written, shown + QStringList{QStringLiteral("01/04/2024 00:00:00 - après")});
        // Exactly the four lines added above, so opening the window wrote none of its own.
        QCOMPARE(shown.size(), 4);
        QCOMPARE(shown.at(2), QStringLiteral("31/03/2024 23:59:59 - deux\\x0Alignes"));
        QVERIFY(QString::fromUtf8(second).startsWith(QStringLiteral("01/04/2024 00:00:00 - FIN : ")));
    }

    // JoursJournal=0 turns the journal off: the menu item is disabled, no file is opened and not
    // even the folder is created.
    void openTodaysJournalShowsTheFileWithItsLines_data()
    {
        QTest::addColumn<QByteArray>("days");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("kept") << QByteArray("30") << true;
        QTest::newRow("off") << QByteArray("0") << false;
    }
    void openTodaysJournalShowsTheFileWithItsLines()
    {
        QFETCH(QByteArray, days);
        QFETCH(bool, enabled);
        WriteConfig("[Settings]\r\nJoursJournal=" + days + "\r\n");
        TClockOverride clock([] { return TDateTime::Encode(2024, 5, 6, 7, 8, 9); });
        const auto window = MakeWindow();
        TOpenedUrls opened;
        // Qt now passes file URLs to the object instead of starting a desktop program. The handler
        // holds for the whole process, hence its removal after the trigger.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "Open");
        window->AddToLog(QStringLiteral("une ligne"));
        QCOMPARE(window->Ouvrirlejournaldujour1->isEnabled(), enabled);
        if (enabled)
            window->Ouvrirlejournaldujour1->trigger();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        const QString file = AppFolder() + QStringLiteral("journal/tidewell-2024-05-06.log");
        QCOMPARE(opened.Urls, enabled ? QList<QUrl>{QUrl::fromLocalFile(file)} : QList<QUrl>());
        // The test never calls Flush(), so the line must have reached the file by the time the
        // menu item has opened it. In the "off" row the missing file is expected to read as empty.
        QCOMPARE(ReadBytes(file), enabled ? QByteArray("06/05/2024 07:08:09 - une ligne\r\n") : QByteArray());
        QVERIFY(!QDir(AppFolder() + QStringLiteral("journal")).exists() || enabled);
    }

    void unwritableJournalCostsOneLineAndTheToolGoesOn()
    {
        // A plain file already has the folder's name, so the folder cannot be created and each
        // attempt to write the journal fails.
        WriteBytes(AppFolder() + QStringLiteral("journal"), "a file where the folder should be");
        // The remote server is set to port 1 of the local machine so that the clearing started
        // below ends quickly with errors, without a real database.
        WriteConfig("[MySQL_Database]\r\nHost=127.0.0.1\r\nPort=1\r\n");
        const auto window = MakeWindow();
        window->AddToLog(QStringLiteral("avant"));
        window->Journal().Flush();
        // Queued before the click, because the click itself asks for the confirmation and needs
        // the answer at once.
        TDialogAnswers::QueueEditMessage(btOui);
        QTest::mouseClick(window->btnClearDatabase, Qt::LeftButton); // its end writes the journal again
        window->AddToLog(QStringLiteral("après"));
        window->Journal().Flush();

        const QStringList lines = LogLines(*window);
        QVERIFY(lines.at(0).endsWith(QStringLiteral(" - avant")));
        // The failure is told right after the line that could not be written. The folder is part
        // of the text, so the user can find the place.
        QVERIFY2(lines.at(1).contains(QStringLiteral(" - Impossible d'écrire le journal ") + AppFolder() +
                                      QStringLiteral("journal/tidewell-")),
                 qPrintable(lines.at(1)));
        // The journal is written several times in this test, yet the failure takes a single line.
        // The clearing still reaches its closing line, so the failure does not stop an operation.
        QCOMPARE(lines.filter(QStringLiteral("Impossible d'écrire le journal")).size(), 1);
        QCOMPARE(lines.filter(QStringLiteral(" - FIN : vider la base MySQL")).size(), 1);
        QVERIFY(lines.last().endsWith(QStringLiteral(" - après")));
        QCOMPARE(TDialogAnswers::Shown().size(), 1); // the confirmation, and no error box
    }

    // A journal on a full disk: its line gives the system's reason, the notification area shows the failure
    // with it, and once the journal is written again a line says so, in the journal too.
    void journalOnAFullDiskIsToldUntilItWritesAgain()
    {
        WriteConfig("[Settings]\r\nJoursJournal=30\r\n");
        TClockOverride clock([] { return TDateTime::Encode(2024, 5, 6, 7, 8, 9); });
        const auto window = MakeWindow();
        const QString file = AppFolder() + QStringLiteral("journal/tidewell-2024-05-06.log");
        window->AddToLog(QStringLiteral("avant"));
        // Writes "avant" while the disk still has room. The file therefore exists, and the later
        // failure comes from the disk, not from the folder.
        window->Journal().Flush();
        {
            // Writes fail for lack of space only inside this block. Flush() has to be called
            // before the closing brace, or "perdue" would be written normally.
            const TDiskFullSeam disk(0);
            window->AddToLog(QStringLiteral("perdue"));
            window->Journal().Flush();
        }
        const QString failure = QStringLiteral("Impossible d'écrire le journal %1 : No space left on device ; "
                                               "l'historique n'est gardé que dans cette fenêtre.")
                                    .arg(file);
        QCOMPARE(LogLines(*window).last(), QStringLiteral("06/05/2024 07:08:09 - ") + failure);
        QVERIFY(window->Notifier().Failing());
        QVERIFY2(window->PiconeBarreTache1->Hint().contains(failure), qPrintable(window->PiconeBarreTache1->Hint()));
        // QIcon has no equality operator. Copies of one icon share their cacheKey(), so equal keys
        // show that the warning icon itself is in place.
        QCOMPARE(window->PiconeBarreTache1->Icone().cacheKey(), window->WarningIcon().cacheKey());

        window->AddToLog(QStringLiteral("après"));
        // The first flush writes "après" and finds the journal working again, which adds the
        // recovery line to the log. That line is a journal line too, and the second flush makes
        // sure it is in the file.
        window->Journal().Flush();
        window->Journal().Flush();
        // The count is 1 for "perdue". The line that reported the failure is missing from the file
        // as well, but it is not counted.
        const QString recovered = QStringLiteral("Le journal %1 est de nouveau écrit ; 1 ligne(s) n'ont pas pu y être "
                                                 "écrites, elles ne sont que dans cette fenêtre.")
                                      .arg(file);
        QCOMPARE(LogLines(*window).last(), QStringLiteral("06/05/2024 07:08:09 - ") + recovered);
        // The lost line is not written later: the file goes from "avant" to "après", then to the
        // recovery line.
        QCOMPARE(ReadBytes(file), ("06/05/2024 07:08:09 - avant\r\n06/05/2024 07:08:09 - après\r\n"
                                   "06/05/2024 07:08:09 - " +
                                   recovered + "\r\n")
                                      .toUtf8());
        // Recovery also ends the failing state of the notifier, and the icon must change back
        // along with it.
        QVERIFY(!window->Notifier().Failing());
        QVERIFY(window->PiconeBarreTache1->Icone().cacheKey() != window->WarningIcon().cacheKey());
    }

    void clearingTheLogMidOperationMakesTheNextLineTheFirst()
    {
        // A remote server that refuses at once: the clearing runs to its end with error lines.
        WriteConfig("[MySQL_Database]\r\nHost=127.0.0.1\r\nPort=1\r\n");
        const auto window = MakeWindow();
        QStringList written;
        // Runs for each line the window writes, while the operation is under way. On the "Ordre :
        // " line it triggers the menu item, so the log is emptied between two lines of the same
        // operation.
        window->OnLine = [&](const QString &line) {
            written.append(line);
            if (line.startsWith(QLatin1String("Ordre : ")))
                window->Effacercethistorique1->trigger();
        };
        TDialogAnswers::QueueEditMessage(btOui);
        QTest::mouseClick(window->btnClearDatabase, Qt::LeftButton);

        const int header = written.indexOf(QStringLiteral("Ordre : vider la base MySQL"));
        QVERIFY(header >= 0);
        // At least two lines must follow the header; otherwise the clearing would not have
        // happened in the middle of the operation.
        QVERIFY(written.size() > header + 2);
        const QStringList lines = LogLines(*window);
        // The header goes with the clearing and what follows stays. With the header at index 0 and
        // five lines written, the log holds 5 - 0 - 1 = 4 lines, the first being the one at index
        // 1.
        QCOMPARE(lines.size(), written.size() - header - 1);
        QVERIFY(lines.first().endsWith(QStringLiteral(" - ") + written.at(header + 1)));
        QVERIFY(lines.last().endsWith(QStringLiteral(" - FIN : vider la base MySQL")));

        // The question is the first message recorded, since it is asked before the clearing
        // begins.
        const TShownMessage question = TDialogAnswers::Shown().first();
        QCOMPARE(question.Captions, (QStringList{"Oui", "Non"}));
        QVERIFY(question.Text.contains(QStringLiteral("les tables MySQL ?")));
    }

    void askConfirmationIsTrueForOuiOnly_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("Oui") << int(btOui) << true;
        QTest::newRow("Non") << int(btNon) << false;
    }
    void askConfirmationIsTrueForOuiOnly()
    {
        QFETCH(int, answer);
        QFETCH(bool, confirmed);
        const auto window = MakeWindow();
        TDialogAnswers::QueueEditMessage(TMessageButton(answer));
        // Called directly, without a click on the button, so nothing is cleared whatever the
        // answer.
        QCOMPARE(window->AskConfirmation(TSyncQuestion::ClearRemoteTables), confirmed);
        QCOMPARE(TDialogAnswers::Shown().first().ButtonCount, 2);
        // Line breaks before the text centre it in the dialog.
        QCOMPARE(TDialogAnswers::Shown().first().Text.trimmed(),
                 QStringLiteral("Confirmez-vous le souhait\r\nde vider totalement\r\nles tables MySQL ?"));
    }

    void unexpectedErrorGoesToThePlatformErrorBox()
    {
        const auto window = MakeWindow();
        // An answer for the platform box, not for the program's own dialog: the test expects the
        // error to be shown there, with OK as its one button.
        TDialogAnswers::QueuePlatformBox(QMessageBox::Ok);
        window->ShowUnexpectedError(QStringLiteral("Disque plein"));
        const TShownMessage shown = TDialogAnswers::Shown().first();
        QVERIFY(shown.Platform);
        QCOMPARE(shown.Icon, QMessageBox::Critical);
        QCOMPARE(shown.Text, QStringLiteral("Disque plein"));
        QCOMPARE(shown.Buttons, QMessageBox::Ok);
    }

    // Only the value 1 leaves the number out. 0 is written like the larger values, and the # stays
    // in the caption, as the button's text() returns it unchanged.
    void startStopCaptionAtRestFollowsTheFrequency_data()
    {
        QTest::addColumn<QByteArray>("frequency");
        QTest::addColumn<QString>("caption");
        QTest::newRow("0") << QByteArray("0") << QStringLiteral("Synchroniser#toutes les 0 minutes");
        QTest::newRow("1: no number") << QByteArray("1") << QStringLiteral("Synchroniser#toutes les minutes");
        QTest::newRow("2") << QByteArray("2") << QStringLiteral("Synchroniser#toutes les 2 minutes");
    }
    void startStopCaptionAtRestFollowsTheFrequency()
    {
        QFETCH(QByteArray, frequency);
        QFETCH(QString, caption);
        WriteConfig("[Settings]\r\nFrequenceSynchroInMinutes=" + frequency + "\r\n");
        const auto window = MakeWindow();
        // Read without showing the window: the caption is already set from the configuration when
        // the window has been built.
        QCOMPARE(window->btnStartStopSynchro->text(), caption);
        QCOMPARE(window->btnStartStopSynchro->ColorScheme(), TColorScheme::csNeoGrass);
    }

    // The three lists of a row run in the order of the buttons array in the test: start/stop,
    // upload, clear, parameters, reduce. Réduire stays enabled in every state, while clearing the
    // database and the parameters are available only at rest.
    void buttonsShowEveryState_data()
    {
        QTest::addColumn<TSyncState>("state");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QList<int>>("schemes");
        QTest::addColumn<QList<bool>>("enabled");
        const QString start = QStringLiteral("Synchroniser#toutes les 5 minutes");
        const QString upload = QStringLiteral("Remonter toute la base#CliniNova vers Internet");
        const QString clear = QStringLiteral("Vider la base#MySQL");
        const QString config = QStringLiteral("Paramétrage");
        const QString reduire = QStringLiteral("Réduire");
        const int grass = int(TColorScheme::csNeoGrass);
        const int rose = int(TColorScheme::csNeoRose);
        const int desert = int(TColorScheme::csNeoDesert);
        const int sky = int(TColorScheme::csNeoSky);
        const int sun = int(TColorScheme::csNeoSun);
        // A button that is only disabled keeps what it showed at rest.
        QTest::newRow("rest") << TSyncState::Idle << QStringList{start, upload, clear, config, reduire}
                              << QList<int>{grass, grass, desert, sky, sun}
                              << QList<bool>{true, true, true, true, true};
        QTest::newRow("synchro running") << TSyncState::Cycle
                                         << QStringList{QStringLiteral("Interrompre#la synchro"), upload, clear, config,
                                                        reduire}
                                         << QList<int>{rose, grass, desert, sky, sun}
                                         << QList<bool>{true, false, false, false, true};
        // The start/stop button keeps the rose scheme but is disabled, so a second request to stop
        // cannot be made while the first is pending.
        QTest::newRow("synchro stop pending")
            << TSyncState::StopPending
            << QStringList{QStringLiteral("Arrêt synchro#en cours"), upload, clear, config, reduire}
            << QList<int>{rose, grass, desert, sky, sun} << QList<bool>{false, false, false, false, true};
        QTest::newRow("full upload") << TSyncState::FullUpload
                                     << QStringList{start,
                                                    QStringLiteral("Interrompre la remontée#de toutes les fiches"),
                                                    clear, config, reduire}
                                     << QList<int>{grass, rose, desert, sky, sun}
                                     << QList<bool>{false, true, false, false, true};
        // Same expectations as for the running upload: the request to interrupt changes neither
        // the caption nor the enabled state.
        QTest::newRow("upload interruption requested")
            << TSyncState::InterruptionRequested
            << QStringList{start, QStringLiteral("Interrompre la remontée#de toutes les fiches"), clear, config,
                           reduire}
            << QList<int>{grass, rose, desert, sky, sun} << QList<bool>{false, true, false, false, true};
        // A verification uses the start/stop button as its interrupt button, with the same caption
        // as a running synchro.
        QTest::newRow("verification") << TSyncState::Verification
                                      << QStringList{QStringLiteral("Interrompre#la synchro"), upload, clear, config,
                                                     reduire}
                                      << QList<int>{rose, grass, desert, sky, sun}
                                      << QList<bool>{true, false, false, false, true};
        // A clearing cannot be interrupted from these buttons: all but Réduire are disabled, and
        // each keeps its caption and colour from rest.
        QTest::newRow("clearing") << TSyncState::Clearing << QStringList{start, upload, clear, config, reduire}
                                  << QList<int>{grass, grass, desert, sky, sun}
                                  << QList<bool>{false, false, false, false, true};
    }
    void buttonsShowEveryState()
    {
        QFETCH(TSyncState, state);
        QFETCH(QStringList, captions);
        QFETCH(QList<int>, schemes);
        QFETCH(QList<bool>, enabled);
        WriteConfig("[Settings]\r\nFrequenceSynchroInMinutes=5\r\n");
        const auto window = MakeWindow();
        const TGradientButton *buttons[] = {window->btnStartStopSynchro, window->btnUploadAll, window->btnClearDatabase,
                                            window->btnConfig, window->btnReduire};
        // Compares the five buttons with three lists of five entries. A failing QCOMPARE returns
        // from the lambda only, so the test function goes on to its next step.
        const auto check = [&](const QStringList &c, const QList<int> &s, const QList<bool> &e) {
            for (int i = 0; i < 5; ++i) {
                QCOMPARE(buttons[i]->text(), c[i]);
                QCOMPARE(int(buttons[i]->ColorScheme()), s[i]);
                QCOMPARE(buttons[i]->isEnabled(), e[i]);
            }
        };
        // Sets the display directly, without starting an operation, so each state can be tested
        // without a database.
        window->ShowState(state, 5);
        check(captions, schemes, enabled);
        // Back at rest every button is as it was, the start/stop caption following the frequency passed.
        window->ShowState(TSyncState::Idle, 7);
        // The configuration still says 5 minutes, so the 7 can only come from the argument given
        // to ShowState().
        QStringList restCaptions{QStringLiteral("Synchroniser#toutes les 7 minutes"),
                                 "Remonter toute la base#CliniNova vers Internet", "Vider la base#MySQL", "Paramétrage",
                                 "Réduire"};
        check(restCaptions,
              {int(TColorScheme::csNeoGrass), int(TColorScheme::csNeoGrass), int(TColorScheme::csNeoDesert),
               int(TColorScheme::csNeoSky), int(TColorScheme::csNeoSun)},
              {true, true, true, true, true});
    }

    // The log's menu item that verifies the MySQL tables: after "Effacer cet historique", usable at rest,
    // and the way to interrupt the verification while it runs.
    void verifyMenuItemFollowsTheState_data()
    {
        QTest::addColumn<TSyncState>("state");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("enabled");
        const QString verify = QStringLiteral("Vérifier la base MySQL");
        QTest::newRow("rest") << TSyncState::Idle << verify << true;
        // Besides rest, this is the only state in which the item is enabled, and its caption
        // changes because choosing it now interrupts.
        QTest::newRow("verification") << TSyncState::Verification << QStringLiteral("Interrompre la vérification")
                                      << true;
        QTest::newRow("synchro running") << TSyncState::Cycle << verify << false;
        QTest::newRow("synchro stop pending") << TSyncState::StopPending << verify << false;
        QTest::newRow("full upload") << TSyncState::FullUpload << verify << false;
        QTest::newRow("clearing") << TSyncState::Clearing << verify << false;
    }
    void verifyMenuItemFollowsTheState()
    {
        QFETCH(TSyncState, state);
        QFETCH(QString, caption);
        QFETCH(bool, enabled);
        WriteConfig("[Settings]\r\nFrequenceSynchroInMinutes=5\r\n");
        const auto window = MakeWindow();
        const QList<QAction *> items = window->PopupMenu->actions();
        const qsizetype at = items.indexOf(window->Effacercethistorique1);
        // value() returns null when the index is past the end, so a missing item fails the
        // comparison instead of stopping the program.
        QCOMPARE(items.value(at + 1), window->Verifierlabase1);
        window->ShowState(state, 5);
        QCOMPARE(window->Verifierlabase1->text(), caption);
        QCOMPARE(window->Verifierlabase1->isEnabled(), enabled);
        // Returning to rest must restore both the caption and the enabled state, whichever state
        // came before.
        window->ShowState(TSyncState::Idle, 5);
        QCOMPARE(window->Verifierlabase1->text(), QStringLiteral("Vérifier la base MySQL"));
        QVERIFY(window->Verifierlabase1->isEnabled());
    }

    void unreadablePasswordsAreReportedWithoutTheirText()
    {
        // Two stored values marked as protected that cannot be read back in this test, one for
        // each database section.
        WriteConfig("[MySQL_Database]\r\nPassword={protected}QUJDREVGR0g=\r\n"
                    "[CliniNova_Database]\r\nPassword={protected}SUpLTE1OT1A=\r\n");
        const auto window = MakeWindow();
        const QStringList lines = LogLines(*window);
        // One line for each password, already in the log when the window has been built, with
        // MySQL first.
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].contains(QStringLiteral("MySQL")));
        QVERIFY(lines[1].contains(QStringLiteral("CliniNova")));
        for (const QString &line : lines) {
            // The line sends the user to the parameters dialog, where a password can be entered
            // again.
            QVERIFY(line.contains(QStringLiteral("Paramétrage")));
            QVERIFY(!line.contains(QStringLiteral("protected")));
            // These are the first characters of the two stored values. Neither they nor the marker
            // may appear, because the log is also written to the journal files.
            QVERIFY(!line.contains(QStringLiteral("QUJD")) && !line.contains(QStringLiteral("SUpL")));
        }
    }

    void autoStartWithNoFrequencyStartsNothing()
    {
        WriteConfig("[Settings]\r\nFrequenceSynchroInMinutes=0\r\nSynchroAutoStart=1\r\n");
        const auto window = MakeWindow();
        window->show();
        // Waits until the window is active, so that a start tied to its opening would have
        // happened before the checks.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // The probe reads the engine's own state. Both checks are needed: the periodic mode must
        // be off and no timer may be left running.
        QVERIFY(!TSyncEngineProbe::PeriodicOn(window->Engine()));
        QVERIFY(!TSyncEngineProbe::Timer(window->Engine()).isActive());
        QCOMPARE(window->Log->LogText(), QString());
        QVERIFY(window->btnStartStopSynchro->isEnabled());
    }

    void reduceHidesWhileParametersOpenTheDialog()
    {
        const auto window = MakeWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QString opened;
        // Installed before the click, since the click returns only when the dialog is closed.
        // Escape closes it, and the class name is kept for the check that follows.
        WhenModalShown([&](QWidget *dialog) {
            opened = QString::fromLatin1(dialog->metaObject()->className());
            QTest::keyClick(KeyTarget(dialog), Qt::Key_Escape);
        });
        QTest::mouseClick(window->btnConfig, Qt::LeftButton);
        QCOMPARE(opened, QStringLiteral("TFParametresDatabase"));
        QTest::mouseClick(window->btnReduire, Qt::LeftButton);
        // No notification area here: the window is minimised rather than hidden beyond reach.
        QVERIFY(window->isMinimized());
        // Without a notification area there is no icon to click, so the slot is called directly
        // with the reason Qt gives for a simple click. The window must come back from its
        // minimised state.
        window->PiconeBarreTache1->TrayIconActivated(QSystemTrayIcon::Trigger);
        QVERIFY(!window->isMinimized());
        QVERIFY(window->isVisible());
    }
};

QTEST_MAIN(TstFMain)
#include "tst_form_main.moc"
