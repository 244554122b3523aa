/*
 * Tests the search for a usable Firebird client library. FbClientCandidates turns a set of folders
 * into an ordered list of file names, and LoadFbClient walks that list until an opener returns an
 * entry. TPlaces builds the folders on disk and fills them with tiny made-up libraries, while
 * TFakeOpener decides from a file's bytes whether it opens and records each request. The tests
 * compare that record, the result and the error line with what each case expects; the last one
 * calls OpenFbClientLibrary on a real library instead.
 */
#include "db/u_db_local_client.h"
#include "db/u_db_local_loader.h"
#include "fixtures/u_test_helpers.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

const QString LibraryName = QStringLiteral("fbclient.dll");

// Only the address matters: the tests compare it with load.Entry and do not call it, so the null
// result is never used.
Firebird::IMaster *FakeEntry()
{
    return nullptr;
}

// The start of a Windows library built for machine: its DOS header, then the PE header's first field.
QByteArray WindowsLibrary(quint16 machine)
{
    // 0x40 bytes of header, whose last four, at 0x3c, hold the offset of the PE header. That
    // offset is 0x40 because the signature is appended right behind.
    QByteArray bytes(0x40, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    qToLittleEndian<quint32>(0x40, bytes.data() + 0x3c);
    // The literal macro keeps both zero bytes, so four bytes are added; a plain C string would end
    // after "PE" and shift the machine field.
    bytes += QByteArrayLiteral("PE\0\0");
    QByteArray field(2, '\0');
    // Little-endian whatever the host: 0x8664 is stored as 64 86. With the padding the whole comes
    // to 64 + 4 + 2 + 64 = 134 bytes.
    qToLittleEndian<quint16>(machine, field.data());
    return bytes + field + QByteArray(64, '\0');
}

const QByteArray Client64 = WindowsLibrary(0x8664);
const QByteArray Client32 = WindowsLibrary(0x14c);
// A file that the opener below cannot open, as a library missing one of its own libraries.
const QByteArray Broken = QByteArrayLiteral("broken");

// The places of the search as folders of a temporary folder, named as the cases name them.
class TPlaces
{
public:
    // installation1/bin is created on disk but not listed in Places, so the search has to derive
    // it from installation1.
    TPlaces()
    {
        for (const QString &name : {QStringLiteral("program"), QStringLiteral("installation1"),
                                    QStringLiteral("installation1/bin"), QStringLiteral("installation2"),
                                    QStringLiteral("system"), QStringLiteral("path1"), QStringLiteral("path2")})
            QDir().mkpath(Folder(name));
        Places.ProgramFolder = Folder(QStringLiteral("program"));
        // As the registry gives it: native separators, a trailing one.
        Places.InstallationFolders = {QDir::toNativeSeparators(Folder(QStringLiteral("installation1")) + '/'),
                                      QString(), Folder(QStringLiteral("installation2"))};
        // Like the list above, this one has an empty entry in its middle, so every case also
        // checks that a nameless folder neither stops the search nor adds a file to open.
        Places.SystemPath = {Folder(QStringLiteral("system")), QString(), Folder(QStringLiteral("path1")),
                             Folder(QStringLiteral("path2"))};
    }

    QString Folder(const QString &name) const { return FRoot.filePath(name); }
    QString File(const QString &name) const { return QDir(Folder(name)).filePath(LibraryName); }
    void Put(const QString &name, const QByteArray &content) const { WriteBytes(File(name), content); }
    // The cases' clients: those that open, those that do not, the 32-bit ones.
    void PutAll(const QStringList &clients, const QStringList &broken, const QStringList &thirtyTwoBits) const
    {
        // The three loops write the same file name in a folder, so a case should name a place in
        // one list only.
        for (const QString &place : clients)
            Put(place, Client64);
        for (const QString &place : broken)
            Put(place, Broken);
        for (const QString &place : thirtyTwoBits)
            Put(place, Client32);
    }

    TFbClientPlaces Places;

private:
    // Removes the folders and their files when it goes, so a TPlaces must outlive the loading. It
    // is declared after Places and therefore built later, which is why Places is filled in the
    // constructor's body, where Folder() can already be used.
    QTemporaryDir FRoot;
};

// Opens what is not Broken, and remembers what it was asked to open.
struct TFakeOpener
{
    QStringList Opened;

    // The function returned holds a pointer to this object, which must stay alive and in place
    // while the function is in use.
    TFbClientOpener Opener()
    {
        return [this](const QString &fileName) {
            // Recorded before the content is looked at, so refused files are in the list too.
            Opened.append(fileName);
            TFbClientOpening opening;
            // A 32-bit client would open here. When a case expects it to be passed over,
            // LoadFbClient itself must have ruled it out before calling the opener.
            if (ReadBytes(fileName) == Broken)
                opening.Error = QStringLiteral("module introuvable");
            else
                opening.Entry = &FakeEntry;
            return opening;
        };
    }
};

} // namespace

class TstLocalLoader : public QObject
{
    Q_OBJECT

private slots:
    // The first three columns say which file goes where. "loaded" is the place that must win,
    // empty when none can, and "opened" lists the places whose file must reach the opener, in
    // order.
    void loadsTheFirstUsableClientInTheSearchOrder_data()
    {
        QTest::addColumn<QStringList>("clients");
        QTest::addColumn<QStringList>("broken");
        QTest::addColumn<QStringList>("thirtyTwoBits");
        QTest::addColumn<QString>("loaded");
        QTest::addColumn<QStringList>("opened");

        const QStringList none;
        QTest::newRow("beside the program first")
            << QStringList{"program", "installation1", "path1"} << none << none << "program" << QStringList{"program"};
        QTest::newRow("then the registry's installation") << QStringList{"installation1", "system", "path1"} << none
                                                          << none << "installation1" << QStringList{"installation1"};
        QTest::newRow("an installation's bin folder, as Firebird 2 has it")
            << QStringList{"installation1/bin", "path1"} << none << none << "installation1/bin"
            << QStringList{"installation1/bin"};
        // installation2 comes after the empty entry in InstallationFolders, so this also shows
        // that the search goes on past it.
        QTest::newRow("the second installation the registry names")
            << QStringList{"installation2", "path1"} << none << none << "installation2" << QStringList{"installation2"};
        QTest::newRow("then the system's folder")
            << QStringList{"system", "path1"} << none << none << "system" << QStringList{"system"};
        QTest::newRow("then the path, in its order")
            << QStringList{"path1", "path2"} << none << none << "path1" << QStringList{"path1"};
        QTest::newRow("the path's last folder")
            << QStringList{"path2"} << none << none << "path2" << QStringList{"path2"};
        QTest::newRow("a client that cannot be opened is passed over")
            << QStringList{"installation1"} << QStringList{"program"} << none << "installation1"
            << QStringList{"program", "installation1"};
        QTest::newRow("a 32-bit client is passed over without being opened")
            << QStringList{"path1"} << none << QStringList{"program", "installation2"} << "path1"
            << QStringList{"path1"};
        // The 32-bit client in program never reaches the opener, the broken one in system does,
        // and the empty "loaded" selects the error checks.
        QTest::newRow("none to be had") << none << QStringList{"system"} << QStringList{"program"} << QString()
                                        << QStringList{"system"};
    }

    void loadsTheFirstUsableClientInTheSearchOrder()
    {
        QFETCH(QStringList, clients);
        QFETCH(QStringList, broken);
        QFETCH(QStringList, thirtyTwoBits);
        QFETCH(QString, loaded);
        QFETCH(QStringList, opened);
        TPlaces places;
        places.PutAll(clients, broken, thirtyTwoBits);

        TFakeOpener opener;
        const TFbClientLoad load =
            LoadFbClient(FbClientCandidates(places.Places, LibraryName), LibraryName, opener.Opener());

        QStringList expectedOpened;
        for (const QString &place : opened)
            expectedOpened.append(places.File(place));
        // Comparing the whole list also proves that the search stops at the first success: in the
        // first case installation1 and path1 hold good clients, yet only program is opened.
        QCOMPARE(opener.Opened, expectedOpened);
        if (loaded.isEmpty()) {
            QVERIFY(!load.Entry);
            QVERIFY(load.Error.startsWith(QStringLiteral("Client Firebird introuvable : ")));
        } else {
            // The installation folders were given with a trailing separator, but the name must
            // come back in the form File() builds.
            QCOMPARE(load.FileName, places.File(loaded));
            QVERIFY(load.Entry == &FakeEntry);
            QVERIFY(load.Error.isEmpty());
        }
    }

    void aFolderNamedTwiceIsSearchedOnce()
    {
        TPlaces places;
        // Two more spellings of the program's folder, "program/." and "program/", at both ends of
        // the path. The library's plain name must still come once, and first.
        places.Places.SystemPath.prepend(places.Places.ProgramFolder + QStringLiteral("/."));
        places.Places.SystemPath.append(places.Places.ProgramFolder + '/');
        // No file has been put anywhere: the candidates are names to try, whether or not a file is
        // there.
        const QStringList candidates = FbClientCandidates(places.Places, LibraryName);
        QCOMPARE(candidates.count(places.File(QStringLiteral("program"))), 1);
        QCOMPARE(candidates.first(), places.File(QStringLiteral("program")));
    }

    // PATH may name folders relative to the current one, where anyone may have put a fbclient.dll.
    void aRelativeFolderOfThePathIsNeverSearched()
    {
        TPlaces places;
        // Taken before the path is changed, as the list that the relative entries must leave
        // untouched.
        const QStringList absolute = FbClientCandidates(places.Places, LibraryName);
        places.Places.SystemPath.prepend(QStringLiteral("."));
        // After the prepend the path reads ".", system, "bin", empty, path1, path2, so relative
        // names stand at the start, in the middle and at the end.
        places.Places.SystemPath.insert(2, QStringLiteral("bin"));
        places.Places.SystemPath.append(QStringLiteral("..\\lib"));
        QCOMPARE(FbClientCandidates(places.Places, LibraryName), absolute);
    }

    void tellsInOneLineWhyNoClientCanBeUsed_data()
    {
        QTest::addColumn<QStringList>("broken");
        QTest::addColumn<QStringList>("thirtyTwoBits");
        QTest::addColumn<QString>("line");

        QTest::newRow("no client anywhere")
            << QStringList() << QStringList()
            << "Client Firebird introuvable : fbclient.dll n'est ni à côté du programme, ni dans une installation de "
               "Firebird inscrite au registre, ni dans le chemin système. Installez le client Firebird 64 bits.";
        // Places without a library are not mentioned; only a file that was found gets its reason.
        QTest::newRow("the installation's client is a 32-bit one")
            << QStringList() << QStringList{"installation1"}
            << "Client Firebird introuvable : <installation1> est un client 32 bits, le programme a besoin du client "
               "64 bits. Installez le client Firebird 64 bits.";
        // program comes before path2 because the line follows the search, not the columns. The
        // words in brackets are the error that TFakeOpener gives.
        QTest::newRow("each client found and why, in the search order")
            << QStringList{"path2"} << QStringList{"program"}
            << "Client Firebird introuvable : <program> est un client 32 bits, le programme a besoin du client 64 bits "
               "; <path2> n'a pas pu être chargé (module introuvable). Installez le client Firebird 64 bits.";
    }

    void tellsInOneLineWhyNoClientCanBeUsed()
    {
        QFETCH(QStringList, broken);
        QFETCH(QStringList, thirtyTwoBits);
        QFETCH(QString, line);
        TPlaces places;
        places.PutAll({}, broken, thirtyTwoBits);
        // The temporary folder's name is known only at run time, so the cases write <path2> and
        // the like, replaced here by the full file name with native separators.
        for (const QString &place : broken + thirtyTwoBits)
            line.replace('<' + place + '>', QDir::toNativeSeparators(places.File(place)));

        TFakeOpener opener;
        const TFbClientLoad load =
            LoadFbClient(FbClientCandidates(places.Places, LibraryName), LibraryName, opener.Opener());
        QVERIFY(!load.Entry);
        QCOMPARE(load.Error, line);
        QVERIFY(!load.Error.contains('\n'));
    }

    // The system's own opening, on the client library the tests are linked to: the same library, so the
    // same master interface.
    void opensARealClientAndRefusesAnythingElse()
    {
        const TFbClientOpening client = OpenFbClientLibrary(QStringLiteral(FIREBIRD_CLIENT_LIBRARY));
        // Checked before the entry is called below, since a call through a null pointer would
        // crash the test instead of showing the error.
        QVERIFY2(client.Entry, qPrintable(client.Error));
        QCOMPARE(client.Entry(), FbMaster());

        QTemporaryDir folder;
        const QString text = folder.filePath(QStringLiteral("libfbclient.so.2"));
        // The file exists under a plausible library name, so the refusal has to come from its
        // content and not from its absence.
        WriteBytes(text, Broken);
        const TFbClientOpening refused = OpenFbClientLibrary(text);
        QVERIFY(!refused.Entry);
        QVERIFY(!refused.Error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstLocalLoader)
#include "tst_db_local_loader.moc"
