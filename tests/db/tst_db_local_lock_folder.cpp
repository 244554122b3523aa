#include "db/u_db_local.h"
#include "db/u_db_local_lock_folder.h"
#include "fixtures/u_practice_fixture.h"
#include "fixtures/u_test_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The name under which the embedded engine keeps the lock file of a database: its device and inode, each
// as 8 bytes in little-endian hexadecimal.
QString LockFileName(const QString &database)
{
    struct stat info;
    if (stat(QFile::encodeName(database).constData(), &info) != 0)
        return QString();
    QByteArray id;
    for (const quint64 part : {quint64(info.st_dev), quint64(info.st_ino)})
        for (int i = 0; i < 8; ++i)
            id.append(char((part >> (8 * i)) & 0xFF));
    return QStringLiteral("fb_lock_") + QString::fromLatin1(id.toHex());
}

// FIREBIRD_LOCK taken out while it lives, so that the folder is chosen as the program chooses it; put
// back, with the choice made again, when it goes.
class TNoLockVariable
{
public:
    TNoLockVariable() : FValue(qgetenv("FIREBIRD_LOCK")) { qunsetenv("FIREBIRD_LOCK"); }
    ~TNoLockVariable()
    {
        qputenv("FIREBIRD_LOCK", FValue);
        SetUpLockFolder(QStringLiteral("/tmp/firebird"));
    }
    TNoLockVariable(const TNoLockVariable &) = delete;
    TNoLockVariable &operator=(const TNoLockVariable &) = delete;

private:
    QByteArray FValue;
};

} // namespace

// The lock folder of the embedded engine (Linux): another user of the computer who makes it first, with a
// symbolic link under the name of a database's lock file, would have the engine truncate a file of this
// user's to 1 MiB. The folder must be this user's own, which no one else may enter.
class TstLocalLockFolder : public QObject
{
    Q_OBJECT

    QTemporaryDir FFolder;

private slots:
    void aFolderNotOfTheUsersOwnIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("refusal"); // empty: taken
        QTest::newRow("missing: made for the user alone") << "missing"
                                                          << "";
        QTest::newRow("the user's own") << "own"
                                        << "";
        QTest::newRow("a symbolic link") << "link"
                                         << "est un lien symbolique";
        QTest::newRow("open to others") << "open"
                                        << "est ouvert à d'autres utilisateurs (droits 755)";
        QTest::newRow("a file") << "file"
                                << "n'est pas un dossier";
        QTest::newRow("another user's") << "other"
                                        << "appartient à un autre utilisateur";
    }

    void aFolderNotOfTheUsersOwnIsRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, refusal);
        const QString folder = FFolder.filePath(kind + "/firebird-lock");
        QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
        const QByteArray path = QFile::encodeName(folder);
        if (kind == "own")
            QCOMPARE(mkdir(path.constData(), 0700), 0);
        if (kind == "link") {
            QVERIFY(QDir().mkpath(FFolder.filePath("elsewhere")));
            QVERIFY(QFile::link(FFolder.filePath("elsewhere"), folder));
        }
        if (kind == "open") {
            QCOMPARE(mkdir(path.constData(), 0700), 0);
            QCOMPARE(chmod(path.constData(), 0755), 0);
        }
        if (kind == "file")
            WriteBytes(folder, "x");
        if (kind == "other") {
            if (geteuid() != 0)
                QSKIP("only root can give a folder to another user");
            QCOMPARE(mkdir(path.constData(), 0700), 0);
            QCOMPARE(chown(path.constData(), 65534, 65534), 0);
        }

        const QString problem = CheckOwnFolder(folder);
        if (refusal.isEmpty()) {
            QCOMPARE(problem, QString());
            struct stat info;
            QCOMPARE(lstat(path.constData(), &info), 0);
            QVERIFY(S_ISDIR(info.st_mode));
            QCOMPARE(info.st_mode & 0777, mode_t(0700));
            return;
        }
        QCOMPARE(problem, "Le dossier des verrous de Firebird " + folder + " " + refusal +
                              " : la base CliniNova n'est pas ouverte, pour qu'un autre utilisateur de "
                              "l'ordinateur ne puisse pas faire écraser vos fichiers. Supprimez-le : le programme "
                              "le recréera pour vous seul");
    }

    // The planted folder: a link to a folder of someone else's, where the lock file's name links to a file
    // of the user's. The database is not opened, with the line, and the file keeps every byte.
    void aPlantedFolderTruncatesNothing()
    {
        const QString database = FFolder.filePath("BASE.FDB");
        TPracticeFixture::CreateLocalDatabase(database);
        const QString victim = FFolder.filePath("precieux.bin");
        WriteBytes(victim, QByteArray(3000000, 'v'));
        const QString planted = FFolder.filePath("planted");
        QVERIFY(QDir().mkpath(planted));
        QVERIFY(QFile::link(victim, planted + "/" + LockFileName(database)));
        const QString folder = FFolder.filePath("runtime/firebird-lock");
        QVERIFY(QDir().mkpath(FFolder.filePath("runtime")));
        QVERIFY(QFile::link(planted, folder));

        const TNoLockVariable unset;
        SetUpLockFolder(FFolder.filePath("no-shared-folder"), folder);
        QVERIFY(LockFolderProblem().contains("est un lien symbolique"));
        QVERIFY(!qEnvironmentVariableIsSet("FIREBIRD_LOCK"));
        TLocalDatabase session;
        session.DatabaseName = database;
        session.UserName = QStringLiteral("SYSDBA");
        try {
            session.Connect();
            QFAIL("the database was opened");
        } catch (const ELockFolderUnsafe &error) {
            QCOMPARE(error.Message(), LockFolderProblem());
        }
        QVERIFY(!session.Connected());
        QCOMPARE(QFileInfo(victim).size(), qint64(3000000));
        QCOMPARE(QDir(planted).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size(), 1);

        // Once the link is gone, the folder is made for the user alone and the database opens.
        QVERIFY(QFile::remove(folder));
        SetUpLockFolder(FFolder.filePath("no-shared-folder"), folder);
        QCOMPARE(LockFolderProblem(), QString());
        QCOMPARE(qEnvironmentVariable("FIREBIRD_LOCK"), folder);
        session.Connect();
        QVERIFY(session.Connected());
        session.Disconnect();
    }
};

QTEST_GUILESS_MAIN(TstLocalLockFolder)
#include "tst_db_local_lock_folder.moc"
