/*
 * Routes a message either to the program's own dialog or to a QMessageBox and brings both back to
 * one set of modal results. MessageDlgPerso decides by counting buttons: one or two go to
 * TFEditMessage through button codes, other counts to MessageDlg. There a single table drives both
 * the buttons added and the translation of the one clicked. Pre-queued answers are consulted in
 * MessageDlg just before the modal loop.
 */
#include "ui/u_common_dialogs.h"

#include "support/u_common.h"
#include "ui/u_common_dialog_answers.h"
#include "ui/u_form_edit_message.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

namespace {

// Ties a requested flag to its Qt button, UTF-8 caption and modal result. MessageDlg looks rows up
// by flag and ModalResultOfStandard by Qt button, where the first match wins, so a Standard value
// must not be used in two rows.
struct TPlatformButton
{
    TMsgDlgBtn Button;
    QMessageBox::StandardButton Standard;
    const char *Caption;
    quint16 ModalResult;
};

// The platform box has no "All" button of its own; "Save all" stands in for it, captioned "Tous".
const TPlatformButton PlatformButtons[] = {
    {mbYes, QMessageBox::Yes, "Oui", mrYes},
    {mbNo, QMessageBox::No, "Non", mrNo},
    {mbOK, QMessageBox::Ok, "OK", mrOk},
    {mbCancel, QMessageBox::Cancel, "Annuler", mrCancel},
    {mbAbort, QMessageBox::Abort, "Abandonner", mrAbort},
    {mbRetry, QMessageBox::Retry, "Réessayer", mrRetry},
    {mbIgnore, QMessageBox::Ignore, "Ignorer", mrIgnore},
    {mbAll, QMessageBox::SaveAll, "Tous", mrAll},
    {mbNoToAll, QMessageBox::NoToAll, "Non à tout", mrNoToAll},
    {mbYesToAll, QMessageBox::YesToAll, "Oui à tout", mrYesToAll},
    {mbHelp, QMessageBox::Help, "Aide", mrNone},
};

QMessageBox::Icon IconOf(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QMessageBox::Warning;
    case TMsgDlgType::mtError:
        return QMessageBox::Critical;
    case TMsgDlgType::mtInformation:
        return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation:
        return QMessageBox::Question;
    case TMsgDlgType::mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

QString TitleOf(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QStringLiteral("Avertissement");
    case TMsgDlgType::mtError:
        return QStringLiteral("Erreur");
    case TMsgDlgType::mtInformation:
        return QStringLiteral("Information");
    case TMsgDlgType::mtConfirmation:
        return QStringLiteral("Confirmation");
    case TMsgDlgType::mtCustom:
        break;
    }
    // mtCustom has no title of its own and gets the program's display name, together with NoIcon
    // from IconOf.
    return QGuiApplication::applicationDisplayName();
}

quint16 ModalResultOfStandard(QMessageBox::StandardButton standard)
{
    // Recaptioning a button does not change its Qt identity, so this search works whatever text
    // was shown: SaveAll, for instance, gives mrAll.
    for (const TPlatformButton &button : PlatformButtons)
        if (button.Standard == standard)
            return button.ModalResult;
    return mrCancel; // closed without choosing a button
}

// The code the own dialog shows for a one-button set; only the exact single-button sets have one.
TMessageButton SingleButtonCode(TMsgDlgButtons buttons)
{
    const std::pair<TMsgDlgBtn, TMessageButton> singles[] = {
        {mbYes, btOui},           {mbNo, btNon},         {mbOK, btOk}, {mbCancel, btAnnuler},
        {mbRetry, btRecommencer}, {mbIgnore, btIgnorer},
    };
    for (const auto &[button, code] : singles)
        if (buttons == TMsgDlgButtons(button))
            return code;
    return btOk;
}

// The code of a group for a two-button set: each member present sets it, so the last present wins.
TMessageButton GroupCode(TMsgDlgButtons buttons, std::initializer_list<std::pair<TMsgDlgBtn, TMessageButton>> group)
{
    // For Yes with Cancel, the first group gives btOui and the second btAnnuler. btOk remains when
    // no member of the group is present.
    TMessageButton code = btOk;
    for (const auto &[button, member] : group)
        if (buttons.testFlag(button))
            code = member;
    return code;
}

} // namespace

// The two numberings differ, so a cast will not do: btOui is 1, which as a modal result would read
// as mrOk, while mrYes is 6.
quint16 ModalResultOfButton(TMessageButton code)
{
    switch (code) {
    case btOk:
        return mrOk;
    case btOui:
        return mrYes;
    case btNon:
        return mrNo;
    case btAnnuler:
        return mrCancel;
    case btRecommencer:
        return mrRetry;
    case btIgnorer:
        return mrIgnore;
    default:
        return mrNone;
    }
}

TMessageButton ShowEditMessage(const QString &msg, int buttonCount, TMessageButton first, TMessageButton second)
{
    // The dialog lives until this function returns, so it still exists during both DoEvents calls.
    // The message, count and codes are all set before PrepareMessage, and Execute comes last;
    // MessageDlgPerso keeps the same order.
    const auto dialog = std::make_unique<TFEditMessage>();
    dialog->Message = msg;
    dialog->ButtonCount = buttonCount;
    dialog->FirstButton = first;
    dialog->SecondButton = second;
    dialog->PrepareMessage();
    const TMessageButton result = dialog->Execute();
    DoEvents();
    DoEvents();
    return result;
}

quint16 MessageDlgPerso(const QString &msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int helpCtx)
{
    // Counts only the six buttons the own dialog has codes for. Yes, No and Cancel together make
    // three, and Abort alone makes zero, so both sets go to the platform box.
    int count = 0;
    for (const TMsgDlgBtn counted : {mbYes, mbNo, mbOK, mbCancel, mbRetry, mbIgnore})
        if (buttons.testFlag(counted))
            ++count;
    if (count != 1 && count != 2)
        return MessageDlg(msg, dlgType, buttons, helpCtx);

    const auto dialog = std::make_unique<TFEditMessage>();
    dialog->Message = msg;
    if (count == 1) {
        dialog->ButtonCount = 1;
        dialog->FirstButton = SingleButtonCode(buttons);
        dialog->SecondButton = btOk;
    } else {
        // The affirmative group supplies the left button and the negative group the right one,
        // whatever order the caller combined the flags in. Retry with Cancel becomes
        // btRecommencer, then btAnnuler.
        dialog->ButtonCount = 2;
        dialog->FirstButton = GroupCode(buttons, {{mbYes, btOui}, {mbOK, btOk}, {mbRetry, btRecommencer}});
        dialog->SecondButton = GroupCode(buttons, {{mbNo, btNon}, {mbCancel, btAnnuler}, {mbIgnore, btIgnorer}});
    }
    dialog->PrepareMessage();
    // Execute yields a button code, translated here so that callers get the same kind of result as
    // from MessageDlg: btNon comes back as mrNo.
    const quint16 result = ModalResultOfButton(dialog->Execute());
    DoEvents();
    DoEvents();
    return result;
}

void ShowMessagePerso(const QString &msg)
{
    // mbOK alone counts as one button, so this takes the own dialog, where the type and the help
    // context play no part.
    MessageDlgPerso(msg, TMsgDlgType::mtInformation, mbOK, 0);
}

quint16 MessageDlg(const QString &msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int)
{
    QMessageBox box(IconOf(dlgType), TitleOf(dlgType), msg);
    // The box closes without ending the program, even while the main window is hidden.
    box.setAttribute(Qt::WA_QuitOnClose, false);
    // The order of the rows is only the order of adding; Qt places the buttons by role in the
    // platform's layout. setText replaces Qt's own caption with the French one.
    for (const TPlatformButton &button : PlatformButtons)
        if (buttons.testFlag(button.Button))
            box.addButton(button.Standard)->setText(QString::fromUtf8(button.Caption));

    // Asked only once the box is complete, so the icon, title and buttons recorded are those a
    // user would have seen. The answer then passes through the same translation as a real click.
    if (const auto answer = TDialogAnswers::TakePlatformBox()) {
        TShownMessage shown;
        shown.Platform = true;
        shown.Text = msg;
        shown.Icon = box.icon();
        shown.Title = box.windowTitle();
        shown.Buttons = box.standardButtons();
        TDialogAnswers::Record(shown);
        return ModalResultOfStandard(*answer);
    }
    box.exec();
    // With no clicked button, standardButton gives NoButton, which matches no row, so the result
    // is mrCancel.
    return ModalResultOfStandard(box.standardButton(box.clickedButton()));
}
