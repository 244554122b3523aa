#pragma once

#include <QColor>
#include <QPushButton>

// The named colour schemes of the gradient buttons. The colour carries meaning: green for an
// operation that can be started, rose for the button that interrupts the running one; the others are
// the fixed colours of the clear, parameters and reduce buttons.
enum class TColorScheme
{
    csNeoGrass,  // green
    csNeoRose,   // rose
    csNeoDesert, // orange
    csNeoSky,    // blue
    csNeoSun,    // yellow
};

// The colours one scheme paints with.
struct TGradientColors
{
    QColor Top;
    QColor Bottom;
    QColor HotTop; // while the mouse is over the button
    QColor HotBottom;
    QColor Border;
};

// A push button that paints itself: a vertical gradient in the colours of its scheme, the scheme's
// hover colours while the mouse is over it, a grey face when disabled and black text in every state.
// "#" in the caption is a line break; each line is centred. text() keeps the caption as given, "#"
// included.
class TGradientButton : public QPushButton
{
    Q_OBJECT

public:
    explicit TGradientButton(QWidget *parent = nullptr);
    TGradientButton(const QString &caption, TColorScheme scheme, QWidget *parent = nullptr);

    TColorScheme ColorScheme() const { return FColorScheme; }
    void SetColorScheme(TColorScheme scheme);

    // The caption as the lines the button shows.
    QStringList CaptionLines() const;

    static TGradientColors SchemeColors(TColorScheme scheme);
    static TGradientColors DisabledColors();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    TColorScheme FColorScheme = TColorScheme::csNeoGrass;
};
