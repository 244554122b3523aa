#include "db/u_db_local_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <windows.h>

namespace {

// Where the Firebird installer names the root folder of the installation.
const QString InstancesKey =
    QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Firebird Project\\Firebird Server\\Instances");

TFbClientPlaces WindowsPlaces()
{
    TFbClientPlaces places;
    places.ProgramFolder = QCoreApplication::applicationDirPath();
    // A 64-bit installation writes the registry's 64-bit view, a 32-bit one its 32-bit view; the second
    // is looked at too, so that a 32-bit client found there is named in the message.
    for (const QSettings::Format view : {QSettings::Registry64Format, QSettings::Registry32Format}) {
        const QString root = QSettings(InstancesKey, view).value(QStringLiteral("DefaultInstance")).toString();
        if (!root.isEmpty())
            places.InstallationFolders.append(root);
    }
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
        places.SystemPath.append(QString::fromWCharArray(system, int(length)));
    places.SystemPath.append(qEnvironmentVariable("PATH").split(QLatin1Char(';'), Qt::SkipEmptyParts));
    return places;
}

} // namespace

TFbClientOpening OpenFbClientLibrary(const QString &fileName)
{
    TFbClientOpening opening;
    // The client's own libraries (the C runtime of its compiler) lie beside it, in its installation: they are
    // looked for there first, then where the program looks for its own (its folder and the system's), never
    // in the current folder nor along PATH. A missing one must not open a system error box.
    DWORD previousMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    const HMODULE library =
        LoadLibraryExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(fileName).utf16()), nullptr,
                       LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    const DWORD error = GetLastError();
    SetThreadErrorMode(previousMode, nullptr);
    if (!library) {
        opening.Error = qt_error_string(int(error)).trimmed();
        return opening;
    }
    opening.Entry = reinterpret_cast<TFbGetMaster>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "fb_get_master_interface")));
    if (!opening.Entry) {
        opening.Error = NoMasterInterfaceError();
        FreeLibrary(library);
    }
    return opening;
}

TFbGetMaster FbClientEntry()
{
    static TFbGetMaster entry = nullptr;
    if (entry)
        return entry;
    const QString libraryName = QStringLiteral("fbclient.dll");
    const TFbClientLoad load =
        LoadFbClient(FbClientCandidates(WindowsPlaces(), libraryName), libraryName, &OpenFbClientLibrary);
    if (!load.Entry)
        throw EFbClientMissing(load.Error);
    entry = load.Entry;
    return entry;
}
