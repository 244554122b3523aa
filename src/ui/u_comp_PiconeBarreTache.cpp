/*
 * Manages a notification-area icon and, with it, the hiding and showing of an owner window. The
 * icon is first added in Loaded; from then on FAdded decides whether a change of image or tooltip
 * is sent on at once or only kept in FRecord. Images from the list, with or without the animation
 * timer, pass through SetIcone. Clicks on the icon become mouse messages, which raise the events
 * and may then open the menu or show the owner. In the other direction, the event filter turns
 * closing or minimising the owner into HideApplication.
 */
#include "ui/u_comp_PiconeBarreTache.h"

#include "support/u_exceptions.h"

#include <QApplication>
#include <QCursor>
#include <QImageReader>
#include <QMenu>
#include <QWidget>
#include <QWindowStateChangeEvent>

TPiconeBarreTache::TPiconeBarreTache(QWidget *owner) : QObject(owner), FOwner(owner)
{
    FIcone = QApplication::windowIcon();
    FRecord.Icon = FIcone;
    FBlinkTimer.setInterval(FIntervalGrandeIconeBlink);
    FAnimationTimer.setInterval(FIntervalAnimation);
    connect(&FBlinkTimer, &QTimer::timeout, this, &TPiconeBarreTache::BlinkTimerTimer);
    connect(&FAnimationTimer, &QTimer::timeout, this, &TPiconeBarreTache::AnimationTimerTimer);
    connect(&FTray, &QSystemTrayIcon::activated, this, &TPiconeBarreTache::TrayIconActivated);

    // Whatever else watches these keeps running: an event filter and a connection add to the owner's and
    // the application's own handling, and leave with the component.
    if (FOwner)
        FOwner->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            ApplicationActivate();
    });
}

TPiconeBarreTache::~TPiconeBarreTache()
{
    if (FOwner)
        FOwner->removeEventFilter(this);
    // Inside a destructor this virtual call reaches this class's own NotifyIcon, not an override
    // in a derived class.
    if (FAdded)
        NotifyIcon(TNotifyIconMessage::nimDelete);
}

void TPiconeBarreTache::Loaded()
{
    FRecord.Icon = FIcone;
    FLoaded = true;
    if (FPetiteIconeVisible) {
        NotifyIcon(TNotifyIconMessage::nimAdd);
        FAdded = true;
    }
    // Comes after FAdded is set, so that an image found in the list is sent as an update of the
    // icon just added.
    ShowImageListIcon(FNumIconeImageList);
}

void TPiconeBarreTache::NotifyIcon(TNotifyIconMessage message)
{
    switch (message) {
    case TNotifyIconMessage::nimAdd:
    case TNotifyIconMessage::nimModify:
        // The whole record is sent each time, so a new tooltip also sends the icon again. On an
        // add, both are in place before the icon appears.
        FTray.setIcon(FRecord.Icon);
        FTray.setToolTip(FRecord.Tip);
        if (message == TNotifyIconMessage::nimAdd)
            FTray.show();
        break;
    case TNotifyIconMessage::nimDelete:
        FTray.hide();
        break;
    }
}

void TPiconeBarreTache::ShowBalloon(const QString &title, const QString &message)
{
    // Counted and remembered even when the icon is absent and nothing is shown.
    ++FBalloonCount;
    FLastBalloon = message;
    if (FAdded)
        FTray.showMessage(title, message, QSystemTrayIcon::Warning);
}

bool TPiconeBarreTache::SystemTrayAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TPiconeBarreTache::HideApplication()
{
    // Until loading ends the owner is not the application's main window yet: it is kept from showing.
    if (!FLoaded) {
        FShowMainFormAtStart = false;
        return;
    }
    if (!FOwner)
        return;
    if (!SystemTrayAvailable()) {
        FOwner->showMinimized();
        return;
    }
    FOwner->hide();
}

void TPiconeBarreTache::ShowApplication()
{
    if (!FLoaded || !FOwner)
        return;
    // The window type comes first, because changing it can hide the window. After that only the
    // minimised bit is cleared, so a maximised window comes back maximised.
    ApplyTaskbarButton();
    FOwner->setWindowState(FOwner->windowState() & ~Qt::WindowMinimized);
    FOwner->show();
    FOwner->raise();
    FOwner->activateWindow();
    FOwner->update();
}

void TPiconeBarreTache::ApplyTaskbarButton()
{
    if (!FOwner)
        return;
    const Qt::WindowType wanted = FGrandeIconeVisible ? Qt::Window : Qt::Tool;
    // ApplicationActivate can call this at every activation; without this test the window would be
    // hidden and shown again each time.
    if (FOwner->windowType() == wanted)
        return;
    // Changing the window type hides a shown window; it comes back in the same place.
    const bool wasVisible = FOwner->isVisible();
    // Replaces only the type bits; the other flags, such as a frameless hint, are kept.
    FOwner->setWindowFlags((FOwner->windowFlags() & ~Qt::WindowType_Mask) | wanted);
    if (wasVisible)
        FOwner->show();
}

void TPiconeBarreTache::SetPetiteIconeVisible(bool value)
{
    if (value == FPetiteIconeVisible)
        return;
    FPetiteIconeVisible = value;
    // Before loading ends the choice is only stored, and Loaded acts on it.
    if (!FLoaded)
        return;
    if (!value || FAdded) {
        if (FAdded)
            NotifyIcon(TNotifyIconMessage::nimDelete);
        FAdded = false;
    } else {
        FRecord.Icon = FIcone;
        NotifyIcon(TNotifyIconMessage::nimAdd);
        FAdded = true;
    }
}

void TPiconeBarreTache::SetGrandeIconeVisible(bool value)
{
    FGrandeIconeVisible = value;
    ApplyTaskbarButton();
}

// Acts even when the value is unchanged. Minimising or closing hides the owner without setting
// FApplicationCachee, so a click on the icon may pass false while it is already false and must
// still show the owner.
void TPiconeBarreTache::SetApplicationCachee(bool value)
{
    FApplicationCachee = value;
    if (value)
        HideApplication();
    else
        ShowApplication();
}

void TPiconeBarreTache::SetIcone(const QIcon &icon)
{
    FIcone = icon;
    FRecord.Icon = icon;
    if (FAdded)
        NotifyIcon(TNotifyIconMessage::nimModify);
}

void TPiconeBarreTache::SetIconeFileName(const QString &fileName)
{
    FIconeFileName = fileName;
    if (fileName.isEmpty())
        return;
    // QIcon does not report an unreadable file, so the reader tests it first, and the exception
    // leaves before SetIcone is reached.
    QImageReader reader(fileName);
    if (!reader.canRead())
        throw EInOutError(QStringLiteral("Impossible de lire l'icône « %1 » : %2").arg(fileName, reader.errorString()));
    SetIcone(QIcon(fileName));
}

void TPiconeBarreTache::SetHint(const QString &text)
{
    FHint = text;
    FRecord.Tip = text;
    if (FAdded)
        NotifyIcon(TNotifyIconMessage::nimModify);
}

void TPiconeBarreTache::SetIntervalAnimation(qint32 milliseconds)
{
    FIntervalAnimation = milliseconds;
    FAnimationTimer.setInterval(milliseconds);
}

void TPiconeBarreTache::SetAnimation(bool value)
{
    FAnimation = value;
    if (value) {
        FAnimationTimer.start();
    } else {
        FAnimationTimer.stop();
        // Goes back to the chosen image, whichever one the animation had reached.
        ShowImageListIcon(FNumIconeImageList);
    }
}

void TPiconeBarreTache::SetNumIconeImageList(qint32 index)
{
    FNumIconeImageList = index;
    // While the animation runs the index is only stored; SetAnimation shows it when the animation
    // stops.
    if (!FAnimation)
        ShowImageListIcon(index);
}

void TPiconeBarreTache::SetIntervalGrandeIconeBlink(qint32 milliseconds)
{
    FIntervalGrandeIconeBlink = milliseconds;
    FBlinkTimer.setInterval(milliseconds);
}

void TPiconeBarreTache::SetGrandeIconBlink(bool value)
{
    FGrandeIconBlink = value;
    // Stopping the timer is all stopping takes: the last alert lapses by itself.
    if (value)
        FBlinkTimer.start();
    else
        FBlinkTimer.stop();
}

void TPiconeBarreTache::ShowImageListIcon(qint32 n)
{
    // The index is kept even without a list or when it is out of range; the next animation step
    // starts from it.
    FCurrentImage = n;
    if (!ImageList)
        return;
    if (n >= 0 && n < ImageList->size() && n <= 255)
        SetIcone(ImageList->at(n));
}

void TPiconeBarreTache::AnimationTimerTimer()
{
    if (!ImageList || ImageList->isEmpty())
        return;
    // With three images the index goes 0, 1, 2, then 0 again. An index past the end, for instance
    // after the list shrank, also returns to 0.
    if (FCurrentImage < ImageList->size() - 1)
        ShowImageListIcon(FCurrentImage + 1);
    else
        ShowImageListIcon(0);
}

void TPiconeBarreTache::BlinkTimerTimer()
{
    // An interval of 1000 gives an alert of 500 ms and a pause of the same length. The minimum of
    // 1 matters because alert takes 0 as lasting until the window is activated.
    if (FOwner)
        QApplication::alert(FOwner, qMax(1, FIntervalGrandeIconeBlink / 2));
}

void TPiconeBarreTache::TrayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        WMTrayIconNotify(TTrayMouseMessage::LButtonDown);
        WMTrayIconNotify(TTrayMouseMessage::LButtonUp);
        break;
    case QSystemTrayIcon::DoubleClick:
        WMTrayIconNotify(TTrayMouseMessage::LButtonDblClk);
        break;
    case QSystemTrayIcon::Context:
        WMTrayIconNotify(TTrayMouseMessage::RButtonDown);
        WMTrayIconNotify(TTrayMouseMessage::RButtonUp);
        break;
    case QSystemTrayIcon::MiddleClick:
        WMTrayIconNotify(TTrayMouseMessage::MButtonDown);
        WMTrayIconNotify(TTrayMouseMessage::MButtonUp);
        break;
    case QSystemTrayIcon::Unknown:
        break;
    }
}

void TPiconeBarreTache::WMTrayIconNotify(TTrayMouseMessage message)
{
    // Read once, so that the handlers and the menu get the same point even if the mouse moves
    // meanwhile.
    const QPoint cursor = QCursor::pos();
    const int x = cursor.x();
    const int y = cursor.y();
    const auto down = [&](Qt::MouseButton button) {
        if (OnMouseDown)
            OnMouseDown(this, button, button, x, y);
    };
    const auto up = [&](Qt::MouseButton button) {
        if (OnMouseUp)
            OnMouseUp(this, button, button, x, y);
    };
    switch (message) {
    case TTrayMouseMessage::MouseMove:
        if (OnMouseMove)
            OnMouseMove(this, Qt::LeftButton, x, y);
        break;
    case TTrayMouseMessage::LButtonDown:
        down(Qt::LeftButton);
        break;
    case TTrayMouseMessage::LButtonUp:
        up(Qt::LeftButton);
        break;
    case TTrayMouseMessage::LButtonDblClk:
        if (OnDblClick)
            OnDblClick(this);
        break;
    case TTrayMouseMessage::RButtonDown:
        down(Qt::RightButton);
        break;
    case TTrayMouseMessage::RButtonUp:
        up(Qt::RightButton);
        break;
    case TTrayMouseMessage::MButtonDown:
        down(Qt::MiddleButton);
        break;
    case TTrayMouseMessage::MButtonUp:
        up(Qt::MiddleButton);
        break;
    case TTrayMouseMessage::RButtonDblClk:
        break;
    }

    const bool menuWanted = (message == TTrayMouseMessage::RButtonDown && MenuSiClicDroit) ||
                            (message == TTrayMouseMessage::LButtonDown && MenuSiClicGauche);
    if (menuWanted && MenuPop) {
        if (FOwner)
            FOwner->activateWindow();
        QCoreApplication::processEvents();
        // popup returns at once, unlike exec, so the tests below run with the menu open. One left
        // press can both open the menu and show the application when both settings are on.
        MenuPop->popup(cursor);
    }
    if (message == TTrayMouseMessage::LButtonDown && OuvreSiClicGauche)
        SetApplicationCachee(false);
    if (message == TTrayMouseMessage::LButtonDblClk && OuvreSiDblClick)
        SetApplicationCachee(false);
}

void TPiconeBarreTache::ApplicationActivate()
{
    if (!FGrandeIconeVisible)
        ApplyTaskbarButton();
}

void TPiconeBarreTache::ApplicationMinimize()
{
    HideApplication();
}

bool TPiconeBarreTache::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != FOwner)
        return false;
    if (event->type() == QEvent::Close && ReduireSiFin) {
        // The ignored event makes close() report that the window stayed open, and returning true
        // keeps the event from the owner.
        event->ignore();
        HideApplication();
        return true;
    }
    if (event->type() == QEvent::WindowStateChange) {
        // The old state singles out the change into minimised; another state change of a window
        // already minimised queues nothing.
        const auto *change = static_cast<QWindowStateChangeEvent *>(event);
        // Hidden once the minimising is over: a window minimised from code is shown again right after
        // its state changes.
        if (FOwner->isMinimized() && !(change->oldState() & Qt::WindowMinimized))
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Tested again because the owner may have been restored or destroyed before
                    // the queued call runs. If the component goes first, Qt drops the call.
                    if (FOwner && FOwner->isMinimized())
                        ApplicationMinimize();
                },
                Qt::QueuedConnection);
    }
    return false;
}
