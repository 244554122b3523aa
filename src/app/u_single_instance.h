#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

// One running instance per program folder: two instances on one folder would write history.ini in
// turns and append to the same resume files.
//
// The first instance holds a lock file in the folder for its whole life; a lock left by an instance
// that died is taken over, also one it died before filling in. The first instance also listens on a
// local socket named after the folder, so that a second one can ask it to show its window before
// giving up. Only processes of the same user can reach that socket, and the only request it
// understands is "show the window".
//
// Threading: GUI thread only; the show request arrives through the event loop.
class TSingleInstance : public QObject
{
    Q_OBJECT

public:
    // appFolder ends with a separator. Nothing is touched until TryRunFirst.
    explicit TSingleInstance(const QString &appFolder);
    ~TSingleInstance() override;

    // Takes the folder's lock. True: this is the only instance, and it now listens for show requests,
    // which call onShowRequest. False: another instance holds the folder; it has been asked, where it
    // could be reached, to show its window. A lock that cannot be written at all (no write right in the
    // folder) counts as no other instance.
    bool TryRunFirst(std::function<void()> onShowRequest);

    // The name of the lock file in the program folder, and of the folder's local socket.
    static QString LockFileName();
    static QString SocketName(const QString &appFolder);

private:
    // True when this instance now holds the folder, or when no lock can be written there at all.
    bool TakeLock();
    void AskFirstToShow() const;
    void ReadRequests();

    QString FAppFolder;
    QLockFile FLock;
    std::unique_ptr<QLocalServer> FServer;
    std::function<void()> FOnShowRequest;
};
