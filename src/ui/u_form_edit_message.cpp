/*
 * Builds a frameless message box with one or two buttons and returns the button chosen. Message,
 * ButtonCount and the button fields must be set before PrepareMessage, which fills the label and
 * captions; Execute does not call it. The left button ends the dialog with 1 and the right one
 * with 2, and Execute turns that into FirstButton or SecondButton. When TDialogAnswers supplies an
 * answer, Execute records what the box holds and returns without showing it.
 */
#include "ui/u_form_edit_message.h"

#include "ui/u_common_dialog_answers.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr int ClientWidth = 567;
constexpr int ClientHeight = 231;
constexpr int ButtonBarHeight = 54;
constexpr int ButtonSlotWidth = 146;
constexpr int RightMarginWidth = 14;

QWidget *MakePanel(QWidget *parent, const QRect &geometry, const QColor &colour = QColor())
{
    auto *panel = new QWidget(parent);
    panel->setGeometry(geometry);
    if (colour.isValid()) {
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, colour);
        panel->setPalette(palette);
        // A child widget does not paint its palette's background without this; panels given no
        // colour let their parent show through.
        panel->setAutoFillBackground(true);
    }
    return panel;
}

QPushButton *MakeButton(QWidget *slot, const QString &caption)
{
    auto *button = new QPushButton(caption, slot);
    button->setGeometry(8, 11, 129, 33);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(TahomaFont(17, true));
    return button;
}

// The rectangle left inside a panel by its border.
QRect Inside(const QWidget *panel, int border)
{
    return QRect(QPoint(0, 0), panel->size()).adjusted(border, border, -border, -border);
}

} // namespace

TFEditMessage::TFEditMessage(QWidget *owner) : TSuperForm(owner)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(ClientWidth, ClientHeight);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(205, 219, 228));
    setPalette(palette);

    // Nested frames: black outside, bright green inside, the message area above the button bar.
    Panel1 = MakePanel(this, rect(), Qt::black);
    Panel2 = MakePanel(Panel1, Inside(Panel1, 2), QColor(208, 255, 0));
    // The width goes from 567 to 563 to 555 and the height from 231 to 227 to 219, which leaves
    // 165 for the message above the bar of 54.
    const QRect inner = Inside(Panel2, 4);
    // QRect::bottom() is the last row inside, hence the 1 added: 222 + 1 - 54 puts the bar at 169,
    // right under the message area.
    Panel4 =
        MakePanel(Panel2, QRect(inner.left(), inner.bottom() + 1 - ButtonBarHeight, inner.width(), ButtonBarHeight),
                  QColor(99, 119, 146));
    Panel3 = MakePanel(Panel2, QRect(inner.left(), inner.top(), inner.width(), inner.height() - ButtonBarHeight),
                       QColor(141, 169, 207));

    lbMessage = new QLabel(Panel3);
    lbMessage->setGeometry(Inside(Panel3, 7));
    lbMessage->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lbMessage->setWordWrap(true);
    // Keeps a message containing "<" or tags from being read as rich text.
    lbMessage->setTextFormat(Qt::PlainText);
    lbMessage->setFont(TahomaFont(17, true));
    QPalette labelPalette = lbMessage->palette();
    labelPalette.setColor(QPalette::WindowText, QColor(54, 87, 131));
    lbMessage->setPalette(labelPalette);

    // The button bar: a light line on top, then from the right a margin and two button slots.
    const int barWidth = Panel4->width();
    const int slotHeight = ButtonBarHeight - 1;
    Panel5 = MakePanel(Panel4, QRect(0, 0, barWidth, 1), QColor(186, 186, 186));
    Panel7 = MakePanel(Panel4, QRect(barWidth - RightMarginWidth, 1, RightMarginWidth, slotHeight));
    // Placed from the right: in a bar of 555 the margin starts at 541, this slot at 395 and the Ok
    // slot at 249.
    panCancel = MakePanel(Panel4, QRect(Panel7->x() - ButtonSlotWidth, 1, ButtonSlotWidth, slotHeight));
    panOk = MakePanel(Panel4, QRect(panCancel->x() - ButtonSlotWidth, 1, ButtonSlotWidth, slotHeight));

    btnOk = MakeButton(panOk, QStringLiteral("Ok"));
    btnCancel = MakeButton(panCancel, QStringLiteral("Annuler"));
    btnOk->setDefault(true);
    btnOk->setFocus();
    connect(btnOk, &QPushButton::clicked, this, [this] { done(1); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
}

QString TFEditMessage::BuildMessageText(const QString &message)
{
    QString text = message;
    // Up to two leading "#" are dropped and the others become line breaks. Short texts are then
    // pushed down: "##Save#now" has one break left and gets two in front, a text with two gets
    // one, and longer texts get none.
    for (int removed = 0; removed < 2 && text.startsWith(QLatin1Char('#')); ++removed)
        text.remove(0, 1);
    const qsizetype breaks = text.count(QLatin1Char('#'));
    text.replace(QLatin1Char('#'), QStringLiteral("\r\n"));
    if (breaks < 2)
        text.prepend(QStringLiteral("\r\n\r\n"));
    else if (breaks == 2)
        text.prepend(QStringLiteral("\r\n"));
    return text;
}

void TFEditMessage::PrepareMessage()
{
    lbMessage->setText(BuildMessageText(Message));
    panOk->setVisible(true);
    panCancel->setVisible(true);
    // Any count other than 2 is treated as one button. Both branches set both defaults, so the
    // form can be prepared again with another count.
    if (ButtonCount == 2) {
        btnOk->setVisible(true);
        btnOk->setText(GetButtonCaption(FirstButton));
        btnCancel->setText(GetButtonCaption(SecondButton));
        btnCancel->setDefault(false);
        btnOk->setDefault(true);
        btnOk->setFocus();
    } else {
        // The left slot stays, empty, so the only button sits at the right end of the bar.
        btnOk->setVisible(false);
        btnOk->setDefault(false);
        btnCancel->setDefault(true);
        btnCancel->setText(GetButtonCaption(FirstButton));
        btnCancel->setFocus();
    }
}

TMessageButton TFEditMessage::Execute()
{
    if (const auto answer = TDialogAnswers::TakeEditMessage()) {
        TShownMessage shown;
        shown.Text = lbMessage->text();
        shown.ButtonCount = ButtonCount;
        shown.FirstButton = FirstButton;
        shown.SecondButton = SecondButton;
        for (const QPushButton *button : {btnOk, btnCancel}) {
            // The form is not shown here, so isVisible would be false for both buttons; isHidden
            // is true only for the one hidden explicitly.
            if (!button->isHidden())
                shown.Captions.append(button->text());
            if (button->isDefault())
                shown.DefaultCaption = button->text();
        }
        TDialogAnswers::Record(shown);
        return *answer;
    }
    const int modalResult = ShowModal();
    // With one button the answer is the same however the box was closed.
    if (ButtonCount != 2)
        return FirstButton;
    // Any result but 1 counts as the second button.
    return modalResult == 1 ? FirstButton : SecondButton;
}

void TFEditMessage::keyPressEvent(QKeyEvent *event)
{
    // Escape presses the right-hand button, as a cancel button, instead of merely rejecting.
    if (event->matches(QKeySequence::Cancel)) {
        // The click takes the same path as the mouse, ending with 2.
        btnCancel->click();
        return;
    }
    TSuperForm::keyPressEvent(event);
}

void TFEditMessage::showEvent(QShowEvent *event)
{
    CenterOnScreen(this, size());
    TSuperForm::showEvent(event);
}
