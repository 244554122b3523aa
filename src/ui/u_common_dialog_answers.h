#pragma once

#include "ui/u_common_dialogs.h"

#include <QList>
#include <QMessageBox>
#include <QStringList>
#include <optional>

// What a message showed, recorded when a queued answer stood in for the user.
struct TShownMessage
{
    bool Platform = false; // the platform's box rather than the own dialog
    QString Text;          // own dialog: the label's text as built; platform box: the message as given
    // Own dialog.
    int ButtonCount = 0;
    TMessageButton FirstButton = btOk;
    TMessageButton SecondButton = btOk;
    QStringList Captions; // of the visible buttons, left to right
    QString DefaultCaption;
    // Platform box.
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QString Title;
    QMessageBox::StandardButtons Buttons;
};

// Test hook for pre-answered dialogs, so that no test needs a person at the keyboard. While an answer
// is queued for a kind of dialog, the next dialog of that kind is built and prepared as usual, recorded,
// and returns the answer instead of entering its modal loop. With nothing queued, dialogs run for real.
class TDialogAnswers
{
public:
    // The code the next own dialog returns.
    static void QueueEditMessage(TMessageButton answer);
    // The button "pressed" in the next platform box.
    static void QueuePlatformBox(QMessageBox::StandardButton answer);
    // Forgets the answers not used yet and what was shown.
    static void Clear();
    static const QList<TShownMessage> &Shown();

    // For the dialogs themselves.
    static std::optional<TMessageButton> TakeEditMessage();
    static std::optional<QMessageBox::StandardButton> TakePlatformBox();
    static void Record(const TShownMessage &shown);
};
