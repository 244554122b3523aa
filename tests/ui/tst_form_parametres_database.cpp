/*
 * Runs the settings dialog against real config.ini and history.ini files in a temporary folder
 * that is made again for each test. Before a test, both files are written and loaded into a
 * context and a history, and the dialog is then filled from those two objects. The test types,
 * clicks or closes, and checks three places: the boxes, the objects in memory and the bytes on
 * disk. Answers to message boxes are queued before the click that raises them, and the actions for
 * a modal run are handed over before ShowModal, which returns only once the dialog has closed.
 */
#include "core/u_objet_TContext.h"
#include "core/u_objet_THistory.h"
#include "fixtures/u_test_helpers.h"
#include "support/u_exceptions.h"
#include "support/u_file_write.h"
#include "support/u_objet_TIniMem.h"
#include "u_modal_driver.h"
#include "ui/u_common_dialog_answers.h"
#include "ui/u_comp_GradientButton.h"
#include "ui/u_form_main.h"
#include "ui/u_form_parametres_database.h"

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The same text as the Password line of Config below. Tests compare the box with one and load the
// other, so the two must change together.
const QString Password = QStringLiteral("s3cr3t!Pw");

// A practice whose database lies on another computer, with a field mapping that a save must keep.
const QByteArray Config = "[Settings]\r\n"
                          "FrequenceSynchroInMinutes=5\r\n"
                          "SynchroAutoStart=0\r\n"
                          "CliniNovaDatabaseIsLocal=0\r\n"
                          "CliniNovaDatabaseIP=192.168.1.20\r\n"
                          "CliniNovaDatabasePathFileName=D:\\CliniNova\\BASE.CN2\r\n"
                          "[MySQL_Database]\r\n"
                          "Host=web.cabinet.fr\r\n"
                          "Port=3306\r\n"
                          "DatabaseName=cabinet\r\n"
                          "Login=veto\r\n"
                          "Password=s3cr3t!Pw\r\n"
                          "[Table_clients]\r\n"
                          "CanSynchro=1\r\n"
                          "FieldCount=1\r\n"
                          "MySQL_1=nom\r\n"
                          "CN_1=NOM\r\n"
                          "Type_1=1\r\n";
// Tests compare history.ini with these bytes as a whole, so even a rewrite that changed nothing
// but a line end or the blank last line would be noticed.
const QByteArray History = "[Settings]\r\nLastDateTimeSynchroFrom=05/03/2024 07:08:09\r\n\r\n";

// Takes its bytes by value, so the constants stay as they are. A line that is not found leaves the
// bytes unchanged, and fillingBringsStoredValuesIntoTheBoxes relies on that.
QByteArray Replaced(QByteArray bytes, const QByteArray &line, const QByteArray &by)
{
    return bytes.replace(line, by);
}

} // namespace

// Qt Test runs init and cleanup around each test function and again around each data row, so a row
// may spoil its files without touching the next one.
class TstParametresDatabase : public QObject
{
    Q_OBJECT

    QTemporaryDir FHome; // the user's configuration folder, where the password key lives
    // Replaced by init for each row, while FHome lasts for the whole run. Deleting a QTemporaryDir
    // also removes what the test left in it, folders named like files included.
    std::unique_ptr<QTemporaryDir> FFolder;
    // The dialog works on this very object: after Ok the tests find the new values here. It must
    // therefore outlive the dialog, which holds because the dialogs are locals of the tests and
    // are gone before cleanup.
    std::unique_ptr<TContext> FContext;
    std::unique_ptr<THistory> FHistory;

    // Ends with a slash because the file names are appended directly, here and in the program's
    // own classes that receive this folder.
    QString AppFolder() const { return FFolder->path() + QLatin1Char('/'); }
    QString ConfigFile() const { return AppFolder() + QStringLiteral("config.ini"); }
    QString HistoryFile() const { return AppFolder() + QStringLiteral("history.ini"); }

    // Starts over from these files, read as the program reads them at start-up.
    void Load(const QByteArray &config, const QByteArray &history = History)
    {
        // Both files must be on disk before the two Load calls below read them.
        WriteBytes(ConfigFile(), config);
        WriteBytes(HistoryFile(), history);
        // New objects rather than a second Load on the old ones, so no value from an earlier load
        // can linger. A dialog made before this point would be left with destroyed objects, so
        // tests call Load first and MakeDialog after.
        FContext = std::make_unique<TContext>(AppFolder());
        FHistory = std::make_unique<THistory>(AppFolder());
        FContext->Load();
        FHistory->Load();
    }
    std::unique_ptr<TFParametresDatabase> MakeDialog()
    {
        auto dialog = std::make_unique<TFParametresDatabase>(*FContext, *FHistory);
        // QVERIFY leaves its function with a plain return, which does not compile in one that
        // returns a pointer, hence the lambda. A failure marks the test as failed, but the dialog
        // is still returned and the test goes on.
        [&] { QVERIFY(dialog->InitDialog()); }();
        return dialog;
    }
    // config.ini as the program would read it at the next start.
    std::unique_ptr<TContext> Reloaded() const
    {
        // A separate object, so a value that reached only FContext and not the file cannot make a
        // check pass.
        auto context = std::make_unique<TContext>(AppFolder());
        context->Load();
        return context;
    }
    QString Stored(const QString &section, const QString &key) const
    {
        // Gives the raw text of the file, before the context interprets it: the password comes out
        // in its protected form here and in clear from Reloaded. The default <absent> tells a
        // missing key from one stored empty.
        TIniMem store;
        store.LoadFromFile(ConfigFile());
        return store.ReadString(section, key, QStringLiteral("<absent>"));
    }
    // value() gives a default entry when the index is out of range, so a message that was not
    // shown fails the comparison instead of reading past the end of the list.
    static QString ShownText(int index = 0) { return TDialogAnswers::Shown().value(index).Text; }

private slots:
    void initTestCase()
    {
        // Has to come before init loads the first context, so that the password key goes to the
        // temporary folder and not to the configuration of whoever runs the tests.
        qputenv("XDG_CONFIG_HOME", FHome.path().toLocal8Bit());
        // The offscreen platform has no notification area and says so when the main window adds its icon.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.core.qobject.connect.warning=false"));
    }
    void init()
    {
        // Tests expect an exact number of shown messages, often 1, so nothing may remain from a
        // test that stopped halfway.
        TDialogAnswers::Clear();
        FFolder = std::make_unique<QTemporaryDir>();
        // The common starting point. A test that needs other settings calls Load again, which
        // overwrites both files in the same folder.
        Load(Config);
    }
    void cleanup()
    {
        TDialogAnswers::Clear();
        FHistory.reset();
        FContext.reset();
    }

    void dialogIsAFixedToolWindowWithTheTabOrderOfItsTable()
    {
        const auto dialog = MakeDialog();
        // windowFlags() also carries hint bits, so the mask keeps just the window type and the
        // comparison can be exact.
        QCOMPARE(dialog->windowFlags() & Qt::WindowType_Mask, Qt::WindowFlags(Qt::Tool));
        QVERIFY(!(dialog->windowFlags() & (Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint)));
        QCOMPARE(dialog->windowTitle(), QString());
        // Equal minimum and maximum sizes are what keeps the user from resizing the window.
        QCOMPARE(dialog->minimumSize(), QSize(806, 462));
        QCOMPARE(dialog->maximumSize(), QSize(806, 462));
        // The panel leaves 3 pixels on each side: 3 + 800 + 3 = 806 across and 3 + 456 + 3 = 462
        // down. Changing one of these sizes means changing the others.
        QCOMPARE(dialog->pan->mapTo(dialog.get(), QPoint(0, 0)), QPoint(3, 3));
        QCOMPARE(dialog->pan->size(), QSize(800, 456));
        QCOMPARE(dialog->pan->palette().color(QPalette::Window), QColor(199, 211, 231));
        QCOMPARE(dialog->Panel1->palette().color(QPalette::Window), QColor(Qt::black));
        QVERIFY(dialog->btnOk->isDefault());
        QCOMPARE(dialog->edFrequenceSynchroInMinutes->minimum(), 1);
        QCOMPARE(dialog->edFrequenceSynchroInMinutes->maximum(), 10000);
        // Radio buttons and check boxes are QAbstractButton too, so their captions are measured as
        // well. The size hint depends on the font, so a longer caption or another font can fail
        // here.
        for (const QWidget *control : dialog->findChildren<QWidget *>())
            if (qobject_cast<const QLabel *>(control) || qobject_cast<const QAbstractButton *>(control))
                QVERIFY2(control->width() >= control->sizeHint().width(),
                         qPrintable(control->objectName())); // nothing cut

        // The date boxes come after btnCancel, although btnSaveDateSynchro, which stores them,
        // comes before btnOk. edIPAddress is not listed, so its place in the order is not checked.
        const QStringList expected{"edHost",
                                   "edPort",
                                   "edDatabaseName",
                                   "edLogin",
                                   "edPassword",
                                   "RadioButtonLocal",
                                   "RadioButtonIP",
                                   "edIP1",
                                   "edIP2",
                                   "edIP3",
                                   "edIP4",
                                   "edPathFileName",
                                   "cbSynchroAutoStart",
                                   "edFrequenceSynchroInMinutes",
                                   "btnSaveDateSynchro",
                                   "btnOk",
                                   "btnCancel",
                                   "edDay",
                                   "edMonth",
                                   "edYear",
                                   "edHour",
                                   "edMin",
                                   "edSec"};
        QStringList chain;
        QWidget *widget = dialog->edHost;
        do {
            // The focus chain also holds labels, panels and the inner editor of the spin box.
            // Names outside the expected list are skipped, so only the relative order of the
            // listed controls counts.
            if (expected.contains(widget->objectName()) && !chain.contains(widget->objectName()))
                chain.append(widget->objectName());
            // The chain is a ring, so the walk ends when it is back at edHost. The test comes
            // after the step because the walk also starts there.
            widget = widget->nextInFocusChain();
        } while (widget != dialog->edHost);
        QCOMPARE(chain, expected);
    }

    void fillingShowsTheSettingsAndTheHistory()
    {
        const auto dialog = MakeDialog();
        QCOMPARE(dialog->edHost->text(), QStringLiteral("web.cabinet.fr"));
        QCOMPARE(dialog->edPort->text(), QStringLiteral("3306"));
        QCOMPARE(dialog->edDatabaseName->text(), QStringLiteral("cabinet"));
        QCOMPARE(dialog->edLogin->text(), QStringLiteral("veto"));
        // Config holds the password in clear, so loading has to accept that form as well as the
        // protected one that Ok writes.
        QCOMPARE(dialog->edPassword->text(), Password);
        QVERIFY(dialog->RadioButtonIP->isChecked() && !dialog->RadioButtonLocal->isChecked());
        QCOMPARE(dialog->edPathFileName->text(), QStringLiteral("D:\\CliniNova\\BASE.CN2"));
        QVERIFY(!dialog->cbSynchroAutoStart->isChecked());
        QCOMPARE(dialog->edFrequenceSynchroInMinutes->value(), 5);
        // 05/03/2024 07:08:09, each part without its leading zero.
        const QStringList date{dialog->edDay->text(),  dialog->edMonth->text(), dialog->edYear->text(),
                               dialog->edHour->text(), dialog->edMin->text(),   dialog->edSec->text()};
        // The inner parentheses keep the commas of the list from being taken as separators between
        // macro arguments.
        QCOMPARE(date, (QStringList{"5", "3", "2024", "7", "8", "9"}));
    }

    void fillingBringsStoredValuesIntoTheBoxes_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("by");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("shown");
        // Goes together with the "empty port" row of okReadsEachBoxAsItsSettingWants: 0 is shown
        // as an empty box, and an empty box is stored as 0.
        QTest::newRow("port 0: empty box") << QByteArray("Port=3306") << QByteArray("Port=0") << "edPort"
                                           << "";
        QTest::newRow("frequency 0: the lower limit")
            << QByteArray("FrequenceSynchroInMinutes=5") << QByteArray("FrequenceSynchroInMinutes=0")
            << "edFrequenceSynchroInMinutes"
            << "1";
        QTest::newRow("frequency above the upper limit")
            << QByteArray("FrequenceSynchroInMinutes=5") << QByteArray("FrequenceSynchroInMinutes=20000")
            << "edFrequenceSynchroInMinutes"
            << "10000";
        // A stored date without a time is read as midnight, so the hour box shows 0 and is not
        // left empty.
        QTest::newRow("midnight") << QByteArray("05/03/2024 07:08:09") << QByteArray("05/03/2024") << "edHour"
                                  << "0";
    }
    void fillingBringsStoredValuesIntoTheBoxes()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, by);
        QFETCH(QString, control);
        QFETCH(QString, shown);
        // The same pair is applied to both files. Each row's line occurs in just one of them, so
        // the other file is loaded unchanged and the rows need no column naming the file.
        Load(Replaced(Config, line, by), Replaced(History, line, by));
        const auto dialog = MakeDialog();
        // The name is looked up as a spin box first; a control that is not one must be a line
        // edit.
        if (const auto *spin = dialog->findChild<QSpinBox *>(control))
            QCOMPARE(spin->text(), shown);
        else
            QCOMPARE(dialog->findChild<QLineEdit *>(control)->text(), shown);
    }

    void addressIsSplitAtTheDots_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("four parts") << "192.168.1.20" << QStringList{"192", "168", "1", "20"};
        // Splitting keeps the text of each part: "010" keeps its zero and 300 is accepted although
        // an address byte ends at 255. Turning parts into numbers happens only when Ok reads the
        // boxes.
        QTest::newRow("leading zeros, no range test") << "010.0.300.1" << QStringList{"010", "0", "300", "1"};
        QTest::newRow("empty") << "" << QStringList{"", "", "", ""};
    }
    void addressIsSplitAtTheDots()
    {
        QFETCH(QString, address);
        QFETCH(QStringList, boxes);
        // Set straight in memory, which is enough because InitDialog reads the context and not the
        // file. It must precede MakeDialog.
        FContext->CliniNovaDatabaseIP = address;
        const auto dialog = MakeDialog();
        dialog->show();
        // isVisible() is false for every child of a window that is not shown, so the checks below
        // would mean nothing before this.
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QCOMPARE(
            (QStringList{dialog->edIP1->text(), dialog->edIP2->text(), dialog->edIP3->text(), dialog->edIP4->text()}),
            boxes);
        for (const QLineEdit *box : {dialog->edIP1, dialog->edIP2, dialog->edIP3, dialog->edIP4})
            QVERIFY(box->isVisible());
        QVERIFY(!dialog->edIPAddress->isVisible());
    }

    // An address the four boxes would change (a name, a port after "/", IPv6, anything but four groups of
    // digits) is shown whole in one box, enabled as they are, and Ok writes it back unchanged.
    void addressTheBoxesCannotShowSurvivesOk_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("a name") << "serveur-cabinet";
        QTest::newRow("a name in a domain") << "serveur.cabinet.local";
        // Its four parts are 127, 0, 0 and 1/3054, and the last is not made of digits only, so the
        // address goes to the single box.
        QTest::newRow("a port") << "127.0.0.1/3054";
        QTest::newRow("a name and a port") << "serveur-cabinet/3051";
        QTest::newRow("IPv6") << "fe80::1";
        QTest::newRow("IPv6 with a port") << "[2001:db8::20]/3051";
        QTest::newRow("two dots") << "10.0.5";
        QTest::newRow("five parts") << "1.2.3.4.5";
        // The digits would fit the four boxes, but the blanks would be lost when the address is
        // put together again, so this one also needs the single box.
        QTest::newRow("blanks around") << " 192.168.1.20 ";
    }
    void addressTheBoxesCannotShowSurvivesOk()
    {
        QFETCH(QString, address);
        // Goes through the file rather than through FContext, so that reading at start-up is also
        // shown to keep the address whole, blanks included.
        Load(Replaced(Config, "192.168.1.20", address.toUtf8()));
        const auto dialog = MakeDialog();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QVERIFY(dialog->edIPAddress->isVisible());
        QVERIFY(dialog->edIPAddress->isEnabled());
        QCOMPARE(dialog->edIPAddress->text(), address);
        for (const QLineEdit *box : {dialog->edIP1, dialog->edIP2, dialog->edIP3, dialog->edIP4})
            QVERIFY(!box->isVisible());
        // The single box has to follow the radio buttons just as the four boxes do. The choice is
        // put back on the other computer before Ok.
        QTest::mouseClick(dialog->RadioButtonLocal, Qt::LeftButton);
        QVERIFY(!dialog->edIPAddress->isEnabled());
        QTest::mouseClick(dialog->RadioButtonIP, Qt::LeftButton);
        QVERIFY(dialog->edIPAddress->isEnabled());

        dialog->btnOk->click();
        QCOMPARE(dialog->result(), int(mrOk));
        QCOMPARE(Stored("Settings", "CliniNovaDatabaseIP"), address);
        QCOMPARE(Reloaded()->CliniNovaDatabaseIP, address);
    }

    // Edited, that box is written as typed, without the blanks around it.
    void addressEditedInItsOneBoxIsWritten()
    {
        Load(Replaced(Config, "192.168.1.20", "serveur-cabinet"));
        const auto dialog = MakeDialog();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        dialog->edIPAddress->selectAll();
        // Real key presses, because setText() emits no textEdited and resets the modified flag of
        // a QLineEdit, so it would not count as an edit by the user.
        QTest::keyClick(dialog->edIPAddress, Qt::Key_Delete);
        QTest::keyClicks(dialog->edIPAddress, QStringLiteral(" 192.168.1.20/3051 "));
        dialog->btnOk->click();
        QCOMPARE(dialog->result(), int(mrOk));
        QCOMPARE(Stored("Settings", "CliniNovaDatabaseIP"), QStringLiteral("192.168.1.20/3051"));
    }

    // A database on this computer: the address stays filled but greyed, Ok writes it back unchanged.
    void addressBoxesAreEnabledExactlyWhileTheOtherComputerIsChosen()
    {
        // The address differs from the one in Config, so the value found after Ok cannot come from
        // the usual settings.
        Load(Replaced(Replaced(Config, "CliniNovaDatabaseIsLocal=0", "CliniNovaDatabaseIsLocal=1"), "192.168.1.20",
                      "10.0.0.5"));
        const auto dialog = MakeDialog();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // Collects the four states in order, so one comparison covers all the boxes and a failure
        // shows up even when only one of them disagrees.
        const auto enabled = [&] {
            QList<bool> states;
            for (const QLineEdit *box : {dialog->edIP1, dialog->edIP2, dialog->edIP3, dialog->edIP4})
                states.append(box->isEnabled());
            return states;
        };
        QVERIFY(dialog->RadioButtonLocal->isChecked());
        QCOMPARE(enabled(), QList<bool>(4, false));
        QCOMPARE(dialog->edIP4->text(), QStringLiteral("5"));

        QTest::mouseClick(dialog->RadioButtonIP, Qt::LeftButton);
        QVERIFY(!dialog->RadioButtonLocal->isChecked());
        QCOMPARE(enabled(), QList<bool>(4, true));
        QTest::mouseClick(dialog->RadioButtonLocal, Qt::LeftButton);
        QCOMPARE(enabled(), QList<bool>(4, false));

        // Ok is pressed while the boxes are greyed, so the address must be saved whichever radio
        // button is chosen. Otherwise a switch to this computer and back would lose it.
        dialog->btnOk->click();
        QCOMPARE(dialog->result(), int(mrOk));
        QCOMPARE(Stored("Settings", "CliniNovaDatabaseIP"), QStringLiteral("10.0.0.5"));
        QCOMPARE(Stored("Settings", "CliniNovaDatabaseIsLocal"), QStringLiteral("1"));
    }

    void okReadsEachBoxAsItsSettingWants_data()
    {
        QTest::addColumn<QStringList>("controls");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        const QStringList ip{"edIP1", "edIP2", "edIP3", "edIP4"};
        QTest::newRow("empty port") << QStringList{"edPort"} << QStringList{""} << "MySQL_Database"
                                    << "Port"
                                    << "0";
        QTest::newRow("port 007") << QStringList{"edPort"} << QStringList{"007"} << "MySQL_Database"
                                  << "Port"
                                  << "7";
        // $CEA is 3306 in hexadecimal, yet 0 is stored: the port is read as a decimal number only,
        // and text that is not one counts as 0.
        QTest::newRow("port in hexadecimal") << QStringList{"edPort"} << QStringList{"$CEA"} << "MySQL_Database"
                                             << "Port"
                                             << "0";
        // Each box is converted separately, and an empty box or a word gives 0: 192, nothing,
        // serveur and 1 become 192.0.0.1.
        QTest::newRow("address: 192, nothing, a word, 1") << ip << QStringList{"192", "", "serveur", "1"} << "Settings"
                                                          << "CliniNovaDatabaseIP"
                                                          << "192.0.0.1";
        QTest::newRow("address: leading zeros, blanks, no range test")
            << ip << QStringList{"007", " 300 ", "0x1F", "1"} << "Settings"
            << "CliniNovaDatabaseIP"
            << "7.300.0.1";
        // Blanks may belong to a host or a login, so these are stored exactly as typed, unlike the
        // path further down, which is trimmed.
        QTest::newRow("host keeps its blanks") << QStringList{"edHost"} << QStringList{"  web.fr "} << "MySQL_Database"
                                               << "Host"
                                               << "  web.fr ";
        QTest::newRow("login keeps its blanks") << QStringList{"edLogin"} << QStringList{" veto"} << "MySQL_Database"
                                                << "Login"
                                                << " veto";
        QTest::newRow("path loses its blanks")
            << QStringList{"edPathFileName"} << QStringList{"  E:\\Base\\B.CN2  "} << "Settings"
            << "CliniNovaDatabasePathFileName"
            << "E:\\Base\\B.CN2";
        QTest::newRow("frequency typed 0: the lower limit")
            << QStringList{"edFrequenceSynchroInMinutes"} << QStringList{"0"} << "Settings"
            << "FrequenceSynchroInMinutes"
            << "1";
        // The box held 5 before it was erased. The expected 1 shows that an erased box counts as
        // the lower limit and does not fall back to the previous value.
        QTest::newRow("frequency erased: the lower limit")
            << QStringList{"edFrequenceSynchroInMinutes"} << QStringList{""} << "Settings"
            << "FrequenceSynchroInMinutes"
            << "1";
        QTest::newRow("frequency 250") << QStringList{"edFrequenceSynchroInMinutes"} << QStringList{"250"} << "Settings"
                                       << "FrequenceSynchroInMinutes"
                                       << "250";
    }
    void okReadsEachBoxAsItsSettingWants()
    {
        QFETCH(QStringList, controls);
        QFETCH(QStringList, texts);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        const auto dialog = MakeDialog();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        for (int i = 0; i < controls.size(); ++i) {
            // Typed, as a user does; a spin box refuses what it could never hold.
            QWidget *control = dialog->findChild<QWidget *>(controls[i]);
            // For a spin box the keys have to go to the line edit inside it, which is found as its
            // child.
            QLineEdit *edit = qobject_cast<QLineEdit *>(control) ? qobject_cast<QLineEdit *>(control)
                                                                 : control->findChild<QLineEdit *>();
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, texts[i]);
            // Checks that the box took each key before Ok is pressed. Without this, a refused key
            // could leave another text in the box and the stored value would prove nothing about
            // the row.
            QCOMPARE(edit->text(), texts[i]);
        }
        // click() does not move the focus to the button, so the frequency is read while its box
        // may still be in the middle of an edit.
        dialog->btnOk->click();
        QCOMPARE(dialog->result(), int(mrOk));
        QCOMPARE(Stored(section, key), stored);
    }

    void okWritesEverySettingAtOnceAndThePasswordProtected()
    {
        const QString newPassword = QStringLiteral("N0uveau#Mot de passe");
        const auto dialog = MakeDialog();
        dialog->edHost->setText(QStringLiteral("db.exemple.fr"));
        dialog->edPort->setText(QStringLiteral("3307"));
        dialog->edDatabaseName->setText(QStringLiteral("clinique"));
        dialog->edLogin->setText(QStringLiteral("accueil"));
        dialog->edPassword->setText(newPassword);
        dialog->RadioButtonLocal->setChecked(true);
        dialog->edPathFileName->setText(QStringLiteral("C:\\CliniNova\\BASE.CN2"));
        dialog->cbSynchroAutoStart->setChecked(true);
        dialog->edFrequenceSynchroInMinutes->setValue(12);
        dialog->edDay->setText(QStringLiteral("1")); // not read by Ok
        dialog->btnOk->click();
        QCOMPARE(dialog->result(), int(mrOk));

        const QByteArray written = ReadBytes(ConfigFile());
        // Searches the whole file and not just the Password key, for the old password as well as
        // for the start of the new one.
        QVERIFY(!written.contains("N0uveau") && !written.contains(Password.toUtf8()));
        QVERIFY(Stored("MySQL_Database", "Password").startsWith(QStringLiteral("{protected}")));
        // The dialog knows nothing of the table sections, so this shows that saving keeps what it
        // does not edit.
        QCOMPARE(Stored("Table_clients", "MySQL_1"), QStringLiteral("nom"));
        const auto context = Reloaded();
        QCOMPARE(context->Host, QStringLiteral("db.exemple.fr"));
        QCOMPARE(context->Port, 3307);
        QCOMPARE(context->DatabaseName, QStringLiteral("clinique"));
        QCOMPARE(context->Login, QStringLiteral("accueil"));
        // The protected text must turn back into what was typed, accents of case, blanks and signs
        // included, when a new context loads it with the key in FHome.
        QCOMPARE(context->Password, newPassword);
        QVERIFY(context->CliniNovaDatabaseIsLocal);
        QCOMPARE(context->CliniNovaDatabaseIP, QStringLiteral("192.168.1.20"));
        QCOMPARE(context->CliniNovaDatabasePathFileName, QStringLiteral("C:\\CliniNova\\BASE.CN2"));
        QVERIFY(context->SynchroAutoStart);
        QCOMPARE(context->FrequenceSynchroInMinutes, 12);
        // Ok leaves history.ini alone even though edDay was changed above. Only btnSaveDateSynchro
        // writes that file.
        QCOMPARE(ReadBytes(HistoryFile()), History);
    }

    void okThatCannotWriteTheSettingsSaysWhyAndStaysOpen()
    {
        // Even root cannot write a file where a folder stands.
        QVERIFY(QFile::remove(ConfigFile()));
        // The settings were already loaded by init, so the dialog opens normally and only the
        // write at Ok meets the folder.
        QVERIFY(QDir(AppFolder()).mkdir(QStringLiteral("config.ini")));
        TDialogAnswers::QueuePlatformBox(QMessageBox::Ok);
        const auto dialog = MakeDialog();
        bool openAfterOk = false;
        // Must be set before ShowModal, which blocks until the dialog closes. The results are kept
        // in variables and checked afterwards, because a failed check in here would leave just the
        // lambda, with the dialog still open.
        WhenModalShown([&](QWidget *) {
            dialog->edHost->setText(QStringLiteral("db.exemple.fr"));
            QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
            openAfterOk = dialog->isVisible();
            // After the failed Ok the dialog is still open, so it takes this click for ShowModal
            // to return, and to return mrCancel.
            QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
        });
        QCOMPARE(dialog->ShowModal(), int(mrCancel));
        QVERIFY(openAfterOk);
        QCOMPARE(TDialogAnswers::Shown().size(), 1);
        const TShownMessage shown = TDialogAnswers::Shown().first();
        QVERIFY(shown.Platform);
        QCOMPARE(shown.Icon, QMessageBox::Critical);
        QVERIFY(shown.Text.startsWith(QStringLiteral("Les paramètres n'ont pas pu être enregistrés.")));
        QVERIFY(shown.Text.contains(ConfigFile())); // the reason names the file
        QVERIFY(!shown.Text.contains(Password));
        // A failed save does not undo the copy: memory holds the new host while the disk does not,
        // and Annuler does not put the old one back.
        QCOMPARE(FContext->Host, QStringLiteral("db.exemple.fr")); // already copied, as Ok does first
        QVERIFY(QFileInfo(ConfigFile()).isDir());
    }

    // The settings shown are defaults, not the file's: Ok must not put them over the user's settings.
    void settingsThatCouldNotBeReadAreNotSavedOnOk_data()
    {
        QTest::addColumn<QByteArray>("config"); // empty: a folder stands where config.ini should be
        // The length has to be given because the bytes contain zeros, and a plain string would end
        // at the first one. 12 characters of two bytes make 24.
        QTest::newRow("undecodable") << QByteArray("[\0S\0e\0t\0t\0i\0n\0g\0s\0]\0\r\0\n\0", 24);
        QTest::newRow("a folder") << QByteArray();
    }
    void settingsThatCouldNotBeReadAreNotSavedOnOk()
    {
        QFETCH(QByteArray, config);
        QVERIFY(QFile::remove(ConfigFile()));
        if (config.isEmpty())
            QVERIFY(QDir(AppFolder()).mkdir(QStringLiteral("config.ini")));
        else
            WriteBytes(ConfigFile(), config);
        // The Load helper is of no use here: it would write a config.ini over the prepared one and
        // let the exception out. FHistory stays as init loaded it.
        FContext = std::make_unique<TContext>(AppFolder());
        // The context is kept after the failed read. It then holds defaults, and the dialog must
        // learn from it that the file was not read.
        QVERIFY_THROWS_EXCEPTION(EInOutError, FContext->Load());

        TDialogAnswers::QueuePlatformBox(QMessageBox::Ok);
        const auto dialog = MakeDialog();
        bool noticeShown = false;
        bool openAfterOk = false;
        WhenModalShown([&](QWidget *) {
            // Read while the dialog is open, since a child of a closed window no longer counts as
            // visible.
            noticeShown = dialog->lbCannotSave->isVisible();
            dialog->edHost->setText(QStringLiteral("db.exemple.fr"));
            QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
            openAfterOk = dialog->isVisible();
            QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
        });
        QCOMPARE(dialog->ShowModal(), int(mrCancel));
        QVERIFY(noticeShown);
        QCOMPARE(dialog->lbCannotSave->text(),
                 QStringLiteral("config.ini n'a pas pu être lu au démarrage : ces paramètres ne peuvent pas être "
                                "enregistrés."));
        QVERIFY(openAfterOk);
        QCOMPARE(TDialogAnswers::Shown().size(), 1);
        QVERIFY(ShownText().startsWith(QStringLiteral("Les paramètres n'ont pas pu être enregistrés.\n\n") +
                                       ConfigFile() + QStringLiteral(" n'a pas pu être lu au démarrage")));
        // What could not be read must still be there as it was, byte for byte, so that the user's
        // settings can still be recovered from it.
        if (config.isEmpty())
            QVERIFY(QFileInfo(ConfigFile()).isDir());
        else
            QCOMPARE(ReadBytes(ConfigFile()), config);
    }

    void noticeIsHiddenWhenTheSettingsWereRead()
    {
        const auto dialog = MakeDialog();
        // isHidden() and not isVisible(): this dialog is not shown, so isVisible() would be false
        // whether or not the notice had been hidden on purpose.
        QVERIFY(dialog->lbCannotSave->isHidden());
    }

    void badDateOrTimeShowsTheNoticeAndLeavesTheFile_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("text");
        QTest::newRow("31 February") << "edMonth"
                                     << "2"; // the day is 31 below
        QTest::newRow("hour 24") << "edHour"
                                 << "24";
        QTest::newRow("a word") << "edMin"
                                << "dix";
        // $A would be second 10 in hexadecimal, a valid time, so the row fails only if the boxes
        // accept something other than decimal digits.
        QTest::newRow("hexadecimal") << "edSec"
                                     << "$A";
        QTest::newRow("empty") << "edYear"
                               << "";
        QTest::newRow("year 0") << "edYear"
                                << "0";
    }
    void badDateOrTimeShowsTheNoticeAndLeavesTheFile()
    {
        QFETCH(QString, control);
        QFETCH(QString, text);
        const auto dialog = MakeDialog();
        dialog->show();
        // The loaded month is March, which has 31 days, so this day is valid on its own. In each
        // row the fault therefore comes from the box set next; with month 2 it makes 31 February.
        dialog->edDay->setText(QStringLiteral("31"));
        dialog->findChild<QLineEdit *>(control)->setText(text);
        const TDateTime before = FHistory->LastDateTimeSynchroFrom;
        TDialogAnswers::QueueEditMessage(btOk);
        dialog->btnSaveDateSynchro->click();
        QCOMPARE(TDialogAnswers::Shown().size(), 1);
        // The wording is the same for all rows: the message does not say which box is wrong.
        QCOMPARE(ShownText(), QStringLiteral("\r\n\r\nDate/heure mal saisie"));
        QCOMPARE(TDialogAnswers::Shown().first().Captions, QStringList{"Ok"});
        QCOMPARE(ReadBytes(HistoryFile()), History);
        // Memory must stay in step with the file: a refused date may not act on the next
        // synchronisation either.
        QVERIFY(FHistory->LastDateTimeSynchroFrom == before);
        QVERIFY(dialog->isVisible());
    }

    // A history.ini that cannot be written (a folder in its place, a full disk): the message says why, the
    // file keeps every byte it had, and the time acts in memory until the program ends.
    void historyThatCannotBeWrittenSaysWhyAndKeepsTheTime_data()
    {
        QTest::addColumn<bool>("fullDisk"); // else a folder stands where the file should be
        QTest::newRow("a folder in its place") << false;
        QTest::newRow("a full disk") << true;
    }
    void historyThatCannotBeWrittenSaysWhyAndKeepsTheTime()
    {
        QFETCH(bool, fullDisk);
        if (!fullDisk) {
            QVERIFY(QFile::remove(HistoryFile()));
            QVERIFY(QDir(AppFolder()).mkdir(QStringLiteral("history.ini")));
        }
        const auto dialog = MakeDialog();
        dialog->show();
        // Only the year changes, so the time to be stored is 05/03/2023 07:08:09, the value
        // compared at the end.
        dialog->edYear->setText(QStringLiteral("2023"));
        TDialogAnswers::QueuePlatformBox(QMessageBox::Ok);
        {
            // Optional because only one of the two rows needs it. The block ends its life right
            // after the click, before the file is read back.
            std::optional<TDiskFullSeam> disk;
            if (fullDisk)
                disk.emplace(10);
            dialog->btnSaveDateSynchro->click();
        }
        QCOMPARE(TDialogAnswers::Shown().size(), 1);
        QVERIFY(TDialogAnswers::Shown().first().Platform);
        // For the folder row the reason stays empty, so the comparison stops after the colon and
        // the system's own wording is not checked.
        const QString reason = fullDisk ? QStringLiteral("No space left on device") : QString();
        QVERIFY2(ShownText().startsWith(QStringLiteral("La date n'a pas pu être enregistrée dans history.ini : elle ne "
                                                       "vaut que jusqu'à la fermeture de Tidewell.\n\nImpossible "
                                                       "d'écrire le fichier ") +
                                        HistoryFile() + QStringLiteral(" : ") + reason),
                 qPrintable(ShownText()));
        if (fullDisk)
            QCOMPARE(ReadBytes(HistoryFile()), History);
        else
            QVERIFY(QFileInfo(HistoryFile()).isDir());
        // Unlike a bad date, a failed write keeps the new time in memory, as the message tells the
        // user.
        QVERIFY(FHistory->LastDateTimeSynchroFrom == TDateTime::Encode(2023, 3, 5, 7, 8, 9));
        QVERIFY(dialog->isVisible());
    }

    // A disk that fills while Ok writes: the message says why, the dialog stays open, and config.ini keeps
    // every byte it had.
    void okOnAFullDiskSaysWhyAndKeepsTheFile()
    {
        const QByteArray before = ReadBytes(ConfigFile());
        TDialogAnswers::QueuePlatformBox(QMessageBox::Ok);
        const auto dialog = MakeDialog();
        bool openAfterOk = false;
        WhenModalShown([&](QWidget *) {
            dialog->edHost->setText(QStringLiteral("db.exemple.fr"));
            {
                // Lives only for the click on Ok, so the disk has room again for the rest of the
                // test.
                const TDiskFullSeam disk(100);
                QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
            }
            openAfterOk = dialog->isVisible();
            QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
        });
        QCOMPARE(dialog->ShowModal(), int(mrCancel));
        QVERIFY(openAfterOk);
        QCOMPARE(TDialogAnswers::Shown().size(), 1);
        QCOMPARE(ShownText(), QStringLiteral("Les paramètres n'ont pas pu être enregistrés.\n\nImpossible d'écrire le "
                                             "fichier ") +
                                  ConfigFile() + QStringLiteral(" : No space left on device"));
        // The write failed partway, so unchanged bytes mean that the old file was not emptied or
        // overwritten before the new one was complete.
        QCOMPARE(ReadBytes(ConfigFile()), before);
    }

    // The stored time counts from then on, whether the dialog is confirmed or not.
    void storedDateSurvivesAnnulerWhichLeavesTheSettings()
    {
        const QByteArray config = ReadBytes(ConfigFile());
        const auto dialog = MakeDialog();
        // Starts at a value that no count can have, so the comparison with 0 below fails if the
        // actions were not run.
        int shownAfterStore = -1;
        WhenModalShown([&](QWidget *) {
            // Edited so that there is something for Annuler to drop: the time must be kept and
            // this host must not.
            dialog->edHost->setText(QStringLiteral("ailleurs.fr"));
            // Blanks around a number are accepted in the date boxes, here and in the seconds.
            dialog->edDay->setText(QStringLiteral(" 5 "));
            dialog->edMonth->setText(QStringLiteral("11"));
            dialog->edYear->setText(QStringLiteral("2023"));
            dialog->edHour->setText(QStringLiteral("23"));
            dialog->edMin->setText(QStringLiteral("0"));
            dialog->edSec->setText(QStringLiteral("59 "));
            QTest::mouseClick(dialog->btnSaveDateSynchro, Qt::LeftButton);
            shownAfterStore = int(TDialogAnswers::Shown().size());
            QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
        });
        QCOMPARE(dialog->ShowModal(), int(mrCancel));
        QCOMPARE(shownAfterStore, 0); // no message on success
        const TDateTime stored = TDateTime::Encode(2023, 11, 5, 23, 0, 59);
        QVERIFY(FHistory->LastDateTimeSynchroFrom == stored);
        // A second history read from the file shows that the time was written and not just set in
        // FHistory.
        THistory reloaded(AppFolder());
        reloaded.Load();
        QVERIFY(reloaded.LastDateTimeSynchroFrom == stored);
        QCOMPARE(ReadBytes(ConfigFile()), config);
        QCOMPARE(FContext->Host, QStringLiteral("web.cabinet.fr"));
    }

    void closingWithoutOkCopiesAndWritesNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << "escape";
        QTest::newRow("Annuler") << "annuler";
        QTest::newRow("close box") << "close";
    }
    void closingWithoutOkCopiesAndWritesNothing()
    {
        QFETCH(QString, how);
        const QByteArray config = ReadBytes(ConfigFile());
        const auto dialog = MakeDialog();
        QString focused;
        WhenModalShown([&](QWidget *shown) {
            // Taken before the first key, so it tells where the dialog itself puts the focus on
            // opening.
            focused = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
            // One letter is enough to show the selection: it replaces the whole host if the text
            // was selected, and would be added to it otherwise.
            QTest::keyClicks(KeyTarget(shown), QStringLiteral("x"));
            dialog->edFrequenceSynchroInMinutes->setValue(30);
            if (how == QLatin1String("escape"))
                QTest::keyClick(KeyTarget(shown), Qt::Key_Escape);
            else if (how == QLatin1String("annuler"))
                QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
            else
                shown->close();
        });
        // The three ways out have to give the same result, because the caller only learns of
        // mrCancel and not how the dialog was closed.
        QCOMPARE(dialog->ShowModal(), int(mrCancel));
        QCOMPARE(focused, QStringLiteral("edHost"));
        QCOMPARE(dialog->edHost->text(), QStringLiteral("x")); // typed over the host, selected on opening
        QCOMPARE(FContext->Host, QStringLiteral("web.cabinet.fr"));
        QCOMPARE(FContext->FrequenceSynchroInMinutes, 5);
        QCOMPARE(ReadBytes(ConfigFile()), config);
        QCOMPARE(ReadBytes(HistoryFile()), History);
    }

    void enterConfirmsAsOkDoes()
    {
        const auto dialog = MakeDialog();
        WhenModalShown([&](QWidget *shown) {
            // No box is chosen first: the keys reach edHost because it has the focus, and they
            // replace the old host because it is selected.
            QTest::keyClicks(KeyTarget(shown), QStringLiteral("db.exemple.fr"));
            // Return presses the default button, which is btnOk, from inside a line edit.
            QTest::keyClick(KeyTarget(shown), Qt::Key_Return);
        });
        QCOMPARE(dialog->ShowModal(), int(mrOk));
        QCOMPARE(Reloaded()->Host, QStringLiteral("db.exemple.fr"));
    }

    void passwordShowsOnlyHashesAndNeverLeavesItsBox()
    {
        QStringList messages;
        // Qt takes a plain function pointer as message handler, so the lambda below cannot capture
        // the list and reaches it through this static pointer.
        static QStringList *captured = nullptr;
        captured = &messages;
        // Installed before the dialog is made, so that messages written while the boxes are filled
        // are recorded too.
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) { captured->append(message); });
        // Puts the old handler back even when a check leaves the test early. Otherwise later
        // messages would be added to a list that no longer exists.
        const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
        const auto dialog = MakeDialog();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // One hash for each character: 9 for the loaded password, and 11 once Zz has been typed.
        QCOMPARE(dialog->edPassword->displayText(), QString(Password.size(), QLatin1Char('#')));
        QTest::keyClicks(dialog->edPassword, QStringLiteral("Zz"));
        QCOMPARE(dialog->edPassword->displayText(), QString(Password.size() + 2, QLatin1Char('#')));

        // Neither copy nor cut lets the text out, whether asked for by keys or otherwise; cut merely
        // deletes the selection.
        const QString typed = dialog->edPassword->text();
        // A known text goes to the clipboard first, so that finding it again at the end proves
        // that none of the four attempts replaced it.
        QGuiApplication::clipboard()->setText(QStringLiteral("avant"));
        dialog->edPassword->selectAll();
        QTest::keySequence(dialog->edPassword, QKeySequence::Copy);
        // The key sequence and the copy() slot are separate ways in, and blocking one does not
        // block the other, so both are tried. The same goes for cut below.
        dialog->edPassword->copy();
        QCOMPARE(dialog->edPassword->text(), typed);
        QTest::keySequence(dialog->edPassword, QKeySequence::Cut);
        // The cut before this emptied the box, so the text is put back; otherwise the second cut
        // would have nothing selected and would pass for the wrong reason.
        dialog->edPassword->setText(typed);
        dialog->edPassword->selectAll();
        dialog->edPassword->cut();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("avant"));
        // Dragging the selected text elsewhere would be one more way of copying it out of the box.
        QVERIFY(!dialog->edPassword->dragEnabled());
        // Filled again after the last cut, because Ok below saves what the box holds.
        dialog->edPassword->setText(typed);

        QList<QWidget *> widgets = dialog->findChildren<QWidget *>();
        // findChildren() returns the descendants only, so the dialog is added by hand.
        widgets.append(dialog.get());
        for (const QWidget *widget : std::as_const(widgets)) {
            for (const QString &text : {widget->toolTip(), widget->statusTip(), widget->whatsThis(),
                                        widget->accessibleName(), widget->accessibleDescription()})
                QVERIFY2(!text.contains(Password), qPrintable(widget->objectName()));
        }
        // Screen readers get their text through this interface and not from the screen, so the
        // hashes alone do not show what they are given.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(dialog->edPassword);
        QVERIFY(accessible);
        for (const QAccessible::Text kind :
             {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help})
            QVERIFY(!accessible->text(kind).contains(Password));
        // Not every accessible object offers a text interface. When there is one, the full length
        // is asked for, so no part of the text is left out.
        if (QAccessibleTextInterface *text = accessible->textInterface())
            QVERIFY(!text->text(0, int(typed.size())).contains(Password));

        dialog->btnOk->click();
        QCOMPARE(Reloaded()->Password, typed);
        // Checked after Ok and the reload, so messages written while saving and loading are
        // covered too.
        for (const QString &message : std::as_const(messages))
            QVERIFY2(!message.contains(Password), qPrintable(message));
    }

    // The main window opens the real dialog, frees it, and keeps the start/stop caption it had.
    void configButtonOpensTheDialogAndLeavesTheCaption()
    {
        TFMain window(*FContext, *FHistory, AppFolder());
        const QString caption = window.btnStartStopSynchro->text();
        QCOMPARE(caption, QStringLiteral("Synchroniser#toutes les 5 minutes"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bool ownedByTheWindow = false;
        WhenModalShown([&](QWidget *shown) {
            auto *dialog = qobject_cast<TFParametresDatabase *>(shown);
            QVERIFY(dialog);
            // Noted while the dialog exists, as the pointer is of no use after the click on
            // btnConfig has returned.
            ownedByTheWindow = dialog->parentWidget() == &window;
            QCOMPARE(dialog->edHost->text(), QStringLiteral("web.cabinet.fr")); // filled before showing
            dialog->edFrequenceSynchroInMinutes->setValue(12);
            QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
        });
        // This click returns only after the dialog has closed, so the actions above have to be
        // registered first.
        QTest::mouseClick(window.btnConfig, Qt::LeftButton);
        QVERIFY(ownedByTheWindow);
        // The dialog was a child of the window, so it would still be found here if it had only
        // been hidden and not freed.
        QVERIFY(window.findChildren<TFParametresDatabase *>().isEmpty());
        QCOMPARE(FContext->FrequenceSynchroInMinutes, 12);
        QCOMPARE(Reloaded()->FrequenceSynchroInMinutes, 12);
        // The caption still says 5 minutes although the frequency is now 12: confirming the dialog
        // does not refresh it.
        QCOMPARE(window.btnStartStopSynchro->text(), caption);
    }
};

// Creates the application object and runs the private slots in the order they are declared. The
// include after it brings in the code that moc generates for a Q_OBJECT class declared in a source
// file.
QTEST_MAIN(TstParametresDatabase)
#include "tst_form_parametres_database.moc"
