#include "u_common_ui.h"

#include <QWidget>

void SafeSetFocus(QWidget *control)
{
    // isVisible() and isEnabled() already take every parent into account.
    if (control && control->isVisible() && control->isEnabled() && control->focusPolicy() != Qt::NoFocus)
        control->setFocus(Qt::OtherFocusReason);
}
