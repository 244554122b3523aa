// Saves a picture of the parameters dialog, filled as at a practice whose database lies on another
// computer, to the file named on the command line. Run it under a real X server (xvfb-run -a) for the
// documentation.

#include "core/u_objet_TContext.h"
#include "core/u_objet_THistory.h"
#include "u_screenshot_folder.h"
#include "ui/u_form_parametres_database.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc != 2) {
        qCritical("usage: screenshot_parameters_dialog <file.png>");
        return 2;
    }
    const TScreenshotFolder folder;
    const QString &appFolder = folder.AppFolder;
    if (!folder.WriteConfig(
            "[Settings]\r\nFrequenceSynchroInMinutes=5\r\nSynchroAutoStart=1\r\nCliniNovaDatabaseIsLocal=0\r\n"
            "CliniNovaDatabaseIP=192.168.1.20\r\n"
            "CliniNovaDatabasePathFileName=C:\\Program Files (x86)\\CliniNova 2\\Database\\BASE.CN2\r\n"
            "[MySQL_Database]\r\nHost=web.cabinet-veterinaire.fr\r\nPort=3306\r\nDatabaseName=cabinet\r\n"
            "Login=veto\r\nPassword=motdepasse\r\n"))
        return 1;
    QFile historyFile(appFolder + QStringLiteral("history.ini"));
    if (!historyFile.open(QIODevice::WriteOnly))
        return 1;
    historyFile.write("[Settings]\r\nLastDateTimeSynchroFrom=14/03/2024 09:30:05\r\n\r\n");
    historyFile.close();

    TContext context(appFolder);
    context.Load();
    THistory history(appFolder);
    history.Load();
    TFParametresDatabase dialog(context, history);
    dialog.InitDialog();
    dialog.show();
    QTimer::singleShot(500, [&] {
        const bool saved = dialog.grab().save(QString::fromLocal8Bit(argv[1]));
        QApplication::exit(saved ? 0 : 1);
    });
    return QApplication::exec();
}
