#include "db/u_db_remote_plugin_folder.h"

void SetPluginFolder(MYSQL *)
{
    // The library's own folder, which it names by its full path: Debian installs the login methods there,
    // and only the system's administrator writes in it.
}
