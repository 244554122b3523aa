/*
 * Tests the message dialog and the functions that show either it or the platform's message box.
 * Some tests fill in a TFEditMessage and call PrepareMessage() without showing it, then read its
 * label, captions and panel places. Others open a real modal dialog: they give WhenModalShown() a
 * callback first, because the call that shows the dialog returns only once it is closed. The
 * mapping tests queue an answer in TDialogAnswers before the call, then check the returned result
 * and the message recorded in Shown(). That queue is static, so init() clears it before each row.
 */
#include "u_modal_driver.h"
#include "ui/u_common_dialog_answers.h"
#include "ui/u_common_dialogs.h"
#include "ui/u_form_edit_message.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

const QString CRLF = QStringLiteral("\r\n");
// Each # stands for a line break, so this message has three lines. It serves both as a row of the
// label table and as the text of the dialog really shown.
const QString Confirmation = QStringLiteral("Confirmez-vous le souhait#de vider totalement#les tables MySQL ?");

} // namespace

class TstEditMessage : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every data row, not once per test function. The checks that Shown()
    // holds exactly one message depend on it.
    void init() { TDialogAnswers::Clear(); }
    // A dialog left open by one row would take the keys and clicks of the next, so the row that
    // leaves it open is the one that fails.
    void cleanup() { QVERIFY(!QApplication::activeModalWidget()); }

    // The rule behind the rows: up to two leading # are dropped, the rest is split at each #, and
    // empty lines are put above so that short texts sit lower. One or two lines get two empty
    // lines, three get one, four get none. "###un" loses two #, leaving "#un": an empty line and
    // "un", so two lines, hence two breaks above plus the one inside, three in all before "un".
    void labelTextFollowsTheLineRules_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("label");
        QTest::newRow("one line: two empty lines above")
            << QStringLiteral("Date/heure mal saisie") << CRLF + CRLF + QStringLiteral("Date/heure mal saisie");
        QTest::newRow("empty") << QString() << CRLF + CRLF;
        QTest::newRow("one leading # removed") << QStringLiteral("#un") << CRLF + CRLF + QStringLiteral("un");
        QTest::newRow("two leading # removed") << QStringLiteral("##un") << CRLF + CRLF + QStringLiteral("un");
        QTest::newRow("third leading # is a line break")
            << QStringLiteral("###un") << CRLF + CRLF + CRLF + QStringLiteral("un");
        QTest::newRow("third leading # counts towards three lines")
            << QStringLiteral("###un#deux") << CRLF + CRLF + QStringLiteral("un") + CRLF + QStringLiteral("deux");
        QTest::newRow("two lines") << QStringLiteral("un#deux")
                                   << CRLF + CRLF + QStringLiteral("un") + CRLF + QStringLiteral("deux");
        QTest::newRow("three lines: one empty line above")
            << Confirmation
            << CRLF + QStringLiteral("Confirmez-vous le souhait") + CRLF + QStringLiteral("de vider totalement") +
                   CRLF + QStringLiteral("les tables MySQL ?");
        QTest::newRow("four lines: none above")
            << QStringLiteral("a#b#c#d") << QStringLiteral("a") + CRLF + "b" + CRLF + "c" + CRLF + "d";
        // The # are not leading here, so both count: "a", an empty line and "b" make three lines,
        // and one empty line goes above.
        QTest::newRow("# inside the text only")
            << QStringLiteral("a##b") << CRLF + QStringLiteral("a") + CRLF + CRLF + QStringLiteral("b");
    }
    void labelTextFollowsTheLineRules()
    {
        QFETCH(QString, message);
        QFETCH(QString, label);
        TFEditMessage dialog;
        dialog.Message = message;
        // Preparing is enough to set the label, so the dialog is never shown and no modal driver
        // is needed.
        dialog.PrepareMessage();
        QCOMPARE(dialog.lbMessage->text(), label);
    }

    // With a count of 2, btnOk carries the first button and btnCancel the second. With another
    // count only btnCancel is shown and it carries the first button, while the second code is
    // ignored: the rows pass btNon there and expect no "Non".
    void buttonBarLayouts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<bool>("okShown");
        QTest::addColumn<QString>("okCaption");
        QTest::addColumn<QString>("cancelCaption");
        QTest::addColumn<bool>("okIsDefault");
        QTest::newRow("two buttons") << 2 << int(btOui) << int(btNon) << true << "Oui"
                                     << "Non" << true;
        QTest::newRow("one button") << 1 << int(btOk) << int(btNon) << false << "Ok"
                                    << "Ok" << false;
        // The hidden btnOk keeps the caption "Ok" although the first button is btIgnorer; only
        // btnCancel takes the new caption.
        QTest::newRow("any count but 2 is one button") << 3 << int(btIgnorer) << int(btNon) << false << "Ok"
                                                       << "Ignorer" << false;
        // The code 9 matches no caption. The button is still shown and still the default, with an
        // empty text.
        QTest::newRow("code out of range: empty caption") << 2 << 9 << int(btAnnuler) << true << ""
                                                          << "Annuler" << true;
    }
    void buttonBarLayouts()
    {
        QFETCH(int, count);
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(bool, okShown);
        QFETCH(QString, okCaption);
        QFETCH(QString, cancelCaption);
        QFETCH(bool, okIsDefault);
        TFEditMessage dialog;
        dialog.ButtonCount = count;
        dialog.FirstButton = TMessageButton(first);
        dialog.SecondButton = TMessageButton(second);
        dialog.PrepareMessage();
        // isHidden() tells whether the button itself was hidden. isVisible() would be false for
        // both buttons here, since their dialog is not shown.
        QCOMPARE(!dialog.btnOk->isHidden(), okShown);
        QVERIFY(!dialog.panOk->isHidden()); // an empty slot when its button is hidden
        QCOMPARE(dialog.btnOk->text(), okCaption);
        QCOMPARE(dialog.btnCancel->text(), cancelCaption);
        QCOMPARE(dialog.btnOk->isDefault(), okIsDefault);
        QCOMPARE(dialog.btnCancel->isDefault(), !okIsDefault);
        // From the right: margin, then the right-hand slot, then the left-hand one.
        QCOMPARE(dialog.panCancel->geometry().right() + 1, dialog.Panel7->x());
        // QRect::right() is x + width - 1, so one is added to get the first pixel after a panel.
        // Equal values mean that the panels touch, with neither gap nor overlap.
        QCOMPARE(dialog.panOk->geometry().right() + 1, dialog.panCancel->x());
        QCOMPARE(dialog.Panel7->geometry().right() + 1, dialog.Panel4->width());
    }

    // With two buttons, Escape and the window's close button both answer like the right-hand
    // button. With one button, every action gives the code of that button.
    void theRealDialogAnswersKeysClicksAndClose_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("expected");
        const std::pair<const char *, int> twoButtons[] = {
            {"enter", btOui}, {"escape", btNon}, {"close", btNon}, {"click left", btOui}, {"click right", btNon}};
        for (const auto &[action, expected] : twoButtons)
            QTest::addRow("two buttons, %s", action) << 2 << QString::fromLatin1(action) << expected;
        // There is no "click left" row here, as btnOk is hidden when there is one button.
        for (const char *action : {"enter", "escape", "close", "click right"})
            QTest::addRow("one button, %s", action) << 1 << QString::fromLatin1(action) << int(btRecommencer);
    }
    void theRealDialogAnswersKeysClicksAndClose()
    {
        QFETCH(int, count);
        QFETCH(QString, action);
        QFETCH(int, expected);
        // For one button the code differs from both btOui and btNon. ShowEditMessage() still
        // receives btNon as second button below, so returning the wrong one of the two would show.
        const TMessageButton first = count == 2 ? btOui : btRecommencer;
        // Set inside the callback and checked after the call. Without it, a dialog answered
        // without the callback running could pass on its result alone.
        bool acted = false;
        // This must come before ShowEditMessage(), which blocks until the dialog is closed. A
        // failing QVERIFY inside the callback leaves only the callback, not the test function.
        WhenModalShown([&](QWidget *widget) {
            auto *dialog = qobject_cast<TFEditMessage *>(widget);
            QVERIFY(dialog);
            acted = true;
            if (action == QLatin1String("enter"))
                QTest::keyClick(KeyTarget(dialog), Qt::Key_Return);
            else if (action == QLatin1String("escape"))
                QTest::keyClick(KeyTarget(dialog), Qt::Key_Escape);
            else if (action == QLatin1String("close"))
                dialog->close();
            else if (action == QLatin1String("click left"))
                QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
            else
                QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
        });
        // The callback above runs during this call; the value compared is the code of the button
        // that closed the dialog.
        QCOMPARE(int(ShowEditMessage(Confirmation, count, first, btNon)), expected);
        QVERIFY(acted);
    }

    void noticeShowsOneOkButtonAtTheRightEnd()
    {
        // These copies are filled while the dialog is open and compared afterwards, when the call
        // has returned and the dialog can no longer be read.
        QString label;
        bool okHidden = false;
        bool cancelShown = false;
        QString caption;
        WhenModalShown([&](QWidget *widget) {
            auto *dialog = qobject_cast<TFEditMessage *>(widget);
            QVERIFY(dialog);
            label = dialog->lbMessage->text();
            okHidden = !dialog->btnOk->isVisible();
            // The panel of the hidden left button stays visible, which keeps the single button in
            // the right-hand slot.
            cancelShown = dialog->btnCancel->isVisible() && dialog->panOk->isVisible();
            caption = dialog->btnCancel->text();
            // The Return key sent next goes to the focused widget, so the notice closes without
            // the mouse only if its one button has the focus.
            QCOMPARE(QApplication::focusWidget(), dialog->btnCancel);
            QTest::keyClick(KeyTarget(dialog), Qt::Key_Return);
        });
        ShowMessagePerso(QStringLiteral("Date/heure mal saisie"));
        QCOMPARE(label, CRLF + CRLF + QStringLiteral("Date/heure mal saisie"));
        QVERIFY(okHidden);
        QVERIFY(cancelShown);
        QCOMPARE(caption, QStringLiteral("Ok"));
    }

    // The set's size decides the dialog, counting only OK, Yes, No, Cancel, Retry and Ignore. One
    // or two counted buttons use the program's own dialog; none or three use the platform box. The
    // expected value is a modal result in both cases, whichever kind of code the answer was.
    void messageDlgPersoChoosesTheDialogAndMapsTheResult_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<bool>("platform");
        QTest::addColumn<QStringList>("captions"); // own dialog: the visible buttons, left to right
        QTest::addColumn<int>("answer");           // own dialog: a button code; platform box: a standard button
        QTest::addColumn<int>("expected");
        QTest::newRow("OK") << int(mbOK) << false << QStringList{"Ok"} << int(btOk) << int(mrOk);
        QTest::newRow("Yes") << int(mbYes) << false << QStringList{"Oui"} << int(btOui) << int(mrYes);
        QTest::newRow("No") << int(mbNo) << false << QStringList{"Non"} << int(btNon) << int(mrNo);
        QTest::newRow("Cancel") << int(mbCancel) << false << QStringList{"Annuler"} << int(btAnnuler) << int(mrCancel);
        QTest::newRow("Retry") << int(mbRetry) << false << QStringList{"Recommencer"} << int(btRecommencer)
                               << int(mrRetry);
        QTest::newRow("Ignore") << int(mbIgnore) << false << QStringList{"Ignorer"} << int(btIgnorer) << int(mrIgnore);
        QTest::newRow("Yes, No") << int(mbYes | mbNo) << false << QStringList{"Oui", "Non"} << int(btNon) << int(mrNo);
        QTest::newRow("OK, Cancel") << int(mbOK | mbCancel) << false << QStringList{"Ok", "Annuler"} << int(btOk)
                                    << int(mrOk);
        QTest::newRow("Retry, Cancel") << int(mbRetry | mbCancel) << false << QStringList{"Recommencer", "Annuler"}
                                       << int(btAnnuler) << int(mrCancel);
        QTest::newRow("Retry, Ignore") << int(mbRetry | mbIgnore) << false << QStringList{"Recommencer", "Ignorer"}
                                       << int(btRecommencer) << int(mrRetry);
        // Sets no caller passes: a field that no rule sets keeps btOk.
        QTest::newRow("Yes with an uncounted Help")
            << int(mbYes | mbHelp) << false << QStringList{"Ok"} << int(btOk) << int(mrOk);
        // Yes and OK are both counted, so two buttons appear, but they compete for the first
        // place. OK takes it and the second keeps its starting value btOk, hence "Ok" twice.
        QTest::newRow("Yes and OK: the last of the group wins, no second")
            << int(mbYes | mbOK) << false << QStringList{"Ok", "Ok"} << int(btOk) << int(mrOk);
        QTest::newRow("three counted buttons")
            << int(mbOK | mbCancel | mbRetry) << true << QStringList() << int(QMessageBox::Retry) << int(mrRetry);
        // Abort, YesToAll and NoToAll are not counted, so the count is 0 and the platform box is
        // used.
        QTest::newRow("none counted") << int(mbAbort | mbYesToAll | mbNoToAll) << true << QStringList()
                                      << int(QMessageBox::NoToAll) << int(mrNoToAll);
        // QMessageBox has no "All" button; mbAll is offered as SaveAll, and that button comes back
        // as mrAll.
        QTest::newRow("All") << int(mbAll | mbAbort) << true << QStringList() << int(QMessageBox::SaveAll)
                             << int(mrAll);
        QTest::newRow("empty set") << 0 << true << QStringList() << int(QMessageBox::Ok) << int(mrOk);
    }
    void messageDlgPersoChoosesTheDialogAndMapsTheResult()
    {
        QFETCH(int, buttons);
        QFETCH(bool, platform);
        QFETCH(QStringList, captions);
        QFETCH(int, answer);
        QFETCH(int, expected);
        // The answer is queued for the kind of dialog the row expects, and the recorded Platform
        // flag then confirms which kind was used.
        if (platform)
            TDialogAnswers::QueuePlatformBox(QMessageBox::StandardButton(answer));
        else
            TDialogAnswers::QueueEditMessage(TMessageButton(answer));
        const quint16 result =
            MessageDlgPerso(QStringLiteral("Texte"), TMsgDlgType::mtWarning, TMsgDlgButtons::fromInt(buttons), 0);
        QCOMPARE(int(result), expected);
        QCOMPARE(TDialogAnswers::Shown().size(), 1);
        const TShownMessage shown = TDialogAnswers::Shown().first();
        QCOMPARE(shown.Platform, platform);
        if (platform) {
            QCOMPARE(shown.Text, QStringLiteral("Texte"));
            QCOMPARE(shown.Icon, QMessageBox::Warning);
            QCOMPARE(shown.Title, QStringLiteral("Avertissement"));
        } else {
            QCOMPARE(shown.Captions, captions);
            // The leftmost visible button is the default one, also when there is only one.
            QCOMPARE(shown.DefaultCaption, captions.first());
        }
    }

    void platformBoxOffersTheButtonsOfTheSet()
    {
        // Calls MessageDlg() directly, so the set goes to the platform box without the choice that
        // MessageDlgPerso() makes.
        TDialogAnswers::QueuePlatformBox(QMessageBox::Cancel);
        const auto result = MessageDlg(QStringLiteral("Erreur grave"), TMsgDlgType::mtError,
                                       mbOK | mbCancel | mbRetry | mbAll | mbHelp, 0);
        QCOMPARE(int(result), int(mrCancel));
        const TShownMessage shown = TDialogAnswers::Shown().first();
        QCOMPARE(shown.Icon, QMessageBox::Critical);
        QCOMPARE(shown.Title, QStringLiteral("Erreur"));
        QCOMPARE(shown.Buttons,
                 QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Retry | QMessageBox::SaveAll | QMessageBox::Help);
    }

    // An empty press stands for the Escape key, which must give the same result as the Annuler
    // button.
    void theRealPlatformBoxReturnsTheModalResultOfTheButtonPressed_data()
    {
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("expected");
        QTest::newRow("Réessayer") << QStringLiteral("Réessayer") << int(mrRetry);
        QTest::newRow("Annuler") << QStringLiteral("Annuler") << int(mrCancel);
        QTest::newRow("escape") << QString() << int(mrCancel);
    }
    void theRealPlatformBoxReturnsTheModalResultOfTheButtonPressed()
    {
        QFETCH(QString, press);
        QFETCH(int, expected);
        QStringList captions;
        WhenModalShown([&](QWidget *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            QVERIFY(box);
            // The captions are copied before anything is pressed, because the box closes on the
            // first answer.
            for (const QAbstractButton *button : box->buttons())
                captions.append(button->text());
            if (press.isEmpty()) {
                QTest::keyClick(KeyTarget(box), Qt::Key_Escape);
                return;
            }
            for (QAbstractButton *button : box->buttons())
                if (button->text() == press)
                    button->click();
        });
        QCOMPARE(
            int(MessageDlgPerso(QStringLiteral("Texte"), TMsgDlgType::mtConfirmation, mbOK | mbCancel | mbRetry, 0)),
            expected);
        // Sorted so that the check does not depend on the order in which the box lists its
        // buttons.
        captions.sort();
        QCOMPARE(captions, (QStringList{"Annuler", "OK", "Réessayer"}));
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc file is included after it
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TstEditMessage)
#include "tst_form_edit_message.moc"
