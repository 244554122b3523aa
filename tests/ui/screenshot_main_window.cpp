// Saves a picture of the main window, as a user sees it at rest with a few log lines, to the file named
// on the command line. Run it under a real X server (xvfb-run -a) for the documentation.

#include "core/u_objet_TContext.h"
#include "core/u_objet_THistory.h"
#include "support/u_clock.h"
#include "u_screenshot_folder.h"
#include "ui/u_form_main.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc != 2) {
        qCritical("usage: screenshot_main_window <file.png>");
        return 2;
    }
    const TScreenshotFolder folder;
    const QString &appFolder = folder.AppFolder;
    if (!folder.WriteConfig("[Settings]\r\nFrequenceSynchroInMinutes=5\r\n"))
        return 1;

    TContext context(appFolder);
    THistory history(appFolder);
    TFMain window(context, history, appFolder);
    {
        TClockOverride clock([] { return TDateTime::Encode(2024, 3, 14, 9, 30, 5); });
        window.AddToLog(QString(42, QLatin1Char('=')));
        window.AddToLog(QStringLiteral("Ordre : Démarrage synchronisation"));
        window.AddToLog(QStringLiteral("doSynchro -----------------------------------"));
        window.AddToLog(QStringLiteral("doConnectDatabaseLocale: OK"));
    }
    window.show();
    QTimer::singleShot(500, [&] {
        const QPixmap picture = window.screen()->grabWindow(window.winId());
        const bool saved = picture.save(QString::fromLocal8Bit(argv[1]));
        QApplication::exit(saved ? 0 : 1);
    });
    return QApplication::exec();
}
