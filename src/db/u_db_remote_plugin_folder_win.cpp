#include "db/u_db_remote_plugin_folder.h"

#include <QCoreApplication>
#include <QDir>

void SetPluginFolder(MYSQL *handle)
{
    // Without a folder the library loads "<name>.dll" by its bare name, from wherever Windows finds one (a
    // server may name any module): with the program's folder, it loads a file of that folder or nothing.
    // The library passes the path to Windows in the system's code page; a folder name that code page
    // cannot hold gives a path to no file, so that nothing is loaded then either.
    const QByteArray folder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath()).toLocal8Bit();
    mysql_optionsv(handle, MYSQL_PLUGIN_DIR, folder.constData());
}
