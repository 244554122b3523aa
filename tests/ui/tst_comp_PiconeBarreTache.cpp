#include "support/u_exceptions.h"
#include "ui/u_comp_PiconeBarreTache.h"

#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QTest>
#include <QWidget>

Q_DECLARE_METATYPE(TTrayMouseMessage)

namespace {

// Records what would be sent to the notification area, and says whether the desktop has one.
class TRecordingTray : public TPiconeBarreTache
{
public:
    using TPiconeBarreTache::TPiconeBarreTache;
    QList<TNotifyIconMessage> Sent;
    bool TrayAvailable = true;

protected:
    void NotifyIcon(TNotifyIconMessage message) override { Sent.append(message); }
    bool SystemTrayAvailable() const override { return TrayAvailable; }
};

QIcon Plain(Qt::GlobalColor colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

using Messages = QList<TNotifyIconMessage>;
constexpr auto Add = TNotifyIconMessage::nimAdd;
constexpr auto Modify = TNotifyIconMessage::nimModify;
constexpr auto Delete = TNotifyIconMessage::nimDelete;

} // namespace

class TstPiconeBarreTache : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> FOwner;

    void ShowOwner()
    {
        FOwner->show();
        QVERIFY(QTest::qWaitForWindowExposed(FOwner.get()));
    }

private slots:
    void init() { FOwner = std::make_unique<QWidget>(); }
    void cleanup() { FOwner.reset(); }

    void iconIsAddedAndRemovedOnlyOnChangesOnceLoaded()
    {
        TRecordingTray tray(FOwner.get());
        tray.SetPetiteIconeVisible(false);
        tray.SetPetiteIconeVisible(true);
        tray.SetHint(QStringLiteral("Outil de sauvegarde de CliniNova"));
        tray.SetIcone(Plain(Qt::red));
        QCOMPARE(tray.Sent, Messages()); // before loading the values are only stored
        QCOMPARE(tray.RecordTip(), QStringLiteral("Outil de sauvegarde de CliniNova"));

        tray.Loaded();
        QCOMPARE(tray.Sent, Messages{Add});
        QVERIFY(tray.Added());

        tray.SetPetiteIconeVisible(true); // the value it holds: nothing
        QCOMPARE(tray.Sent, Messages{Add});
        tray.SetHint(QStringLiteral("autre"));
        tray.SetIcone(Plain(Qt::blue));
        QCOMPARE(tray.Sent, (Messages{Add, Modify, Modify}));

        tray.SetPetiteIconeVisible(false);
        tray.SetPetiteIconeVisible(false);
        QVERIFY(!tray.Added());
        tray.SetHint(QStringLiteral("pas envoyé"));
        tray.SetPetiteIconeVisible(true);
        QCOMPARE(tray.Sent, (Messages{Add, Modify, Modify, Delete, Add}));
        QCOMPARE(tray.RecordTip(), QStringLiteral("pas envoyé"));
    }

    void iconHiddenBeforeLoadingIsNotAdded()
    {
        TRecordingTray tray(FOwner.get());
        tray.SetPetiteIconeVisible(false);
        tray.Loaded();
        QCOMPARE(tray.Sent, Messages());
        QVERIFY(!tray.Added());
    }

    void unreadableIconFileLeavesTheIconAndKeepsTheName()
    {
        TRecordingTray tray(FOwner.get());
        const QIcon before = Plain(Qt::green);
        tray.SetIcone(before);
        const QString name = QStringLiteral("/nonexistent/icone.ico");
        QVERIFY_THROWS_EXCEPTION(EInOutError, tray.SetIconeFileName(name));
        QCOMPARE(tray.Icone().cacheKey(), before.cacheKey());
        QCOMPARE(tray.IconeFileName(), name);
    }

    void imageIndexOutOfRangeIsKeptAndTheAnimationWraps()
    {
        TRecordingTray tray(FOwner.get());
        const TImageList images = {Plain(Qt::red), Plain(Qt::green), Plain(Qt::blue)};
        tray.ImageList = &images;
        const auto shownImage = [&]() -> int {
            for (int i = 0; i < images.size(); ++i)
                if (images[i].cacheKey() == tray.Icone().cacheKey())
                    return i;
            return -1;
        };

        tray.SetNumIconeImageList(1);
        QCOMPARE(shownImage(), 1);
        tray.SetNumIconeImageList(7);
        QCOMPARE(tray.CurrentImageIndex(), 7);
        QCOMPARE(shownImage(), 1); // left unchanged

        tray.AnimationTimerTimer(); // 7 is past the last image: back to the first
        QCOMPARE(shownImage(), 0);
        tray.AnimationTimerTimer();
        tray.AnimationTimerTimer();
        QCOMPARE(shownImage(), 2);
        tray.AnimationTimerTimer();
        QCOMPARE(shownImage(), 0);
        QCOMPARE(tray.CurrentImageIndex(), 0);

        tray.SetNumIconeImageList(-3);
        tray.AnimationTimerTimer(); // -2: still outside, still the current index
        QCOMPARE(tray.CurrentImageIndex(), -2);
        QCOMPARE(shownImage(), 0);

        tray.SetAnimation(true);
        tray.SetNumIconeImageList(2); // stored only while the animation runs
        QCOMPARE(shownImage(), 0);
        tray.SetAnimation(false); // stopping shows the chosen image
        QCOMPARE(shownImage(), 2);
    }

    void clicksOnTheIconBringTheHiddenApplicationBack_data()
    {
        QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
        QTest::addColumn<bool>("ouvreSiClicGauche");
        QTest::addColumn<bool>("ouvreSiDblClick");
        QTest::addColumn<bool>("shown");
        QTest::newRow("left click") << QSystemTrayIcon::Trigger << true << true << true;
        QTest::newRow("left click, not wanted") << QSystemTrayIcon::Trigger << false << true << false;
        QTest::newRow("double click") << QSystemTrayIcon::DoubleClick << false << true << true;
        QTest::newRow("double click, not wanted") << QSystemTrayIcon::DoubleClick << true << false << false;
        QTest::newRow("right click") << QSystemTrayIcon::Context << true << true << false;
        QTest::newRow("middle click") << QSystemTrayIcon::MiddleClick << true << true << false;
    }
    void clicksOnTheIconBringTheHiddenApplicationBack()
    {
        QFETCH(QSystemTrayIcon::ActivationReason, reason);
        QFETCH(bool, ouvreSiClicGauche);
        QFETCH(bool, ouvreSiDblClick);
        QFETCH(bool, shown);
        TRecordingTray tray(FOwner.get());
        tray.OuvreSiClicGauche = ouvreSiClicGauche;
        tray.OuvreSiDblClick = ouvreSiDblClick;
        tray.Loaded();
        ShowOwner();
        FOwner->showMinimized(); // minimising hides the application
        QCoreApplication::processEvents();
        QVERIFY(FOwner->isHidden());
        tray.TrayIconActivated(reason);
        QCOMPARE(FOwner->isVisible(), shown);
        if (shown)
            QVERIFY(!FOwner->isMinimized());
        QVERIFY(!tray.ApplicationCachee());
    }

    void mouseMessagesRaiseTheirEvents_data()
    {
        QTest::addColumn<TTrayMouseMessage>("message");
        QTest::addColumn<QString>("raised");
        QTest::newRow("move") << TTrayMouseMessage::MouseMove << "move shift=1";
        QTest::newRow("left down") << TTrayMouseMessage::LButtonDown << "down button=1 shift=1";
        QTest::newRow("left up") << TTrayMouseMessage::LButtonUp << "up button=1 shift=1";
        QTest::newRow("left double click") << TTrayMouseMessage::LButtonDblClk << "double click";
        QTest::newRow("right down") << TTrayMouseMessage::RButtonDown << "down button=2 shift=2";
        QTest::newRow("right up") << TTrayMouseMessage::RButtonUp << "up button=2 shift=2";
        QTest::newRow("right double click") << TTrayMouseMessage::RButtonDblClk << "";
        QTest::newRow("middle down") << TTrayMouseMessage::MButtonDown << "down button=4 shift=4";
        QTest::newRow("middle up") << TTrayMouseMessage::MButtonUp << "up button=4 shift=4";
    }
    void mouseMessagesRaiseTheirEvents()
    {
        QFETCH(TTrayMouseMessage, message);
        QFETCH(QString, raised);
        TRecordingTray tray(FOwner.get());
        tray.OuvreSiClicGauche = false;
        QStringList events;
        const auto button = [&](const char *name) {
            return [&events, &tray, name](QObject *sender, Qt::MouseButton b, Qt::MouseButtons shift, int, int) {
                QCOMPARE(sender, &tray);
                events.append(QStringLiteral("%1 button=%2 shift=%3").arg(name).arg(int(b)).arg(int(shift)));
            };
        };
        tray.OnMouseDown = button("down");
        tray.OnMouseUp = button("up");
        tray.OnMouseMove = [&](QObject *, Qt::MouseButtons shift, int, int) {
            events.append(QStringLiteral("move shift=%1").arg(int(shift)));
        };
        tray.OnDblClick = [&](QObject *) { events.append(QStringLiteral("double click")); };
        tray.WMTrayIconNotify(message);
        QCOMPARE(events, raised.isEmpty() ? QStringList() : QStringList{raised});
    }

    void menuPopsUpOnTheChosenPress_data()
    {
        QTest::addColumn<TTrayMouseMessage>("message");
        QTest::addColumn<bool>("menuSiClicDroit");
        QTest::addColumn<bool>("menuSiClicGauche");
        QTest::addColumn<bool>("popped");
        QTest::newRow("right press") << TTrayMouseMessage::RButtonDown << true << false << true;
        QTest::newRow("right press, not wanted") << TTrayMouseMessage::RButtonDown << false << true << false;
        QTest::newRow("left press") << TTrayMouseMessage::LButtonDown << false << true << true;
        QTest::newRow("left press, not wanted") << TTrayMouseMessage::LButtonDown << true << false << false;
        QTest::newRow("right release") << TTrayMouseMessage::RButtonUp << true << true << false;
    }
    void menuPopsUpOnTheChosenPress()
    {
        QFETCH(TTrayMouseMessage, message);
        QFETCH(bool, menuSiClicDroit);
        QFETCH(bool, menuSiClicGauche);
        QFETCH(bool, popped);
        TRecordingTray tray(FOwner.get());
        QMenu menu;
        menu.addAction(QStringLiteral("Quitter"));
        tray.MenuPop = &menu;
        tray.MenuSiClicDroit = menuSiClicDroit;
        tray.MenuSiClicGauche = menuSiClicGauche;
        tray.Loaded();
        ShowOwner();
        tray.WMTrayIconNotify(message);
        QCOMPARE(menu.isVisible(), popped);
        menu.hide();
    }

    void hidingKeepsAWayBack_data()
    {
        QTest::addColumn<bool>("trayAvailable");
        QTest::newRow("with a notification area") << true;
        QTest::newRow("without one: minimised instead") << false;
    }
    void hidingKeepsAWayBack()
    {
        QFETCH(bool, trayAvailable);
        TRecordingTray tray(FOwner.get());
        tray.TrayAvailable = trayAvailable;
        tray.Loaded();
        ShowOwner();
        tray.HideApplication();
        QCOMPARE(FOwner->isVisible(), !trayAvailable);
        QCOMPARE(FOwner->isMinimized(), !trayAvailable);
        tray.SetApplicationCachee(false);
        QVERIFY(FOwner->isVisible());
        QVERIFY(!FOwner->isMinimized());
    }

    void closingTheOwnerHidesItWhenAsked_data()
    {
        QTest::addColumn<bool>("reduireSiFin");
        QTest::newRow("closes") << false;
        QTest::newRow("hides instead") << true;
    }
    void closingTheOwnerHidesItWhenAsked()
    {
        QFETCH(bool, reduireSiFin);
        TRecordingTray tray(FOwner.get());
        tray.ReduireSiFin = reduireSiFin;
        tray.Loaded();
        ShowOwner();
        QCOMPARE(FOwner->close(), !reduireSiFin);
        QVERIFY(FOwner->isHidden());
        tray.ShowApplication();
        QVERIFY(FOwner->isVisible());
    }

    void hidingBeforeLoadingKeepsTheMainFormFromShowing()
    {
        TRecordingTray tray(FOwner.get());
        tray.ShowApplication(); // no main form yet: nothing
        QVERIFY(FOwner->isHidden());
        QVERIFY(tray.ShowMainFormAtStart());
        tray.SetApplicationCachee(true);
        tray.Loaded();
        QVERIFY(!tray.ShowMainFormAtStart());
        QVERIFY(FOwner->isHidden());
    }

    void taskbarButtonStaysHiddenAtEveryActivation()
    {
        TRecordingTray tray(FOwner.get());
        tray.Loaded();
        ShowOwner();
        tray.SetGrandeIconeVisible(false);
        QCOMPARE(FOwner->windowType(), Qt::Tool);
        QVERIFY(FOwner->isVisible());
        FOwner->setWindowFlags(Qt::Window); // something else gave the window its button back
        emit qApp->applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(FOwner->windowType(), Qt::Tool);
        tray.SetGrandeIconeVisible(true);
        QCOMPARE(FOwner->windowType(), Qt::Window);
    }

    void aDestroyedComponentNoLongerWatchesTheOwner()
    {
        {
            TRecordingTray tray(FOwner.get());
            tray.ReduireSiFin = true;
            tray.Loaded();
        }
        ShowOwner();
        FOwner->showMinimized();
        QCoreApplication::processEvents();
        QVERIFY(FOwner->isVisible());
        QVERIFY(FOwner->close());
    }
};

QTEST_MAIN(TstPiconeBarreTache)
#include "tst_comp_PiconeBarreTache.moc"
