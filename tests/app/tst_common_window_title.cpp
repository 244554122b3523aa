// The titles the window manager shows, read back from a real X server: the parameters dialog has none,
// and message boxes carry their own title and nothing else.
#include "app/u_common_app.h"
#include "u_modal_driver.h"
#include "ui/u_comp_GradientButton.h"
#include "ui/u_form_main.h"
#include "ui/u_form_parametres_database.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <xcb/xcb.h>

namespace {

xcb_connection_t *Connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_atom_t Atom(const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        Connection(), xcb_intern_atom(Connection(), 0, quint16(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// A text property of the window as the X server holds it.
QByteArray Property(QWidget *window, const char *name)
{
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(Connection(),
                               xcb_get_property(Connection(), 0, xcb_window_t(window->winId()), Atom(name),
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                               nullptr);
    QByteArray value;
    if (reply)
        value =
            QByteArray(static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    return value;
}

// What a window manager puts into the title bar: _NET_WM_NAME, or WM_NAME when there is none.
struct TTitle
{
    QByteArray NetWmName;
    QByteArray WmName;
};

TTitle TitleOf(QWidget *window)
{
    return {Property(window, "_NET_WM_NAME"), Property(window, "WM_NAME")};
}

} // namespace

class TstTitles : public QObject
{
    Q_OBJECT

    QTemporaryDir FHome; // the user's configuration folder, where the password key lives

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", FHome.path().toLocal8Bit());
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // No notification area on a bare X server.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.core.qobject.connect.warning=false"));
    }

    // Through the whole program, whose start-up decides how Qt forms titles.
    void titlesAreExactlyTheWindowsOwn()
    {
        QTemporaryDir folder;
        TTitle main;
        TTitle dialog;
        TTitle box;
        QTimer::singleShot(0, [&] {
            TFMain *window = nullptr;
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *found = qobject_cast<TFMain *>(widget))
                    window = found;
            if (!window || !QTest::qWaitForWindowExposed(window)) {
                QApplication::exit(99);
                return;
            }
            main = TitleOf(window);

            WhenModalShown([&](QWidget *shown) {
                dialog = TitleOf(shown);
                shown->close();
            });
            QTest::mouseClick(window->btnConfig, Qt::LeftButton);

            WhenModalShown([&](QWidget *shown) {
                box = TitleOf(shown);
                static_cast<QMessageBox *>(shown)->button(QMessageBox::Ok)->click();
            });
            window->ShowUnexpectedError(QStringLiteral("Une erreur imprévue"));
            window->close();
        });
        QCOMPARE(RunTidewell(folder.path() + QLatin1Char('/')), 0);

        QCOMPARE(main.NetWmName, QByteArray("CliniNova - Tidewell"));
        QCOMPARE(dialog.NetWmName, QByteArray());
        QCOMPARE(dialog.WmName, QByteArray());
        QCOMPARE(box.NetWmName, QByteArray("Erreur"));
    }
};

QTEST_MAIN(TstTitles)
#include "tst_common_window_title.moc"
