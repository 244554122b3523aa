#include "ui/u_common_window_title.h"

#include <QWidget>
#include <QWindow>
#include <windows.h>

void ShowTitleExactly(QWidget *window)
{
    if (!window->windowHandle())
        return;
    // Qt puts the program's name in place of an empty title; the title bar gets the title as it is.
    const QString title = window->windowTitle();
    SetWindowTextW(reinterpret_cast<HWND>(window->winId()), reinterpret_cast<const wchar_t *>(title.utf16()));
}
