/*
 * Checks that one application folder has one running instance, first with TSingleInstance objects
 * inside this process, then with a copy of the real executable as a child process while
 * RunTidewell plays the later start here. The lock file in the folder decides who is first, and a
 * local socket named from the folder carries the request to show the window. Child and test
 * process share FHome as configuration folder.
 */
#include "app/u_common_app.h"
#include "app/u_single_instance.h"
#include "ui/u_common_dialog_answers.h"
#include "ui/u_form_main.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

const QString AlreadyRunning = QStringLiteral("Tidewell est déjà lancé depuis ce dossier.");

// The program itself, copied into a folder of its own: it keeps its files beside its executable.
class TInstalledProgram
{
public:
    // QFile::copy keeps the permissions, so the copy can be executed. The offscreen platform lets
    // the child run without a display.
    explicit TInstalledProgram(const QString &home)
    {
        FProgram = FFolder.path() + QStringLiteral("/tidewell");
        QFile::copy(QStringLiteral(TIDEWELL_PROGRAM), FProgram);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
        FProcess.setProcessEnvironment(environment);
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    // Waiting after the kill makes sure that the process is gone before FProcess is destroyed and
    // the folder removed.
    ~TInstalledProgram()
    {
        FProcess.kill();
        FProcess.waitForFinished();
    }

    QString Folder() const { return FFolder.path() + QLatin1Char('/'); }
    QProcess &Process() { return FProcess; }

    // Started, and holding the folder once its lock file names it.
    bool Start()
    {
        FProcess.start(FProgram, {});
        if (!FProcess.waitForStarted())
            return false;
        // This QLockFile is only asked who holds the lock and never locks, so the probe cannot
        // take the folder from the child. waitForStarted tells no more than that the process
        // exists; the lock comes later, hence the polling for up to 10 seconds.
        QLockFile lock(Folder() + TSingleInstance::LockFileName());
        qint64 pid = 0;
        QString hostName;
        QString appName;
        return QTest::qWaitFor(
            [&] { return lock.getLockInfo(&pid, &hostName, &appName) && pid == FProcess.processId(); }, 10000);
    }

private:
    // Declared before FProcess and so destroyed after it: the folder outlives the process that
    // uses it.
    QTemporaryDir FFolder;
    QString FProgram;
    QProcess FProcess;
};

} // namespace

class TstSingleInstance : public QObject
{
    Q_OBJECT

    QTemporaryDir FHome; // the user's configuration folder, where the password key lives

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", FHome.path().toLocal8Bit());
        QLoggingCategory::setFilterRules(QStringLiteral("qt.core.qobject.connect.warning=false"));
    }
    // Answers left unused and boxes recorded by one test would otherwise count in the next.
    void cleanup() { TDialogAnswers::Clear(); }

    void secondInstanceOfAFolderAsksTheFirstToShowItsWindow()
    {
        QTemporaryDir folder;
        const QString appFolder = folder.path() + QLatin1Char('/');
        TSingleInstance first(appFolder);
        int showRequests = 0;
        QVERIFY(first.TryRunFirst([&showRequests] { ++showRequests; }));

        TSingleInstance second(appFolder);
        // The callback belongs to the instance that listens, so the second one must return false
        // without ever calling its own.
        QVERIFY(!second.TryRunFirst([] { QFAIL("a second instance listens"); }));
        // The request travels through the socket and is handled in the event loop, so the count is
        // polled.
        QTRY_COMPARE(showRequests, 1);

        // Another folder is another instance.
        QTemporaryDir other;
        TSingleInstance elsewhere(other.path() + QLatin1Char('/'));
        QVERIFY(elsewhere.TryRunFirst([] {}));
        // Leaves time for a stray request to arrive before the count is compared again.
        QTest::qWait(50);
        QCOMPARE(showRequests, 1);
    }

    void aStrangerOnTheSocketIsIgnored()
    {
        QTemporaryDir folder;
        const QString appFolder = folder.path() + QLatin1Char('/');
        TSingleInstance first(appFolder);
        int showRequests = 0;
        QVERIFY(first.TryRunFirst([&showRequests] { ++showRequests; }));
        // An unknown word with its line end, 4096 bytes without one, and "show" without its line
        // end: none may count as a request.
        for (const QByteArray &request : {QByteArray("quit\n"), QByteArray(4096, 'x'), QByteArray("show")}) {
            QLocalSocket socket;
            socket.connectToServer(TSingleInstance::SocketName(appFolder));
            QVERIFY(socket.waitForConnected(1000));
            socket.write(request);
            QVERIFY(socket.waitForBytesWritten(1000));
            socket.disconnectFromServer();
        }
        QTest::qWait(100);
        QCOMPARE(showRequests, 0);
    }

    // An instance killed between creating its lock file and writing its process ID in it.
    void aLockThatNamesNoOwnerIsTakenOver_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        // QLockFile writes the process ID, the application name and the host name on separate
        // lines; this content stops after the first.
        QTest::newRow("cut after the process ID") << QByteArray("4194305\n");
    }
    void aLockThatNamesNoOwnerIsTakenOver()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir folder;
        const QString appFolder = folder.path() + QLatin1Char('/');
        QFile leftover(appFolder + TSingleInstance::LockFileName());
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.write(content);
        leftover.close();

        TSingleInstance instance(appFolder);
        QVERIFY(instance.TryRunFirst([] {}));
        // And now it is this instance's lock, which the next one respects.
        TSingleInstance second(appFolder);
        // The refusal shows that the takeover left a lock with a valid owner, not just a file.
        QVERIFY(!second.TryRunFirst([] {}));
    }

    void theProgramStartedTwiceOnOneFolderEndsTheSecondAtOnce()
    {
        TInstalledProgram program(FHome.path());
        // The child must hold the folder first, or RunTidewell below could become the first
        // instance itself.
        QVERIFY(program.Start());

        // The message is shown inside RunTidewell, so its answer has to be queued before the call.
        TDialogAnswers::QueueEditMessage(btOk);
        QCOMPARE(RunTidewell(program.Folder()), 1);
        QCOMPARE(TDialogAnswers::Shown().size(), 1);
        // The own dialog sets the text below two line breaks.
        QCOMPARE(TDialogAnswers::Shown().at(0).Text, QStringLiteral("\r\n\r\n") + AlreadyRunning);
        // The second touched no file: the first writes its settings only at exit.
        QCOMPARE(QDir(program.Folder()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({QStringLiteral("tidewell"), TSingleInstance::LockFileName()}));
        QCOMPARE(program.Process().state(), QProcess::Running);
    }

    void theLockOfAKilledInstanceIsTakenOver()
    {
        TInstalledProgram program(FHome.path());
        QVERIFY(program.Start());
        program.Process().kill(); // SIGKILL: no chance to remove its lock
        QVERIFY(program.Process().waitForFinished());
        // The file has survived the kill, so the next start really meets a leftover lock.
        QVERIFY(QFile::exists(program.Folder() + TSingleInstance::LockFileName()));

        bool ran = false;
        // Queued before RunTidewell, which returns only when the program ends: the timer fires in
        // its event loop and closes the window. If no window is found, exit code 99 makes the test
        // fail instead of waiting forever.
        QTimer::singleShot(0, [&ran] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *window = qobject_cast<TFMain *>(widget)) {
                    ran = true;
                    window->close();
                }
            if (!ran)
                QApplication::exit(99);
        });
        QCOMPARE(RunTidewell(program.Folder()), 0);
        QVERIFY(ran);
        // No box means that the leftover lock was not taken for a running instance.
        QVERIFY(TDialogAnswers::Shown().isEmpty());
    }
};

QTEST_MAIN(TstSingleInstance)
#include "tst_single_instance.moc"
