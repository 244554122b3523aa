#pragma once

#include "ui/u_common_ui.h"

#include <QDialog>
#include <QString>
#include <functional>

// What a dialog is opened for; nothing in the program acts on it.
enum class TFormMode
{
    sfmEdit,
    sfmConsult,
    sfmNew,
    sfmUnknown,
    sfmClone,
    sfmSelect,
};

// How a form would sit inside a host panel; nothing in the program acts on it.
enum class TIncrustMode
{
    aicCenter,
    aicTopLeft,
    aicAllClient,
    aicAllHeight,
    aicCenterTop,
    aicAllWidth,
    aicAllTop,
};

// What closing a form does: stay open, hide, free the form, or minimise it.
enum class TCloseAction
{
    caNone,
    caHide,
    caFree,
    caMinimize,
};

using TNotifyReceiveMessageEvent = std::function<void(QObject *sender, const QString &theMessage)>;
using TCloseEvent = std::function<void(QObject *sender, TCloseAction &action)>;

// The base of the program's dialogs. It gives a dialog fixed moments to fill itself and refresh its
// controls, events raised once at the first showing and at the first activation, an option to free the
// form when it closes, an optional raised frame over the client area, and a way to receive a text from
// another form.
//
// Events are assignable handlers, called with the form as sender when assigned. Descendants may
// override the Do... methods instead. Order of events:
//   showing (modeless or modal): OnShowFirstTime (first time only), OnShow, OnFillFields (when
//     AutoFillFieldsWhenShow);
//   ShowModal: OnShowFirstTime (first time only) and OnFillFields (when AutoFillFieldsWhenShow) before
//     the form becomes visible, then the showing above, so OnFillFields fires twice;
//   activation: OnActivate, then OnFirstActivate the first time only;
//   closing (a button ending the modal loop, Escape, or a close request): OnClose with the action,
//     caFree already in place when AutoFreeOnClose.
class TSuperForm : public QDialog
{
    Q_OBJECT

public:
    // Dialogs close without ending the program, even while the main window is hidden in the
    // notification area.
    explicit TSuperForm(QWidget *owner = nullptr);

    // Runs the modal loop and returns its result in the platform's codes: 1 for Ok, 2 for Cancel (also
    // for the close box and Escape), or whatever the form's buttons end it with.
    virtual int ShowModal();
    // Hands the text to the form when it is a TSuperForm; anything else, and no form, is ignored.
    virtual void SendMessageToForm(QObject *form, const QString &theMessage);
    // Ends the modal loop or hides the form with this result, once the close action allows it.
    void done(int result) override;
    // The close box and Escape: Cancel.
    void reject() override;
    // Brings the enabled or visible state of the controls in line with their values.
    void RefreshControls();

    bool ShowBevel() const { return FShowBevel; }
    // Repaints the form at once, with or without the raised frame.
    void SetShowBevel(bool value);
    bool ShownOnce() const { return FShownOnce; }

    TFormMode FormMode = TFormMode::sfmEdit;
    TNotifyEvent OnFillFields;
    TNotifyEvent OnFillProperties;
    TNotifyEvent OnRefreshControls;
    bool AutoFillFieldsWhenShow = false;
    TIncrustMode IncrustMode = TIncrustMode::aicCenter;
    bool AdaptParentSize = true;
    TNotifyReceiveMessageEvent OnReceiveMessage;
    QWidget *PanelParent = nullptr; // not owned
    bool AutoFreeOnClose = false;
    TNotifyEvent OnFirstActivate;
    bool AlreadyPassedInFirstActivate = false;
    TNotifyEvent OnShowFirstTime;
    TNotifyEvent OnPrepare;
    QString Description;

    // The platform's own form events.
    TNotifyEvent OnShow;
    TNotifyEvent OnActivate;
    TCloseEvent OnClose;

protected:
    virtual void DoShow();
    virtual void Activate();
    virtual void DoClose(TCloseAction &action);

    virtual void DoFillFields();
    virtual void DoFillProperties();
    virtual void DoRefreshControls();
    virtual void DoFirstActivate();
    virtual void DoReceiveMessage(const QString &theMessage);
    virtual void DoShowFirstTime();
    virtual void DoPrepare();

    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void ShowFirstTimeOnce();

    // The client size at construction; kept for descendants that would adapt to a host, read by none.
    qint32 FDesignClientHeight = 0;
    qint32 FDesignClientWidth = 0;
    bool FShowBevel = false;
    bool FShownOnce = false;
};
