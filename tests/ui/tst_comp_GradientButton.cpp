#include "ui/u_common_ui.h"
#include "ui/u_comp_GradientButton.h"

#include <QImage>
#include <QTest>

Q_DECLARE_METATYPE(TColorScheme)

namespace {

enum class TLook
{
    Normal,
    Hot,
    Disabled,
};

QImage Paint(TColorScheme scheme, TLook look)
{
    TGradientButton button(QStringLiteral("Vider la base#MySQL"), scheme);
    button.setFont(TahomaFont(17, true));
    button.resize(160, 65);
    button.setEnabled(look != TLook::Disabled);
    button.setAttribute(Qt::WA_UnderMouse, look == TLook::Hot);
    return button.grab().toImage();
}

// A point of the face away from the text: near the top, in the middle.
QColor FaceTop(const QImage &image)
{
    return image.pixelColor(image.width() / 2, 4);
}

int DarkestLightness(const QImage &image)
{
    int darkest = 255 * 3;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            darkest = qMin(darkest, c.red() + c.green() + c.blue());
        }
    return darkest;
}

const TColorScheme AllSchemes[] = {TColorScheme::csNeoGrass, TColorScheme::csNeoRose, TColorScheme::csNeoDesert,
                                   TColorScheme::csNeoSky, TColorScheme::csNeoSun};

} // namespace

class TstGradientButton : public QObject
{
    Q_OBJECT

private slots:
    void captionIsSplitIntoLinesAtHash_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("one line") << QStringLiteral("Paramétrage") << QStringList{QStringLiteral("Paramétrage")};
        QTest::newRow("two lines") << QStringLiteral("Vider la base#MySQL")
                                   << QStringList{QStringLiteral("Vider la base"), QStringLiteral("MySQL")};
        QTest::newRow("empty line kept") << QStringLiteral("a##b")
                                         << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")};
    }
    void captionIsSplitIntoLinesAtHash()
    {
        QFETCH(QString, caption);
        QFETCH(QStringList, lines);
        TGradientButton button(caption, TColorScheme::csNeoSky);
        QCOMPARE(button.text(), caption);
        QCOMPARE(button.CaptionLines(), lines);
    }

    void eachSchemeHasItsOwnFaceAndHoverColours()
    {
        QList<QRgb> faces;
        for (const TColorScheme scheme : AllSchemes) {
            const QColor normal = FaceTop(Paint(scheme, TLook::Normal));
            QVERIFY(!faces.contains(normal.rgb()));
            faces.append(normal.rgb());
            QVERIFY(FaceTop(Paint(scheme, TLook::Hot)) != normal);
        }
    }

    void disabledLooksGreyWhateverTheScheme()
    {
        const QColor first = FaceTop(Paint(AllSchemes[0], TLook::Disabled));
        QCOMPARE(first.red(), first.green());
        QCOMPARE(first.green(), first.blue());
        for (const TColorScheme scheme : AllSchemes)
            QCOMPARE(FaceTop(Paint(scheme, TLook::Disabled)), first);
    }

    void textIsBlackInEveryState_data()
    {
        QTest::addColumn<TColorScheme>("scheme");
        QTest::addColumn<int>("look");
        const std::pair<TLook, const char *> looks[] = {
            {TLook::Normal, "normal"}, {TLook::Hot, "hot"}, {TLook::Disabled, "disabled"}};
        for (const TColorScheme scheme : AllSchemes)
            for (const auto &[look, name] : looks)
                QTest::addRow("scheme %d %s", int(scheme), name) << scheme << int(look);
    }
    void textIsBlackInEveryState()
    {
        QFETCH(TColorScheme, scheme);
        QFETCH(int, look);
        // No colour of a face or a border is that dark: only black text reaches it.
        QVERIFY(DarkestLightness(Paint(scheme, TLook(look))) < 40);
    }
};

QTEST_MAIN(TstGradientButton)
#include "tst_comp_GradientButton.moc"
