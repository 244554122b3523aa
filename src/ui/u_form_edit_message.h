#pragma once

#include "ui/CompSuperForm.h"
#include "ui/u_common_message_buttons.h"

class QLabel;
class QPushButton;

// The program's own message dialog: a borderless framed window with the text in large bold letters and
// one or two buttons with French captions. Create it, set the four fields, run PrepareMessage, then
// Execute.
class TFEditMessage : public TSuperForm
{
    Q_OBJECT

public:
    explicit TFEditMessage(QWidget *owner = nullptr);

    // Builds the label's text from Message and sets up the button bar.
    void PrepareMessage();
    // Shows the dialog modally. Two buttons: the left one (modal result 1) gives FirstButton, any other
    // end gives SecondButton. One button: FirstButton, however the dialog was closed.
    TMessageButton Execute();

    // The label's text for a message: at most two leading "#" dropped, every other "#" a line break,
    // and texts of one to three lines pushed down by empty lines.
    static QString BuildMessageText(const QString &message);

    int ButtonCount = 0; // 2 for two buttons; any other value for one
    TMessageButton FirstButton = btOk;
    TMessageButton SecondButton = btOk;
    QString Message;

    QWidget *Panel1;
    QWidget *Panel2;
    QWidget *Panel3;
    QLabel *lbMessage;
    QWidget *Panel4;
    QWidget *Panel5;
    QWidget *Panel7;
    QWidget *panCancel;
    QWidget *panOk;
    QPushButton *btnOk;
    QPushButton *btnCancel;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
};
