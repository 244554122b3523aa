#include "app/u_common_app.h"
#include "db/u_db_local.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The application object comes first: the folder of the executable is known only through it.
    QApplication application(argc, argv);
    StartLocalClient();
    const int exitCode = RunTidewell(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    ShutdownLocalClient();
    return exitCode;
}
