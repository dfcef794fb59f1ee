// Every page's outlined button looks as the theme says: panel fill, on-surface text, no border.

#include "features/scan/scan_parts.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "support/test_main.h"

#include <QApplication>
#include <QTest>

using namespace talvix;

namespace {

// Draws each kind of outlined button in a real window, in both themes, and judges it by the pixels
// of a screenshot. The theme is switched before the button is made; sampled pixels are then
// compared with colours worked out from that theme. The measure is the largest difference in any
// one channel, so (10, 20, 30) against (12, 25, 29) gives 5.
int distance(QRgb a, QRgb b) {
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// Returns a button without a parent, which the caller must adopt. Any kind other than the two card
// names gives the scan button.
QWidget* make(const QString& kind) {
    if (kind == "card")
        return cardButton(CardButtonLook::outlined, QStringLiteral("Nothing is wrong, clear it"),
                          QStringLiteral("check"));
    if (kind == "busy-able card")
        return new CardButton(CardButtonLook::outlined, QStringLiteral("Check again"),
                              QStringLiteral("refresh"));
    auto* button = new scan::ScanButton(scan::ScanButton::Look::Outlined, QStringLiteral("New scan"),
                                        QStringLiteral("replay"));
    button->setOnPressed([] {});
    return button;
}

} // namespace

class OutlinedButtonsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AppTheme::instance().install(qApp); }
    // The rows with a light theme would otherwise leave it on for whatever runs next.
    void cleanup() { AppTheme::instance().setDark(true, false); }

    void panelFilledWithoutBorderInTheTextColour_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("dark");
        for (const char* kind : {"card", "busy-able card", "scan"})
            for (bool dark : {true, false})
                QTest::addRow("%s %s", kind, dark ? "dark" : "light") << QString(kind) << dark;
    }
    void panelFilledWithoutBorderInTheTextColour() {
        QFETCH(QString, kind);
        QFETCH(bool, dark);
        AppTheme::instance().setDark(dark, false);
        const ShieldColors& c = shield();
        QWidget window;
        // The window is painted in the theme's background, so the colour behind the button is
        // known exactly.
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, c.background);
        window.setPalette(palette);
        window.resize(400, 120);
        QWidget* button = make(kind);
        // From here the window owns the button and deletes it when the test ends.
        button->setParent(&window);
        button->resize(button->sizeHint());
        button->move(40, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QImage shot = window.grab().toImage();
        // The panel colour is blended over the background because that mix is what reaches the
        // screen if the panel is translucent.
        const QRgb fill = alphaBlend(c.panel, c.background).rgb();
        const QRect box = button->geometry();
        // Along the middle of the top and left edges: the fill, no border line.
        for (const QPoint& at :
             {QPoint(box.center().x(), box.top() + 1), QPoint(box.center().x(), box.top() + 4),
              QPoint(box.left() + 1, box.center().y()), QPoint(box.left() + 4, box.center().y())})
            QVERIFY2(distance(shot.pixel(at), fill) <= 3,
                     qPrintable(QStringLiteral("%1 at %2,%3, the fill is %4")
                                    .arg(QColor(shot.pixel(at)).name())
                                    .arg(at.x())
                                    .arg(at.y())
                                    .arg(QColor(fill).name())));
        // The text's strongest pixel is the on-surface colour, not the brand's.
        QRgb ink = fill;
        // The margins of 8 and 10 pixels keep the button's edges out of the search, leaving its
        // content.
        for (int y = box.top() + 8; y < box.bottom() - 8; ++y)
            for (int x = box.left() + 10; x < box.right() - 10; ++x)
                if (distance(shot.pixel(x, y), fill) > distance(ink, fill))
                    ink = shot.pixel(x, y);
        const QRgb text = AppTheme::instance().current().onSurface.rgb();
        // Looser than the 3 allowed for the fill, since smoothed glyph edges may never reach the
        // full text colour.
        QVERIFY2(distance(ink, text) <= 24,
                 qPrintable(QColor(ink).name() + " is not the text colour " + QColor(text).name()));
    }
};

TALVIX_TEST_MAIN(OutlinedButtonsTest)
#include "outlined_buttons_test.moc"
