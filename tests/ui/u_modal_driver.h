#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

// Acts on the next modal dialog once it is shown and active, from the event loop the dialog runs, so
// that a test can answer a real dialog as a user would: with keys, clicks or a close request.
inline void WhenModalShown(std::function<void(QWidget *dialog)> action, int triesLeft = 10000)
{
    QTimer::singleShot(0, [action = std::move(action), triesLeft]() mutable {
        QWidget *dialog = QApplication::activeModalWidget();
        if (dialog && dialog->isActiveWindow()) {
            action(dialog);
        } else if (triesLeft > 0) {
            WhenModalShown(std::move(action), triesLeft - 1);
        } else if (dialog) {
            dialog->close(); // never leave a test hanging in a modal loop
        }
    });
}

// The widget keys go to in the dialog.
inline QWidget *KeyTarget(QWidget *dialog)
{
    QWidget *focus = QApplication::focusWidget();
    return focus && dialog->isAncestorOf(focus) ? focus : dialog;
}
