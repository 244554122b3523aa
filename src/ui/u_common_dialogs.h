#pragma once

#include "ui/u_common_message_buttons.h"

#include <QFlags>
#include <QString>
#include <QtGlobal>

// The program's own message dialog (TFEditMessage) and the routines that drive it, with the
// platform's message box for the button sets the own dialog does not take.

// Kind of message, which sets the platform box's icon and title.
enum class TMsgDlgType
{
    mtWarning,
    mtError,
    mtInformation,
    mtConfirmation,
    mtCustom,
};

// The buttons a message may offer.
enum TMsgDlgBtn
{
    mbYes = 0x0001,
    mbNo = 0x0002,
    mbOK = 0x0004,
    mbCancel = 0x0008,
    mbAbort = 0x0010,
    mbRetry = 0x0020,
    mbIgnore = 0x0040,
    mbAll = 0x0080,
    mbNoToAll = 0x0100,
    mbYesToAll = 0x0200,
    mbHelp = 0x0400,
};
Q_DECLARE_FLAGS(TMsgDlgButtons, TMsgDlgBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgDlgButtons)

// What a message returns: the modal result of the button that ended it.
enum TModalResult : quint16
{
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

// The modal result a button code stands for (btOui gives mrYes, ...); mrNone for a code outside 0 to 5.
quint16 ModalResultOfButton(TMessageButton code);

// Shows msg ("#" marks line breaks) in the own dialog with buttonCount 2: first on the left (Enter),
// second on the right (Escape); any other count: first alone. Returns the code chosen.
TMessageButton ShowEditMessage(const QString &msg, int buttonCount, TMessageButton first, TMessageButton second);

// Takes what the platform's MessageDlg takes and returns what it returns. One or two of the six buttons
// Yes, No, OK, Cancel, Retry and Ignore go to the own dialog; any other set to the platform box.
// The type and the help context are used by the platform box only.
quint16 MessageDlgPerso(const QString &msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int helpCtx);

// An information with a single "Ok" button.
void ShowMessagePerso(const QString &msg);

// The platform's message box: icon and title from the type, French button captions, and the modal
// result of the button chosen (mrCancel when it was closed without one). No help is offered, so
// helpCtx is not used.
quint16 MessageDlg(const QString &msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int helpCtx);
