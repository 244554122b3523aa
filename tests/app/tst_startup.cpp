/*
 * Runs the whole program inside the test process, each case in a fresh application folder, and
 * checks what it reads at start and writes at exit. RunAndClose queues a callback, then enters
 * RunTidewell, which returns once the window has been closed. The globals AppFolder, Context and
 * History are usable only inside that callback; after the return the cases expect them to be
 * cleared.
 */
#include "u_common_app.h"
#include "u_common_var.h"
#include "u_comp_GradientButton.h"
#include "u_form_main.h"
#include "u_objet_TContext.h"
#include "u_objet_THistory.h"
#include "u_test_helpers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// Runs the program's whole life in this process; `whileRunning` acts once the main window is shown, and
// the window is then closed as a user would.
int RunAndClose(const QString &appFolder, std::function<void(TFMain &)> whileRunning)
{
    bool ran = false;
    // Queued before RunTidewell is entered, since that call blocks; the timer fires once the event
    // loop turns. Capturing the locals by reference works because they outlive the call.
    QTimer::singleShot(0, [&] {
        TFMain *window = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *main = qobject_cast<TFMain *>(widget))
                window = main;
        if (window) {
            ran = true;
            // A failed QCOMPARE in the callback returns from the callback alone, so the window is
            // still closed and the program still ends.
            whileRunning(*window);
            window->close();
        } else {
            // Without a main window there is nothing to close, so the loop is ended by hand; ran
            // stays false and the caller gets -1, not 99.
            QApplication::exit(99);
        }
    });
    const int exitCode = RunTidewell(appFolder);
    return ran ? exitCode : -1;
}

} // namespace

class TstStartup : public QObject
{
    Q_OBJECT

    QTemporaryDir FHome; // the user's configuration folder, where the password key lives
    // Replaced before each case by init, which also deletes the folder of the case before.
    std::unique_ptr<QTemporaryDir> FFolder;
    QString Folder() const { return FFolder->path() + QLatin1Char('/'); }

private slots:
    void initTestCase()
    {
        // Has to come before the first run, so that the key is kept in the temporary folder and
        // not in the real user's configuration.
        qputenv("XDG_CONFIG_HOME", FHome.path().toLocal8Bit());
        // The offscreen platform cannot tell when a notification area appears, and says so each time
        // the icon is added.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.core.qobject.connect.warning=false"));
    }
    void init() { FFolder = std::make_unique<QTemporaryDir>(); }

    void withoutSettingsTheWindowOpensWithDefaultsAndExitWritesEveryKey()
    {
        const int exitCode = RunAndClose(Folder(), [&](TFMain &window) {
            QCOMPARE(AppFolder, Folder());
            QVERIFY(window.isVisible());
            QCOMPARE(window.lbVersion->text(), QStringLiteral("version 1.0.0.18"));
            QCOMPARE(window.btnStartStopSynchro->text(), QStringLiteral("Synchroniser#toutes les 0 minutes"));
            QVERIFY(window.btnStartStopSynchro->isEnabled());
            QCOMPARE(window.Log->toPlainText(), QString());
            QCOMPARE(Context->FrequenceSynchroInMinutes, 0);
            QVERIFY(!Context->SynchroAutoStart);
            QVERIFY(Context->CliniNovaDatabaseIsLocal);
            QVERIFY(!QFile::exists(Folder() + QStringLiteral("config.ini"))); // written at exit only
        });
        QCOMPARE(exitCode, 0);

        QCOMPARE(ConfigLines(ReadBytes(Folder() + QStringLiteral("config.ini"))), ConfigLinesFromNothing());
        // Exit creates config.ini but no history.ini when none was there.
        QVERIFY(!QFile::exists(Folder() + QStringLiteral("history.ini")));
        QVERIFY(AppFolder.isEmpty());
        QVERIFY(!Context);
        QVERIFY(!History);
    }

    void exitOverwritesOutsideEditsButNeverTheHistory()
    {
        const QString config = Folder() + QStringLiteral("config.ini");
        const QString history = Folder() + QStringLiteral("history.ini");
        WriteBytes(config, "[Settings]\r\nFrequenceSynchroInMinutes=3\r\n[Autre]\r\nGarde=moi\r\n");
        const QByteArray historyBytes = "[Settings]\r\nLastDateTimeSynchroFrom=01/02/2024 10:11:12\r\n";
        WriteBytes(history, historyBytes);
        const int exitCode = RunAndClose(Folder(), [&](TFMain &window) {
            QCOMPARE(window.btnStartStopSynchro->text(), QStringLiteral("Synchroniser#toutes les 3 minutes"));
            QCOMPARE(FormatDateTimeFr(History->LastDateTimeSynchroFrom), QStringLiteral("01/02/2024 10:11:12"));
            History->LastDateTimeSynchroFrom = TDateTime::Encode(2030, 1, 1);
            // The file now says 9 while the program still holds the 3 it loaded; exit writes 3
            // back. The section [Autre] is in both texts and has to survive.
            WriteBytes(config, "[Settings]\r\nFrequenceSynchroInMinutes=9\r\n[Autre]\r\nGarde=moi\r\n");
        });
        QCOMPARE(exitCode, 0);
        const QByteArray saved = ReadBytes(config);
        QVERIFY(saved.contains("FrequenceSynchroInMinutes=3\r\n"));
        QVERIFY(saved.contains("[Autre]\r\nGarde=moi\r\n"));
        // The date was moved to 2030 in memory, yet the file keeps its bytes: exit does not save
        // the history.
        QCOMPARE(ReadBytes(history), historyBytes);
    }

    void settingsThatCannotBeWrittenAreReportedAndShutdownGoesOn()
    {
        // Has to be announced before the run; Qt Test also fails the case if the message never
        // comes.
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression(QStringLiteral("config\\.ini n'a pas pu être enregistré")));
        const int exitCode = RunAndClose(Folder(), [&](TFMain &) {
            // A folder where the file should go: it can be neither read nor replaced.
            QVERIFY(QDir(Folder()).mkdir(QStringLiteral("config.ini")));
        });
        // The failed save changes neither the exit code nor the release of the globals.
        QCOMPARE(exitCode, 0);
        QVERIFY(AppFolder.isEmpty());
        QVERIFY(!Context);
        QVERIFY(!History);
    }
};

QTEST_MAIN(TstStartup)
#include "tst_startup.moc"
