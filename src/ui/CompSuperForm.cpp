#include "ui/CompSuperForm.h"

#include "ui/u_common_dialogs.h"

#include <QEvent>
#include <QPainter>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionButton>

TSuperForm::TSuperForm(QWidget *owner) : QDialog(owner)
{
    setAttribute(Qt::WA_QuitOnClose, false);
    FDesignClientHeight = height();
    FDesignClientWidth = width();
}

int TSuperForm::ShowModal()
{
    ShowFirstTimeOnce();
    if (AutoFillFieldsWhenShow)
        DoFillFields();
    return exec();
}

void TSuperForm::SendMessageToForm(QObject *form, const QString &theMessage)
{
    if (auto *target = qobject_cast<TSuperForm *>(form))
        target->DoReceiveMessage(theMessage);
}

void TSuperForm::RefreshControls()
{
    DoRefreshControls();
}

void TSuperForm::SetShowBevel(bool value)
{
    FShowBevel = value;
    repaint();
}

void TSuperForm::ShowFirstTimeOnce()
{
    if (FShownOnce)
        return;
    DoShowFirstTime();
    FShownOnce = true;
}

void TSuperForm::DoShow()
{
    // Drag images need no enabling here: the platform draws them over any widget.
    ShowFirstTimeOnce();
    if (OnShow)
        OnShow(this);
    if (AutoFillFieldsWhenShow)
        DoFillFields();
}

void TSuperForm::Activate()
{
    if (OnActivate)
        OnActivate(this);
    if (!AlreadyPassedInFirstActivate) {
        DoFirstActivate();
        AlreadyPassedInFirstActivate = true;
    }
}

void TSuperForm::DoClose(TCloseAction &action)
{
    if (AutoFreeOnClose)
        action = TCloseAction::caFree;
    if (OnClose)
        OnClose(this, action);
}

void TSuperForm::DoFillFields()
{
    if (OnFillFields)
        OnFillFields(this);
}

void TSuperForm::DoFillProperties()
{
    if (OnFillProperties)
        OnFillProperties(this);
}

void TSuperForm::DoRefreshControls()
{
    if (OnRefreshControls)
        OnRefreshControls(this);
}

void TSuperForm::DoFirstActivate()
{
    if (OnFirstActivate)
        OnFirstActivate(this);
}

void TSuperForm::DoReceiveMessage(const QString &theMessage)
{
    if (OnReceiveMessage)
        OnReceiveMessage(this, theMessage);
}

void TSuperForm::DoShowFirstTime()
{
    if (OnShowFirstTime)
        OnShowFirstTime(this);
}

void TSuperForm::DoPrepare()
{
    if (OnPrepare)
        OnPrepare(this);
}

// Every way of closing ends here: a button ending the modal loop, Escape, and a close request (both
// of which the dialog turns into a rejection).
void TSuperForm::done(int result)
{
    TCloseAction action = TCloseAction::caHide;
    DoClose(action);
    switch (action) {
    case TCloseAction::caNone:
        return;
    case TCloseAction::caMinimize:
        showMinimized();
        return;
    case TCloseAction::caHide:
        QDialog::done(result);
        return;
    case TCloseAction::caFree:
        QDialog::done(result);
        // Freed once the event that closed it has been handled, never under the caller's feet.
        deleteLater();
        return;
    }
}

void TSuperForm::reject()
{
    done(mrCancel);
}

bool TSuperForm::event(QEvent *event)
{
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::WindowActivate)
        Activate();
    return handled;
}

void TSuperForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window coming back from the minimised state is not a new showing.
    if (!event->spontaneous())
        DoShow();
}

void TSuperForm::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    if (!FShowBevel)
        return;
    QPainter painter(this);
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = rect();
    option.state |= QStyle::State_Raised;
    option.state &= ~(QStyle::State_Sunken | QStyle::State_HasFocus);
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &painter, this);
}
