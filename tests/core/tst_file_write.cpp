#include "core/u_objet_TContext.h"
#include "core/u_objet_THistory.h"
#include "core/u_objet_TKnownTlsHosts.h"
#include "fixtures/u_test_helpers.h"
#include "support/u_exceptions.h"
#include "support/u_file_write.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <functional>
#include <system_error>

// The three files the program saves whole (config.ini, history.ini, mysql_tls.ini) either take their new
// text whole or keep the old one byte for byte, and a save that fails says why: a write that stops after
// some bytes (a full disk, through the seam of the writer), a sync that fails, and a real full file system.
namespace {

enum class TFile
{
    Config,
    History,
    TlsHosts,
};

const QString NoSpace = QStringLiteral("No space left on device");

QString FileName(TFile file)
{
    switch (file) {
    case TFile::Config:
        return QStringLiteral("config.ini");
    case TFile::History:
        return QStringLiteral("history.ini");
    case TFile::TlsHosts:
        break;
    }
    return QStringLiteral("mysql_tls.ini");
}

// One save of the file in folder, each time with other values than the time before; a config.ini of many
// mappings, which the save keeps, so that it is larger than a page of the disk.
void Save(TFile file, const QString &folder, int round)
{
    switch (file) {
    case TFile::Config: {
        if (!QFile::exists(folder + QStringLiteral("config.ini"))) {
            QByteArray mappings = "[Table_clients]\r\nCanSynchro=1\r\nFieldCount=300\r\n";
            for (int n = 1; n <= 300; ++n)
                mappings += "MySQL_" + QByteArray::number(n) + "=colonne_" + QByteArray::number(n) + "\r\n";
            WriteBytes(folder + QStringLiteral("config.ini"), WithTableSections(mappings));
        }
        TContext context(folder);
        context.Load();
        context.Host = QStringLiteral("hôte-%1.cabinet.fr").arg(round);
        context.FrequenceSynchroInMinutes = round;
        context.Save();
        break;
    }
    case TFile::History: {
        THistory history(folder);
        history.SaveCycle({{QStringLiteral("clients"), TDateTime::Encode(2026, 1, 1 + round, 10, 0, 0), {4, 8}},
                           {QStringLiteral("events"), TDateTime::Encode(2026, 1, 1, 10, 0, 0), {}}});
        break;
    }
    case TFile::TlsHosts:
        TKnownTlsHosts(folder).RememberCertificate(QStringLiteral("web.cabinet.fr"), 3306 + round,
                                                   QStringLiteral("AB:CD"), false);
        break;
    }
}

// What the folder holds besides the file: a temporary file left behind would be a fault too.
QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The message of the save that fails, empty when it does not.
QString FailedSave(TFile file, const QString &folder, int round)
{
    try {
        Save(file, folder, round);
    } catch (const EInOutError &error) {
        return error.Message();
    }
    return QString();
}

// The part run as a child on a file system that is full: each file saved once while there is room, then
// again with no room at all, and again with room for a part of it only. One line a file on the output.
int SavesOnAFullDisk(const QString &folder)
{
    QTextStream out(stdout);
    const QString base = folder + QLatin1Char('/');
    for (const TFile file : {TFile::Config, TFile::History, TFile::TlsHosts})
        Save(file, base, 1);
    QFile fill(base + QStringLiteral("fill"));
    if (!fill.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        out << "cannot fill\n";
        return 1;
    }
    const QByteArray page(4096, 'x');
    while (fill.write(page) == page.size())
        ;
    int failures = 0;
    for (const bool partRoom : {false, true}) {
        // A page freed lets the write of config.ini, larger than a page, begin and stop short.
        if (partRoom && !fill.resize(fill.size() - page.size())) {
            out << "cannot free a page\n";
            return 1;
        }
        const QList<TFile> files =
            partRoom ? QList<TFile>{TFile::Config} : QList<TFile>{TFile::Config, TFile::History, TFile::TlsHosts};
        for (const TFile file : files) {
            const QString name = base + FileName(file);
            const QByteArray before = ReadBytes(name);
            const QString message = FailedSave(file, base, 2);
            const bool kept = ReadBytes(name) == before && !before.isEmpty();
            const bool told = message.contains(name) && message.contains(NoSpace);
            if (!kept || !told)
                ++failures;
            out << FileName(file) << (partRoom ? " part" : " none") << ": " << (kept ? "kept" : "CHANGED") << ", "
                << (told ? "told" : "NOT TOLD: " + message) << "\n";
        }
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

Q_DECLARE_METATYPE(TFile)

class TstWholeFileSaves : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir FHome; // the key of the protected passwords

private slots:
    void initTestCase() { qputenv("XDG_CONFIG_HOME", FHome.path().toLocal8Bit()); }

    void failedSaveKeepsTheOldFile_data()
    {
        QTest::addColumn<TFile>("file");
        QTest::addColumn<QString>("fault"); // the room the disk has for the new file, or a sync that fails
        QTest::addColumn<QString>("reason");
        const QString noSpace = QString::fromStdString(std::make_error_code(std::errc::no_space_on_device).message());
        const QString ioError = QString::fromStdString(std::make_error_code(std::errc::io_error).message());
        for (const TFile file : {TFile::Config, TFile::History, TFile::TlsHosts}) {
            const QByteArray name = FileName(file).toLatin1();
            QTest::addRow("%s, no room", name.constData()) << file << "none" << noSpace;
            QTest::addRow("%s, one byte", name.constData()) << file << "one" << noSpace;
            QTest::addRow("%s, half", name.constData()) << file << "half" << noSpace;
            QTest::addRow("%s, all but the last byte", name.constData()) << file << "last" << noSpace;
            QTest::addRow("%s, the sync fails", name.constData()) << file << "sync" << ioError;
        }
    }

    void failedSaveKeepsTheOldFile()
    {
        QFETCH(TFile, file);
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        const QString name = folder + FileName(file);
        Save(file, folder, 1);
        const QByteArray before = ReadBytes(name);
        const QStringList entries = Entries(folder);
        // The size of the new text, from a save of it elsewhere.
        QTemporaryDir other;
        QFile::copy(name, other.path() + QLatin1Char('/') + FileName(file));
        Save(file, other.path() + QLatin1Char('/'), 2);
        const qint64 size = ReadBytes(other.path() + QLatin1Char('/') + FileName(file)).size();

        QString message;
        {
            const qint64 room = fault == "one"    ? 1
                                : fault == "half" ? size / 2
                                : fault == "last" ? size - 1
                                : fault == "sync" ? size * 2
                                                  : 0;
            const TDiskFullSeam disk(room, fault == "sync");
            message = FailedSave(file, folder, 2);
            QVERIFY(disk.Failed());
        }
        QCOMPARE(ReadBytes(name), before);
        QCOMPARE(Entries(folder), entries);
        QVERIFY2(message.contains(name) && message.endsWith(reason), qPrintable(message));

        // With room again, the save goes through whole.
        QCOMPARE(FailedSave(file, folder, 2), QString());
        QCOMPARE(ReadBytes(name).size(), size);
        QCOMPARE(Entries(folder), entries);
    }

    // On a file system really full (a small tmpfs of a mount namespace of its own), where the system
    // allows one to be made.
    void realFullFileSystem()
    {
        const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
        if (unshare.isEmpty())
            QSKIP("no unshare here: a full file system cannot be made");
        QTemporaryDir mountPoint;
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        // As the user's root in a namespace of its own; where that is not allowed, as root itself.
        const QString script = QStringLiteral("mount -t tmpfs -o size=256k tmpfs \"$1\" || exit 90; "
                                              "exec \"$2\" --saves-on-a-full-disk \"$1\"");
        QString output;
        bool mounted = false;
        for (const QString &user : {QStringLiteral("-rm"), QStringLiteral("-m")}) {
            child.start(unshare, {user, QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
                                  mountPoint.path(), QCoreApplication::applicationFilePath()});
            QVERIFY(child.waitForFinished(60000));
            output = QString::fromLocal8Bit(child.readAll());
            mounted = child.exitCode() != 90 && !output.startsWith(QStringLiteral("unshare:"));
            if (mounted)
                break;
        }
        if (!mounted)
            QSKIP("a file system of its own cannot be mounted here: the real full disk is not tried");
        QVERIFY2(child.exitCode() == 0, qPrintable(output));
        QCOMPARE(output.count(QStringLiteral("kept, told")), 4);
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--saves-on-a-full-disk")
        return SavesOnAFullDisk(QString::fromLocal8Bit(argv[2]));
    TstWholeFileSaves test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_file_write.moc"
