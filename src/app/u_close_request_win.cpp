#include "app/u_close_request.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <windows.h>

namespace {

// The installer names it too.
const wchar_t WindowClass[] = L"TidewellInstance";

} // namespace

struct TCloseRequests::TImpl
{
    std::function<void()> OnClose;
    HWND Window = nullptr;

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message != WM_CLOSE)
            return DefWindowProcW(window, message, wParam, lParam);
        // The window itself stays: the program decides how it ends. The sender is answered at once.
        const auto *impl = reinterpret_cast<const TImpl *>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (impl && impl->OnClose)
            QMetaObject::invokeMethod(QCoreApplication::instance(), impl->OnClose, Qt::QueuedConnection);
        return 0;
    }
};

TCloseRequests::TCloseRequests(const QString &appFolder, std::function<void()> onClose) : d(std::make_unique<TImpl>())
{
    d->OnClose = std::move(onClose);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &TImpl::WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = WindowClass;
    // Registered once per process; a second registration fails harmlessly.
    RegisterClassExW(&windowClass);
    QString folder = QDir::toNativeSeparators(appFolder);
    while (folder.endsWith(QLatin1Char('\\')) && !folder.endsWith(QLatin1String(":\\")))
        folder.chop(1);
    // A popup never shown: no task-bar button, no place on the screen. Without it the installer only
    // waits for the program to end.
    d->Window = CreateWindowExW(WS_EX_TOOLWINDOW, WindowClass, reinterpret_cast<const wchar_t *>(folder.utf16()),
                                WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    if (d->Window)
        SetWindowLongPtrW(d->Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(d.get()));
}

TCloseRequests::~TCloseRequests()
{
    if (d->Window)
        DestroyWindow(d->Window);
}
