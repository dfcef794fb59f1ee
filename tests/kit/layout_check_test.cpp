// The layout check's reading of a muted text's colour, on labels drawn as the pages draw them.

#include "kit/app_theme.h"
#include "kit/plain_label.h"
#include "support/layout_check.h"
#include "support/test_main.h"

#include <QLabel>
#include <QPainter>
#include <QTest>

using namespace talvix;
using namespace talvix::test;

namespace {

// A label whose palette asks for the muted colour but that paints its text in the foreground.
class OtherInkLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font());
        p.setPen(AppTheme::instance().foreground());
        p.drawText(contentsRect(), int(alignment()), text());
    }
};

// The background drawn over what lies under it at a quarter: a text still fading in, or a stale
// picture of it laid over it.
class Veil : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), withAlpha(shield().background, 0.25));
    }
};

} // namespace

class LayoutCheckTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { AppTheme::instance().setDark(true, false); }

    // Small anti-aliased text has few pixels of its full colour; which lighter shade is the
    // commonest depends on where its glyphs fall between pixels. A muted text drawn as it should
    // is read as muted at every size the pages use; one faded toward its background or painted
    // in another colour is still told.
    void mutedTextReadsAsItIsDrawn_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<double>("px");
        QTest::addColumn<QString>("drawn");
        for (bool dark : {false, true})
            for (double px : {11.5, 12.0, 12.5, 13.5})
                for (const char* drawn : {"muted", "veiled", "in the foreground"})
                    QTest::addRow("%s %.1f px %s", dark ? "dark" : "light", px, drawn) << dark << px << drawn;
    }
    void mutedTextReadsAsItIsDrawn() {
        QFETCH(bool, dark);
        QFETCH(double, px);
        QFETCH(QString, drawn);
        AppTheme::instance().setDark(dark, false);
        QWidget window;
        window.resize(640, 160);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, shield().background);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        QList<QLabel*> labels;
        int y = 12;
        for (const char* text : {"© 2026 Talvix Labs. All rights reserved.", "Neighbours' networks",
                                 "9 of 20 apps start with Windows"}) {
            QLabel* label =
                drawn == "in the foreground" ? new OtherInkLabel(text, &window) : plainText(text, &window);
            label->setFont(pixelFont(px));
            followThemeColour(label, &ShieldColors::muted);
            label->adjustSize();
            label->move(16, y);
            y += label->height() + 12;
            labels << label;
            if (drawn == "veiled") {
                auto* veil = new Veil(&window);
                veil->setGeometry(label->geometry());
                veil->raise();
            }
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList colours;
        for (const QString& line : layoutFindings(&window))
            if (line.startsWith(QLatin1String("colour:")))
                colours << line;
        if (drawn == "muted")
            QVERIFY2(colours.isEmpty(), qPrintable(colours.join('\n')));
        else
            QVERIFY2(colours.size() == labels.size(), qPrintable(QStringLiteral("%1 of %2 told:\n%3")
                                                                     .arg(colours.size())
                                                                     .arg(labels.size())
                                                                     .arg(colours.join('\n'))));
    }
};

TALVIX_TEST_MAIN(LayoutCheckTest)
#include "layout_check_test.moc"
