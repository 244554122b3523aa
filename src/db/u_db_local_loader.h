#pragma once

#include "support/u_exceptions.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace Firebird {
class IMaster;
}

// Finding and loading the Firebird client library at run time. On Windows the client, fbclient.dll, is
// the one the practice's Firebird installation provides, so the program is not linked to it: it is
// looked for beside the program, then in the Firebird installations the registry names, then on the
// system path. On Linux the program is linked to libfbclient as usual, and the search below serves the
// tests only.

// The client library's one entry point: the master interface, from which everything else is reached.
using TFbGetMaster = Firebird::IMaster *(*)();

// No usable client library was found; the message is the line the log shows.
class EFbClientMissing : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

// Where the client may be, as the system tells it.
struct TFbClientPlaces
{
    // The folder of the program.
    QString ProgramFolder;
    // The root folders of the Firebird installations, in the order they are to be tried.
    QStringList InstallationFolders;
    // The system's own folder, then the folders of the search path, in order.
    QStringList SystemPath;
};

// The files to try, in order, each once: beside the program, then in each installation (its root, where
// Firebird 3 and later keep the client, then its bin folder, where Firebird 2 did), then in each folder
// of the system path.
QStringList FbClientCandidates(const TFbClientPlaces &places, const QString &libraryName);

// What opening one file gave: the entry point, or why it could not be had.
struct TFbClientOpening
{
    TFbGetMaster Entry = nullptr;
    QString Error;
};
using TFbClientOpener = std::function<TFbClientOpening(const QString &fileName)>;

struct TFbClientLoad
{
    TFbGetMaster Entry = nullptr;
    // The file loaded, when one was.
    QString FileName;
    // Without a client: one French line for the log, "Client Firebird introuvable : ..." with each file
    // found and why it could not be used.
    QString Error;
};

// Opens the first candidate that exists and gives the entry point. A Windows library built for another
// processor than the program's (a 32-bit fbclient.dll for the 64-bit program) is passed over without
// being opened, and so is one that cannot be opened; the search goes on with the next candidate.
TFbClientLoad LoadFbClient(const QStringList &candidates, const QString &libraryName, const TFbClientOpener &open);

// The processor a Windows executable or library is built for, from its header (0x8664 for x86-64,
// 0x14c for 32-bit x86); 0 for a file that is not one.
quint16 WindowsMachineOf(const QString &fileName);

// Why a library without the entry point cannot serve: a client older than Firebird 3.
QString NoMasterInterfaceError();

// ---- one source file per system (chosen by CMake)

// Opens a library file by its path and looks the entry point up in it. The library stays loaded for the
// life of the process.
TFbClientOpening OpenFbClientLibrary(const QString &fileName);

// The entry point of the client the program uses: the linked one on Linux; on Windows the one the search
// finds, looked for at each call until one is found. Raises EFbClientMissing when there is none.
TFbGetMaster FbClientEntry();
