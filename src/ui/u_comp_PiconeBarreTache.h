#pragma once

#include "ui/u_common_ui.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

class QMenu;
class QWidget;

using TImageList = QList<QIcon>;

// The mouse messages the notification area reports over the icon.
enum class TTrayMouseMessage
{
    MouseMove,
    LButtonDown,
    LButtonUp,
    LButtonDblClk,
    RButtonDown,
    RButtonUp,
    RButtonDblClk,
    MButtonDown,
    MButtonUp,
};

// What is asked of the notification area: add the icon, update its image or tooltip, remove it.
enum class TNotifyIconMessage
{
    nimAdd,
    nimModify,
    nimDelete,
};

// shift holds the mouse buttons down at the time; x and y are the cursor in screen coordinates.
using TTrayMouseEvent =
    std::function<void(QObject *sender, Qt::MouseButton button, Qt::MouseButtons shift, int x, int y)>;
using TTrayMouseMoveEvent = std::function<void(QObject *sender, Qt::MouseButtons shift, int x, int y)>;

// An icon with a tooltip in the notification area that can hide the application (its main window and
// taskbar button) and bring it back, make the taskbar button flash, and cycle the icon through the
// images of a list. "Petite" is the notification-area icon, "Grande" the taskbar button.
//
// On this platform the application has no window apart from its main window: the owner form is the
// application, and its taskbar button is the owner's own. So:
// - GrandeIconeVisible false turns the owner into a tool window, which window managers keep off the
//   taskbar; true makes it an ordinary window again.
// - Minimising the owner (seen through its window-state changes) hides the application; activation of
//   the application (its state becoming active) hides the taskbar button again when GrandeIconeVisible
//   is false; closing the owner hides the application instead when ReduireSiFin is true, and the
//   owner's own close handling is then not reached. The component hooks into the owner with an event
//   filter and into the application with a connection; both go with the component.
// - Without a notification area (the desktop has none, or the offscreen platform), hiding would leave no
//   way back, so HideApplication minimises the owner instead and minimising leaves it minimised.
// - The notification area reports clicks, not presses and releases: a left click is a left press then a
//   left release, a middle click the same with the middle button, a context request a right press then
//   a right release, a double click a left double click. It reports no mouse moves and no right double
//   clicks, so OnMouseMove is never raised.
// - The taskbar button "flashes" through the platform's alert: each tick of the blink timer asks for
//   attention for half a period, and the platform drops it by itself, so stopping the timer stops the
//   flashing within half a period.
// - The tooltip is given whole: the platform has no length limit for it.
// - The owner form is shown at start unless ApplicationCachee was set before Loaded (ShowMainFormAtStart).
class TPiconeBarreTache : public QObject
{
    Q_OBJECT

public:
    // owner is the form the component sits on, and the window it hides and shows; it must outlive the
    // component or be destroyed with it.
    explicit TPiconeBarreTache(QWidget *owner);
    ~TPiconeBarreTache() override;

    // All properties have been set: the icon goes into the notification area if PetiteIconeVisible.
    void Loaded();
    void HideApplication();
    void ShowApplication();

    bool PetiteIconeVisible() const { return FPetiteIconeVisible; }
    void SetPetiteIconeVisible(bool value);
    bool GrandeIconeVisible() const { return FGrandeIconeVisible; }
    void SetGrandeIconeVisible(bool value);
    bool ApplicationCachee() const { return FApplicationCachee; }
    void SetApplicationCachee(bool value);
    QString IconeFileName() const { return FIconeFileName; }
    // Raises EInOutError when the file holds no readable image; the icon then stays as it was.
    void SetIconeFileName(const QString &fileName);
    QIcon Icone() const { return FIcone; }
    void SetIcone(const QIcon &icon);
    qint32 IntervalAnimation() const { return FIntervalAnimation; }
    void SetIntervalAnimation(qint32 milliseconds);
    bool Animation() const { return FAnimation; }
    void SetAnimation(bool value);
    qint32 NumIconeImageList() const { return FNumIconeImageList; }
    void SetNumIconeImageList(qint32 index);
    QString Hint() const { return FHint; }
    void SetHint(const QString &text);
    bool GrandeIconBlink() const { return FGrandeIconBlink; }
    void SetGrandeIconBlink(bool value);
    qint32 IntervalGrandeIconeBlink() const { return FIntervalGrandeIconeBlink; }
    void SetIntervalGrandeIconeBlink(qint32 milliseconds);

    QMenu *MenuPop = nullptr;              // not owned
    bool ReduireSiFin = false;             // closing the owner hides the application instead
    bool CacherSiMinimize = false;         // stored only: minimising always hides the application
    const TImageList *ImageList = nullptr; // not owned
    bool OuvreSiClicGauche = true;
    bool OuvreSiDblClick = false;
    bool MenuSiClicDroit = true;
    bool MenuSiClicGauche = false;
    TTrayMouseEvent OnMouseUp;
    TTrayMouseEvent OnMouseDown;
    TTrayMouseMoveEvent OnMouseMove;
    TNotifyEvent OnDblClick;

    bool IsLoaded() const { return FLoaded; }
    // The icon is in the notification area, as far as the calls made tell.
    bool Added() const { return FAdded; }
    qint32 CurrentImageIndex() const { return FCurrentImage; }
    bool ShowMainFormAtStart() const { return FShowMainFormAtStart; }
    // The icon and tooltip that the next add or update sends.
    QIcon RecordIcon() const { return FRecord.Icon; }
    QString RecordTip() const { return FRecord.Tip; }

    // A balloon message from the icon, with the warning sign; nothing shows while the icon is not in the
    // notification area.
    void ShowBalloon(const QString &title, const QString &message);
    // The balloons asked for so far, and the last message.
    qint32 BalloonCount() const { return FBalloonCount; }
    QString LastBalloon() const { return FLastBalloon; }

    // A mouse message over the icon: raises its event, then pops up the menu and shows the application
    // as the settings say.
    void WMTrayIconNotify(TTrayMouseMessage message);
    // What the notification area reports, turned into mouse messages as the class comment says.
    void TrayIconActivated(QSystemTrayIcon::ActivationReason reason);
    // Makes n the current image; shows it when it is an image of ImageList.
    void ShowImageListIcon(qint32 n);
    void AnimationTimerTimer();
    void BlinkTimerTimer();

protected:
    // Sends the icon record to the notification area.
    virtual void NotifyIcon(TNotifyIconMessage message);
    virtual bool SystemTrayAvailable() const;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct TIconRecord
    {
        QIcon Icon;
        QString Tip;
    };

    void ApplicationActivate();
    void ApplicationMinimize();
    void ApplyTaskbarButton();

    QPointer<QWidget> FOwner;
    QSystemTrayIcon FTray;
    TIconRecord FRecord;
    QTimer FBlinkTimer;
    QTimer FAnimationTimer;
    bool FAdded = false;
    bool FLoaded = false;
    bool FShowMainFormAtStart = true;
    qint32 FCurrentImage = 0;

    bool FPetiteIconeVisible = true;
    bool FGrandeIconeVisible = true;
    bool FApplicationCachee = false;
    QString FIconeFileName;
    QIcon FIcone;
    qint32 FIntervalAnimation = 1000;
    bool FAnimation = false;
    qint32 FNumIconeImageList = 0;
    QString FHint;
    bool FGrandeIconBlink = false;
    qint32 FIntervalGrandeIconeBlink = 1000;
    qint32 FBalloonCount = 0;
    QString FLastBalloon;
};
