/*
 * Draws a push button entirely by itself while QPushButton keeps handling clicks, focus and the
 * pressed state. The scheme, the enabled state and the mouse position select the colours, and the
 * caption is split into lines at each paint. Scheme changes and the mouse entering or leaving only
 * request a repaint, so paintEvent is the one place that decides the look.
 */
#include "ui/u_comp_GradientButton.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

TGradientButton::TGradientButton(QWidget *parent) : QPushButton(parent)
{
    // Hot tracking: repaint in the hover colours while the mouse is over the button.
    setAttribute(Qt::WA_Hover);
}

// Delegates to the first constructor so that the hover attribute is set here too.
TGradientButton::TGradientButton(const QString &caption, TColorScheme scheme, QWidget *parent) : TGradientButton(parent)
{
    setText(caption);
    SetColorScheme(scheme);
}

void TGradientButton::SetColorScheme(TColorScheme scheme)
{
    if (scheme == FColorScheme)
        return;
    FColorScheme = scheme;
    update();
}

QStringList TGradientButton::CaptionLines() const
{
    // An empty caption still gives one empty line; "A#B" gives two, and "A#" a second, empty one.
    return text().split(QLatin1Char('#'));
}

TGradientColors TGradientButton::SchemeColors(TColorScheme scheme)
{
    switch (scheme) {
    case TColorScheme::csNeoGrass:
        // The values follow the field order of TGradientColors: top, bottom, hover top, hover
        // bottom, border.
        return {{214, 244, 186}, {126, 196, 72}, {232, 252, 212}, {150, 218, 96}, {72, 128, 40}};
    case TColorScheme::csNeoRose:
        return {{255, 222, 232}, {236, 128, 160}, {255, 236, 242}, {246, 154, 182}, {166, 62, 92}};
    case TColorScheme::csNeoDesert:
        return {{255, 230, 190}, {242, 160, 62}, {255, 242, 214}, {250, 184, 96}, {168, 98, 28}};
    case TColorScheme::csNeoSky:
        return {{218, 236, 255}, {118, 172, 234}, {234, 244, 255}, {146, 194, 246}, {48, 98, 158}};
    case TColorScheme::csNeoSun:
        return {{255, 250, 200}, {246, 208, 52}, {255, 253, 222}, {252, 224, 96}, {166, 136, 18}};
    }
    // Reached only by a value outside the enum, which is painted green; the call ends at once
    // because csNeoGrass has its own case.
    return SchemeColors(TColorScheme::csNeoGrass);
}

TGradientColors TGradientButton::DisabledColors()
{
    return {{236, 236, 236}, {196, 196, 196}, {236, 236, 236}, {196, 196, 196}, {150, 150, 150}};
}

void TGradientButton::paintEvent(QPaintEvent *)
{
    const TGradientColors colors = isEnabled() ? SchemeColors(FColorScheme) : DisabledColors();
    const bool hot = isEnabled() && underMouse();
    const bool down = isEnabled() && isDown();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel border on whole pixels: a 100-wide button gets
    // edges at 0.5 and 99.5, so the line stays sharp and is not cut off.
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient gradient(face.topLeft(), face.bottomLeft());
    const QColor top = hot ? colors.HotTop : colors.Top;
    const QColor bottom = hot ? colors.HotBottom : colors.Bottom;
    // Pressed, the light comes from below.
    gradient.setColorAt(0, down ? bottom : top);
    gradient.setColorAt(1, down ? top : bottom);
    QPainterPath path;
    path.addRoundedRect(face, 3, 3);
    painter.fillPath(path, gradient);
    painter.setPen(colors.Border);
    painter.drawPath(path);

    if (hasFocus()) {
        QPen focusPen(QColor(0, 0, 0, 140));
        focusPen.setStyle(Qt::DotLine);
        painter.setPen(focusPen);
        // Smoothing would blur the dots of a line lying on whole coordinates.
        painter.setRenderHint(QPainter::Antialiasing, false);
        // drawRect reaches one pixel beyond the rectangle's width, hence 4 against 3: on a
        // 100-wide button the frame runs from 3 to 96, leaving three pixels free on each side.
        painter.drawRect(rect().adjusted(3, 3, -4, -4));
    }

    painter.setPen(Qt::black);
    painter.setFont(font());
    const QFontMetrics metrics(font());
    const QStringList lines = CaptionLines();
    const int lineHeight = metrics.height();
    // Centres the block of lines: at height 40 with two lines of 15, y starts at 5, or 6 when
    // pressed. The one-pixel shift, also applied to x below, makes the caption move with the
    // press. Lines taller than the button give a negative y and overflow on both sides.
    int y = (height() - lineHeight * int(lines.size())) / 2 + (down ? 1 : 0);
    for (const QString &line : lines) {
        painter.drawText(QRect(down ? 1 : 0, y, width(), lineHeight), Qt::AlignHCenter | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

void TGradientButton::enterEvent(QEnterEvent *event)
{
    QPushButton::enterEvent(event);
    update();
}

void TGradientButton::leaveEvent(QEvent *event)
{
    QPushButton::leaveEvent(event);
    update();
}
