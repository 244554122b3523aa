#include "app/u_common_app.h"
#include "app/u_library_search.h"
#include "db/u_db_local.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    RestrictLibrarySearch();
    // The application object comes first: the folder of the executable is known only through it.
    QApplication application(argc, argv);
    StartLocalClient();
    const int exitCode = RunTidewell(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    ShutdownLocalClient();
    return exitCode;
}
