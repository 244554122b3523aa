/*
 * Small independent helpers for focus, window placement and the common font; they share no state.
 */
#include "ui/u_common_ui.h"

#include <QScreen>
#include <QWidget>

void SafeSetFocus(QWidget *control)
{
    // isVisible() and isEnabled() already take every parent into account.
    if (control && control->isVisible() && control->isEnabled() && control->focusPolicy() != Qt::NoFocus)
        control->setFocus(Qt::OtherFocusReason);
}

void CenterOnScreen(QWidget *window, QSize outerSize)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    // QSize counts as empty when either side is zero or less, which covers the default argument.
    if (outerSize.isEmpty())
        outerSize = window->frameGeometry().size();
    // The area leaves out taskbars and may not start at zero: at x 1920 and 1920 wide, an 800-wide
    // window goes to 1920 + 560 = 2480.
    const QRect area = screen->availableGeometry();
    // move() places the frame's top-left corner.
    window->move(area.x() + (area.width() - outerSize.width()) / 2,
                 area.y() + (area.height() - outerSize.height()) / 2);
}

QFont TahomaFont(int pixelSize, bool bold)
{
    QFont font;
    // Families are tried in order; the second serves only where the first is missing.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}
