#include "app/u_single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace {

const QByteArray ShowRequest = QByteArrayLiteral("show\n");
constexpr int ConnectTimeoutMs = 1000;
// How long a lock file that names no owner is given to be completed by an instance starting meanwhile.
constexpr int UnnamedLockGraceMs = 500;

} // namespace

TSingleInstance::TSingleInstance(const QString &appFolder) : FAppFolder(appFolder), FLock(appFolder + LockFileName())
{
    // A living instance keeps its lock however long it runs; only a lock whose process is gone is stale.
    FLock.setStaleLockTime(0);
}

TSingleInstance::~TSingleInstance() = default;

QString TSingleInstance::LockFileName()
{
    return QStringLiteral("tidewell.lock");
}

QString TSingleInstance::SocketName(const QString &appFolder)
{
    // Socket names are short and flat: the folder is hashed, in its canonical form so that two ways of
    // naming one folder meet.
    const QString canonical = QDir(appFolder).canonicalPath();
    const QByteArray hash =
        QCryptographicHash::hash((canonical.isEmpty() ? appFolder : canonical).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("tidewell-") + QString::fromLatin1(hash.toHex().left(32));
}

bool TSingleInstance::TakeLock()
{
    const auto taken = [this] { return FLock.tryLock(0) || FLock.error() != QLockFile::LockFailedError; };
    const auto namesOwner = [this] {
        qint64 pid = 0;
        QString hostName;
        QString appName;
        return FLock.getLockInfo(&pid, &hostName, &appName);
    };
    if (taken())
        return true;
    // A lock naming its owner is stale only when that process is gone, which tryLock has already judged.
    // An instance killed between creating its lock file and writing its process ID in it leaves a file
    // that names nobody and that Qt never takes for stale: it would keep the program from starting for
    // good. Such a file is given the time an instance needs to complete it, then taken over.
    if (namesOwner())
        return false;
    QThread::msleep(UnnamedLockGraceMs);
    if (namesOwner())
        return false;
    FLock.removeStaleLockFile();
    return taken();
}

bool TSingleInstance::TryRunFirst(std::function<void()> onShowRequest)
{
    if (!TakeLock()) {
        AskFirstToShow();
        return false;
    }
    // A folder where no lock can be written (no write right) does not stop the program: it runs as it
    // would alone, and reports its own failures to write there.
    FOnShowRequest = std::move(onShowRequest);
    FServer = std::make_unique<QLocalServer>();
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = SocketName(FAppFolder);
    // We hold the lock, so a socket of that name is a leftover of an instance that died.
    QLocalServer::removeServer(name);
    connect(FServer.get(), &QLocalServer::newConnection, this, &TSingleInstance::ReadRequests);
    // Without the socket the program still runs; a second instance then only gets the message.
    FServer->listen(name);
    return true;
}

void TSingleInstance::AskFirstToShow() const
{
    QLocalSocket socket;
    socket.connectToServer(SocketName(FAppFolder));
    if (!socket.waitForConnected(ConnectTimeoutMs))
        return;
    socket.write(ShowRequest);
    socket.waitForBytesWritten(ConnectTimeoutMs);
    socket.disconnectFromServer();
}

void TSingleInstance::ReadRequests()
{
    while (QLocalSocket *socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const auto readRequest = [this, socket] {
            if (!socket->canReadLine()) {
                // Anything longer than the one request is not a request.
                if (socket->bytesAvailable() > ShowRequest.size())
                    socket->disconnectFromServer();
                return;
            }
            if (socket->readLine(ShowRequest.size() + 1) == ShowRequest && FOnShowRequest)
                FOnShowRequest();
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, this, readRequest);
        // The request may have arrived with the connection.
        readRequest();
    }
}
