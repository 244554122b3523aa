/*
 * Finds a Firebird client library that this 64-bit program can load and, failing that, explains
 * why in French. FbClientCandidates turns the known places into an ordered list of full paths;
 * LoadFbClient walks such a list, drops files built for another processor and hands the rest to
 * the caller's open function. The first one that yields an entry point wins, and the reasons for
 * refusing the earlier ones are then dropped.
 */
#include "db/u_db_local_loader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtEndian>

namespace {

// The processor this program is built for, as Windows headers name it.
constexpr quint16 MachineX86_64 = 0x8664;
// Serves only to word the refusal; the 64-bit value alone is accepted.
constexpr quint16 MachineX86 = 0x14c;

QString Shown(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName);
}

QString ArchitectureName(quint16 machine)
{
    if (machine == MachineX86)
        return QStringLiteral("32 bits");
    if (machine == MachineX86_64)
        return QStringLiteral("64 bits");
    return QStringLiteral("d'un autre processeur");
}

} // namespace

// Only builds the text; nothing is raised here.
QString NoMasterInterfaceError()
{
    return QStringLiteral("fb_get_master_interface manque : ce n'est pas un client Firebird 3 ou plus récent");
}

// The order decides which client is used: the program's folder, then each installation's root
// followed by its bin folder, then the system path. Whether the files exist is not checked here.
QStringList FbClientCandidates(const TFbClientPlaces &places, const QString &libraryName)
{
    QStringList folders;
    if (!places.ProgramFolder.isEmpty())
        folders.append(places.ProgramFolder);
    for (const QString &installation : places.InstallationFolders) {
        if (installation.isEmpty())
            continue;
        folders.append(installation);
        folders.append(QDir(installation).filePath(QStringLiteral("bin")));
    }
    folders.append(places.SystemPath);

    QStringList candidates;
    QSet<QString> seen;
    for (const QString &folder : std::as_const(folders)) {
        // A relative folder of the search path would be taken from the current folder, where anyone may
        // have put a file of that name.
        if (folder.trimmed().isEmpty() || QDir::isRelativePath(QDir::fromNativeSeparators(folder)))
            continue;
        // Separators and redundant parts are evened out first, so that "C:\FB\" and "c:/fb" give
        // the same key below. The first spelling is the one kept.
        const QString candidate = QDir::cleanPath(QDir(QDir::fromNativeSeparators(folder)).filePath(libraryName));
        // Windows names are not case-sensitive: a folder named twice in two spellings is tried once.
        const QString key = candidate.toCaseFolded();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        candidates.append(candidate);
    }
    return candidates;
}

// Returns 0 for a file that cannot be read or is not a Windows executable. LoadFbClient takes 0 as
// unknown and still tries to open the file.
quint16 WindowsMachineOf(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // The DOS header names where the PE header starts; the processor is the first field after "PE\0\0".
    const QByteArray dos = file.read(0x40);
    if (dos.size() < 0x40 || !dos.startsWith("MZ"))
        return 0;
    const quint32 offset = qFromLittleEndian<quint32>(dos.constData() + 0x3c);
    if (!file.seek(offset))
        return 0;
    // Four signature bytes and the two of the processor: with a header at 0x80, the processor is
    // at 0x84.
    const QByteArray pe = file.read(6);
    // The literal keeps its two zero bytes, where a plain C string would end at "PE".
    if (pe.size() < 6 || !pe.startsWith(QByteArrayLiteral("PE\0\0")))
        return 0;
    return qFromLittleEndian<quint16>(pe.constData() + 4);
}

TFbClientLoad LoadFbClient(const QStringList &candidates, const QString &libraryName, const TFbClientOpener &open)
{
    TFbClientLoad load;
    QStringList refused;
    for (const QString &candidate : candidates) {
        // A missing file leaves no trace in refused, so the error lists only files that were
        // found.
        if (!QFileInfo(candidate).isFile())
            continue;
        const quint16 machine = WindowsMachineOf(candidate);
        // Tested before opening, as a 64-bit process cannot load a 32-bit library and this message
        // says so plainly.
        if (machine != 0 && machine != MachineX86_64) {
            refused.append(QStringLiteral("%1 est un client %2, le programme a besoin du client 64 bits")
                               .arg(Shown(candidate), ArchitectureName(machine)));
            continue;
        }
        const TFbClientOpening opening = open(candidate);
        if (opening.Entry) {
            load.Entry = opening.Entry;
            load.FileName = candidate;
            return load;
        }
        refused.append(QStringLiteral("%1 n'a pas pu être chargé (%2)").arg(Shown(candidate), opening.Error));
    }
    // Nothing refused means that no candidate existed, so the message names the places searched
    // instead.
    if (refused.isEmpty())
        load.Error = QStringLiteral("Client Firebird introuvable : %1 n'est ni à côté du programme, ni dans une "
                                    "installation de Firebird inscrite au registre, ni dans le chemin système. "
                                    "Installez le client Firebird 64 bits.")
                         .arg(libraryName);
    else
        load.Error = QStringLiteral("Client Firebird introuvable : ") + refused.join(QStringLiteral(" ; ")) +
                     QStringLiteral(". Installez le client Firebird 64 bits.");
    return load;
}
