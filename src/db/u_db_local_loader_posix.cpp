/*
 * Opens a client library by path through the dynamic loader, while the program's own entry point
 * comes straight from the linked library.
 */
#include "db/u_db_local_loader.h"

#include <QFile>
#include <dlfcn.h>
#include <firebird/Interface.h>

TFbClientOpening OpenFbClientLibrary(const QString &fileName)
{
    TFbClientOpening opening;
    // RTLD_NOW resolves the functions at once, so an unresolved one fails here and not at a later
    // call.
    void *library = dlopen(QFile::encodeName(fileName).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        opening.Error = QString::fromLocal8Bit(dlerror());
        return opening;
    }
    opening.Entry = reinterpret_cast<TFbGetMaster>(dlsym(library, "fb_get_master_interface"));
    if (!opening.Entry) {
        opening.Error = NoMasterInterfaceError();
        dlclose(library);
    }
    return opening;
}

TFbGetMaster FbClientEntry()
{
    return &Firebird::fb_get_master_interface;
}
