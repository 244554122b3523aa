/*
 * Runs the program from start to exit inside the test process, on a temporary folder, and checks
 * what it makes of config.ini and history.ini. A test writes the files first, looks at the main
 * window and the globals through RunAndClose while the program runs, and compares the files once
 * it has returned. The cases go from absent files to undecodable, cut or unwritable ones. Messages
 * expected on the error output, the fixed clock and the queued dialog answers must be in place
 * before the run starts.
 */
#include "app/u_common_app.h"
#include "app/u_common_var.h"
#include "core/u_objet_TContext.h"
#include "core/u_objet_THistory.h"
#include "fixtures/u_test_helpers.h"
#include "support/u_clock.h"
#include "support/u_file_write.h"
#include "ui/u_common_dialog_answers.h"
#include "ui/u_comp_GradientButton.h"
#include "ui/u_form_main.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

namespace {

// Runs the program's whole life in this process; `whileRunning` acts once the main window is shown, and
// the window is then closed as a user would.
int RunAndClose(const QString &appFolder, std::function<void(TFMain &)> whileRunning)
{
    // Tells a run in which the callback was reached from one where no main window was found: the
    // latter gives -1 whatever the exit code, so a comparison with 0 fails.
    bool ran = false;
    // Queued before the program starts, since RunTidewell returns only at the end; the timer fires
    // once an event loop runs.
    QTimer::singleShot(0, [&] {
        TFMain *window = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *main = qobject_cast<TFMain *>(widget))
                window = main;
        // A QCOMPARE or QVERIFY that fails in whileRunning returns from that function alone. The
        // window is therefore still closed, the program ends, and the test goes on to its checks
        // after the run.
        if (window) {
            ran = true;
            whileRunning(*window);
            window->close();
        } else {
            // With no window to close, the event loop has to be ended here or the test would hang.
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
    std::unique_ptr<QTemporaryDir> FFolder;
    // Ends with a slash, so file names are appended to it directly.
    QString Folder() const { return FFolder->path() + QLatin1Char('/'); }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", FHome.path().toLocal8Bit());
        // The offscreen platform cannot tell when a notification area appears, and says so each time
        // the icon is added.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.core.qobject.connect.warning=false"));
    }
    // Qt Test calls this before each test and each data row. Replacing the pointer deletes the
    // former folder, so no run finds the files of the one before.
    void init() { FFolder = std::make_unique<QTemporaryDir>(); }

    void withoutSettingsTheWindowOpensWithDefaultsAndExitWritesEveryKey()
    {
        const int exitCode = RunAndClose(Folder(), [&](TFMain &window) {
            QCOMPARE(AppFolder, Folder());
            QVERIFY(window.isVisible());
            QCOMPARE(window.lbVersion->text(), QStringLiteral("version 1.0.0.19"));
            QCOMPARE(window.btnStartStopSynchro->text(), QStringLiteral("Synchroniser#toutes les 0 minutes"));
            QVERIFY(window.btnStartStopSynchro->isEnabled());
            QCOMPARE(window.Log->LogText(), QString());
            QCOMPARE(Context->FrequenceSynchroInMinutes, 0);
            QVERIFY(!Context->SynchroAutoStart);
            QVERIFY(Context->CliniNovaDatabaseIsLocal);
            QVERIFY(!QFile::exists(Folder() + QStringLiteral("config.ini"))); // written at exit only
        });
        QCOMPARE(exitCode, 0);

        QCOMPARE(ConfigLines(ReadBytes(Folder() + QStringLiteral("config.ini"))), ConfigLinesFromNothing());
        QVERIFY(!QFile::exists(Folder() + QStringLiteral("history.ini")));
        // The globals must be released on return, because the next test starts the program again
        // in the same process.
        QVERIFY(AppFolder.isEmpty());
        QVERIFY(!Context);
        QVERIFY(!History);
    }

    // The program loads 3, the file is changed to 9 behind its back, and the exit writes 3 again
    // from memory while keeping the section [Autre], which is not its own. The history is the
    // opposite case: the date set to 2030 in memory must not reach history.ini.
    void exitOverwritesOutsideEditsButNeverTheHistory()
    {
        const QString config = Folder() + QStringLiteral("config.ini");
        const QString history = Folder() + QStringLiteral("history.ini");
        WriteBytes(config, WithTableSections("[Settings]\r\nFrequenceSynchroInMinutes=3\r\n[Autre]\r\nGarde=moi\r\n"));
        const QByteArray historyBytes = "[Settings]\r\nLastDateTimeSynchroFrom=01/02/2024 10:11:12\r\n";
        WriteBytes(history, historyBytes);
        const int exitCode = RunAndClose(Folder(), [&](TFMain &window) {
            QCOMPARE(window.btnStartStopSynchro->text(), QStringLiteral("Synchroniser#toutes les 3 minutes"));
            QCOMPARE(FormatDateTimeFr(History->LastDateTimeSynchroFrom), QStringLiteral("01/02/2024 10:11:12"));
            History->LastDateTimeSynchroFrom = TDateTime::Encode(2030, 1, 1);
            WriteBytes(config,
                       WithTableSections("[Settings]\r\nFrequenceSynchroInMinutes=9\r\n[Autre]\r\nGarde=moi\r\n"));
        });
        QCOMPARE(exitCode, 0);
        const QByteArray saved = ReadBytes(config);
        QVERIFY(saved.contains("FrequenceSynchroInMinutes=3\r\n"));
        QVERIFY(saved.contains("[Autre]\r\nGarde=moi\r\n"));
        QCOMPARE(ReadBytes(history), historyBytes);
    }

    // One file that cannot be read or decoded leaves the other to load and the window at rest; neither
    // is written over at exit.
    void filesThatCannotBeReadLeaveTheRestToStart_data()
    {
        QTest::addColumn<QByteArray>("config"); // empty: a folder stands where config.ini should be
        QTest::addColumn<QByteArray>("history");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("lastSynchro");
        QTest::addColumn<QString>("logged"); // the one line logged, after its time stamp; empty for none
        QTest::addColumn<int>("errorBoxes");
        QTest::addColumn<bool>("configSaved"); // at exit

        const QByteArray config = WithTableSections("[Settings]\r\nFrequenceSynchroInMinutes=3\r\n");
        const QByteArray history = "[Settings]\r\nLastDateTimeSynchroFrom=01/02/2024 10:11:12\r\n";
        // The length is given because the text holds null bytes: 12 characters of 2 bytes make 24.
        // Without it the array would end at the first null, after "[".
        const QByteArray utf16WithoutMark("[\0S\0e\0t\0t\0i\0n\0g\0s\0]\0\r\0\n\0", 24);
        // In the rows below, %1 stands for the folder. It is filled in by the test itself, since
        // the _data function runs before init has made the folder of the row.
        const QString undecodable =
            QStringLiteral(" n'est ni en UTF-8, ni en UTF-16 avec marque d'ordre des octets, ni "
                           "en Windows-1252 : il est laissé tel quel et ne sera pas réécrit.");
        QTest::newRow("config.ini is a folder") << QByteArray() << history << "Synchroniser#toutes les 0 minutes"
                                                << "01/02/2024 10:11:12" << QString() << 1 << false;
        QTest::newRow("config.ini undecodable")
            << utf16WithoutMark << history << "Synchroniser#toutes les 0 minutes"
            << "01/02/2024 10:11:12" << QStringLiteral("Le fichier %1config.ini") + undecodable << 0 << false;
        // With no readable history, the last synchronisation falls back to the current time, which
        // the test fixes at 15/12/2026 10:20:30. The settings are sound here, so config.ini is
        // still saved.
        QTest::newRow("history.ini undecodable")
            << config << utf16WithoutMark << "Synchroniser#toutes les 3 minutes"
            << "15/12/2026 10:20:30" << QStringLiteral("Le fichier %1history.ini") + undecodable << 0 << true;
    }

    void filesThatCannotBeReadLeaveTheRestToStart()
    {
        QFETCH(QByteArray, config);
        QFETCH(QByteArray, history);
        QFETCH(QString, caption);
        QFETCH(QString, lastSynchro);
        QFETCH(QString, logged);
        QFETCH(int, errorBoxes);
        QFETCH(bool, configSaved);
        const QString configFile = Folder() + QStringLiteral("config.ini");
        const QString historyFile = Folder() + QStringLiteral("history.ini");
        if (config.isEmpty())
            QVERIFY(QDir(Folder()).mkdir(QStringLiteral("config.ini")));
        else
            WriteBytes(configFile, config);
        WriteBytes(historyFile, history);
        // Must precede the run. Qt Test also fails the test if an expected message never comes, so
        // this checks that the refusal to save is reported.
        if (!configSaved)
            QTest::ignoreMessage(QtCriticalMsg,
                                 QRegularExpression(QStringLiteral("config\\.ini n'a pas pu être enregistré")));
        // Boxes shown by an earlier row would spoil the count below. The answer is queued for the
        // row whose error box would otherwise wait for a user; the other rows leave it unused.
        TDialogAnswers::Clear();
        TDialogAnswers::QueuePlatformBox(QMessageBox::Ok);
        TClockOverride clock([] { return TDateTime::Encode(2026, 12, 15, 10, 20, 30); });

        const int exitCode = RunAndClose(Folder(), [&](TFMain &window) {
            QCOMPARE(window.btnStartStopSynchro->text(), caption);
            QVERIFY(window.btnStartStopSynchro->isEnabled());
            QCOMPARE(FormatDateTimeFr(History->LastDateTimeSynchroFrom), lastSynchro);
            const QStringList lines = window.Log->LogText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            if (logged.isEmpty()) {
                QCOMPARE(lines, QStringList());
            } else {
                QCOMPARE(lines.size(), 1);
                // Section 1 onwards is all that follows the first " - ", so "15/12/2026 10:20:30 -
                // Le fichier..." is compared from "Le fichier" on.
                QCOMPARE(lines.first().section(QStringLiteral(" - "), 1), logged.arg(Folder()));
            }
        });
        QCOMPARE(exitCode, 0);
        QCOMPARE(TDialogAnswers::Shown().size(), errorBoxes);
        if (errorBoxes > 0) {
            QCOMPARE(TDialogAnswers::Shown().first().Icon, QMessageBox::Critical);
            QVERIFY(TDialogAnswers::Shown().first().Text.contains(configFile));
        }
        TDialogAnswers::Clear();

        QCOMPARE(ReadBytes(historyFile), history);
        // The folder is still a folder, an undecodable file keeps its bytes, and a readable one is
        // saved with the keys it lacked, such as SynchroAutoStart=0 after the 3 it held.
        if (config.isEmpty())
            QVERIFY(QFileInfo(configFile).isDir());
        else if (!configSaved)
            QCOMPARE(ReadBytes(configFile), config);
        else
            QVERIFY(
                ReadBytes(configFile).startsWith("[Settings]\r\nFrequenceSynchroInMinutes=3\r\nSynchroAutoStart=0"));
    }

    // A count that no table reaches must not keep the window from opening.
    void hugeFieldCountStartsAtOnce()
    {
        // 2147483647 is the largest signed 32-bit number. Only the numbers 1 and 2 are present, so
        // two mappings are expected and a loop up to the count would be far too long.
        WriteBytes(Folder() + QStringLiteral("config.ini"),
                   WithTableSections("[Table_clients]\r\nCanSynchro=1\r\nFieldCount=2147483647\r\nMySQL_1=id\r\n"
                                     "CN_1=ID\r\nType_1=2\r\nMySQL_2=nom\r\nCN_2=NOM\r\nType_2=1\r\n"));
        const int exitCode = RunAndClose(Folder(), [&](TFMain &window) {
            QCOMPARE(Context->TableClients.Fields.Count(), 2);
            QCOMPARE(window.Log->LogText().section(QStringLiteral(" - "), 1),
                     QStringLiteral("Table_clients : FieldCount=2147483647 dépasse toute table réelle ; "
                                    "2 correspondance(s) lue(s), jusqu'au plus grand numéro présent."));
        });
        QCOMPARE(exitCode, 0);
        // The count is written back as it was found, not replaced by the 2 mappings read.
        QVERIFY(ReadBytes(Folder() + QStringLiteral("config.ini")).contains("\r\nFieldCount=2147483647\r\n"));
    }

    void settingsNotReadAsMeantAreToldAtStart()
    {
        WriteBytes(Folder() + QStringLiteral("config.ini"),
                   WithTableSections("[MySQL_Database]\r\nSslMode = VERIFY_IDENTITY\r\n"));
        const int exitCode = RunAndClose(Folder(), [&](TFMain &window) {
            QCOMPARE(Context->SslMode, QStringLiteral("PREFERRED"));
            QCOMPARE(window.Log->LogText().section(QStringLiteral(" - "), 1),
                     QStringLiteral("config.ini, ligne 2 : « SslMode = VERIFY_IDENTITY » n'est pas lue, sa clé ayant "
                                    "des blancs autour de « = » : SslMode prend sa valeur par défaut."));
        });
        QCOMPARE(exitCode, 0);
    }

    // A disk that fills while the exit writes config.ini: the old file keeps every byte it had, and the
    // reason goes to the error output and, when it can still be written, to the journal.
    void exitOnAFullDiskKeepsTheFileAndSaysWhy_data()
    {
        QTest::addColumn<bool>("syncFails"); // else the writes stop after a few bytes
        QTest::addColumn<QString>("reason");
        QTest::newRow("writes stop") << false << "No space left on device";
        QTest::newRow("the sync fails") << true << "Input/output error";
    }
    void exitOnAFullDiskKeepsTheFileAndSaysWhy()
    {
        QFETCH(bool, syncFails);
        QFETCH(QString, reason);
        const QString config = Folder() + QStringLiteral("config.ini");
        WriteBytes(config, WithTableSections("[Settings]\r\nFrequenceSynchroInMinutes=3\r\n"));
        const QByteArray before = ReadBytes(config);
        TClockOverride clock([] { return TDateTime::Encode(2026, 12, 15, 10, 20, 30); });
        const QString told =
            QStringLiteral("config.ini n'a pas pu être enregistré à la fermeture : Impossible d'écrire "
                           "le fichier %1 : %2")
                .arg(config, reason);
        QTest::ignoreMessage(QtCriticalMsg, qPrintable(QStringLiteral("Tidewell : ") + told));
        // Declared outside the callback because the disk must still be full when the exit writes,
        // after the callback has returned. It is reset before the files are read back.
        std::optional<TDiskFullSeam> disk;
        const int exitCode = RunAndClose(Folder(), [&](TFMain &) {
            // Makes the settings in memory differ from the file, so a save that went through would
            // show in the comparison with the old bytes.
            Context->FrequenceSynchroInMinutes = 9;
            // 10 bytes stop the writing almost at once. 1 << 20, or 1048576, leaves room for the
            // whole file, so that only the sync fails.
            disk.emplace(syncFails ? 1 << 20 : 10, syncFails);
        });
        disk.reset();
        QCOMPARE(exitCode, 0);
        QCOMPARE(ReadBytes(config), before);
        const QByteArray journal = ReadBytes(Folder() + QStringLiteral("journal/tidewell-2026-12-15.log"));
        // The journal line is expected only when the sync fails: in the other row the writes are
        // stopped for the journal too, and the error output alone carries the reason.
        QCOMPARE(journal.contains(("15/12/2026 10:20:30 - " + told + "\r\n").toUtf8()), syncFails);
    }

    // A config.ini cut in the middle: told at start, and left as it is by the exit, unless the parameters
    // dialog was confirmed since (its Ok writes it).
    void damagedSettingsAreToldAndKeptAtExit_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("left as it is") << false;
        QTest::newRow("dialog confirmed") << true;
    }
    void damagedSettingsAreToldAndKeptAtExit()
    {
        QFETCH(bool, confirmed);
        const QString config = Folder() + QStringLiteral("config.ini");
        const QByteArray whole = WithTableSections("[Settings]\r\nFrequenceSynchroInMinutes=3\r\n[Table_clients]\r\n"
                                                   "CanSynchro=1\r\nFieldCount=1\r\nMySQL_1=id\r\nCN_1=ID\r\n");
        // Going back 4 bytes from [Table_poids] ends the file inside the line before it, which the
        // message below names as CanSynchro of [Table_animaux]. The sections from [Table_poids] on
        // are gone, while [Table_clients] is whole and is not among the failing tables.
        const QByteArray cut = whole.left(whole.indexOf("[Table_poids]") - 4);
        WriteBytes(config, cut);
        if (!confirmed)
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("config\\.ini n'est pas réécrit")));
        // Copied out during the run, because the window is gone when the lines are checked.
        QStringList lines;
        const int exitCode = RunAndClose(Folder(), [&](TFMain &window) {
            lines = window.Log->LogText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            // The dialog is not opened; saving the settings directly takes the place of its Ok.
            if (confirmed)
                Context->Save();
        });
        QCOMPARE(exitCode, 0);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().section(QStringLiteral(" - "), 1),
                 QStringLiteral("config.ini est endommagé (il s'arrête au milieu de la ligne « CanSynchro » de "
                                "[Table_animaux] ; les sections [Table_poids], [Table_events], [Table_relances] "
                                "manquent) : les tables animaux, poids, events, relances restent en échec, sans "
                                "qu'aucune fiche soit perdue, jusqu'à ce qu'il soit réparé et Tidewell redémarré ; il "
                                "n'est pas réécrit à la fermeture tant que « Paramétrage » n'a pas été validé."));
        // The confirmed save completes the file, giving a lost section such as [Table_relances]
        // the value CanSynchro=0. Otherwise the cut file must be the same to the byte.
        if (confirmed)
            QVERIFY(ReadBytes(config).contains("[Table_relances]\r\nCanSynchro=0\r\n"));
        else
            QCOMPARE(ReadBytes(config), cut);
    }

    // config.ini is absent at start, so loading meets no obstacle; the folder that blocks it
    // appears only while the program runs. The failed save must not stop the shutdown: the exit
    // code is still 0 and the globals are released.
    void settingsThatCannotBeWrittenAreReportedAndShutdownGoesOn()
    {
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression(QStringLiteral("config\\.ini n'a pas pu être enregistré")));
        const int exitCode = RunAndClose(Folder(), [&](TFMain &) {
            // A folder where the file should go: it can be neither read nor replaced.
            QVERIFY(QDir(Folder()).mkdir(QStringLiteral("config.ini")));
        });
        QCOMPARE(exitCode, 0);
        QVERIFY(AppFolder.isEmpty());
        QVERIFY(!Context);
        QVERIFY(!History);
    }
};

QTEST_MAIN(TstStartup)
#include "tst_common_app.moc"
