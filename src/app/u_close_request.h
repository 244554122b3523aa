#pragma once

#include <QString>
#include <functional>
#include <memory>

// How the installer asks the program that runs from a folder to close before it replaces its files. On
// Windows the program keeps a hidden window of the class "TidewellInstance" whose title is its folder, as
// Windows names it (backslashes, no separator at the end); the installer (packaging/windows/tidewell.nsi)
// finds it by that folder and sends it WM_CLOSE. Elsewhere no installer replaces the program, and nothing
// listens (one source file per system, chosen by CMake).
//
// Threading: GUI thread only; the request arrives through the event loop.
class TCloseRequests
{
public:
    // Listens while it lives. onClose runs from the event loop, after the sender has been answered.
    // appFolder ends with a separator.
    TCloseRequests(const QString &appFolder, std::function<void()> onClose);
    ~TCloseRequests();
    TCloseRequests(const TCloseRequests &) = delete;
    TCloseRequests &operator=(const TCloseRequests &) = delete;

private:
    struct TImpl;
    std::unique_ptr<TImpl> d;
};
