#include "kit_test_support.h"
#include "support/test_main.h"

#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/curves.h"
#include "kit/elided_label.h"
#include "kit/flow_layout.h"
#include "kit/glass_panel.h"
#include "kit/gradient_button.h"
#include "kit/icons.h"
#include "kit/kit_assets.h"
#include "kit/modal_overlay.h"
#include "kit/plain_label.h"
#include "kit/shadow.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRawFont>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>

using namespace talvix;

namespace {

QImage canvas(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// Starts `task` and records its result when it completes.
QCoro::Task<> kitPiecesRecord(QCoro::Task<bool> task, std::optional<bool>* out) {
    *out = co_await std::move(task);
}

QPushButton* kitPiecesButton(QWidget* window, const QString& text) {
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

} // namespace

class KitPiecesTest : public QObject {
    Q_OBJECT
private slots:
    void curves() {
        QVERIFY(qAbs(curves::easeInOut().valueForProgress(0.5) - 0.5) < 1e-6);
        QVERIFY(curves::easeIn().valueForProgress(0.25) < 0.25);  // slow start
        QVERIFY(curves::easeOut().valueForProgress(0.25) > 0.25); // quick start
        QCOMPARE(curves::beep(0), 0.0);
        QVERIFY(qAbs(curves::beep(0.18) - 1) < 1e-6);
        QVERIFY(qAbs(curves::beep(1)) < 1e-6);
        QVERIFY(curves::beep(0.09) > 0.5);
        QVERIFY(curves::beep(0.4) > curves::beep(0.6));
        QVERIFY(curves::outBack().valueForProgress(0.6) > 1.0);
    }

    void transparentShadowsDrawNothing() {
        clearShadowCache();
        QImage image = canvas(200, 200);
        const QImage before = image;
        QPainter p(&image);
        paintShadow(p, QRectF(40, 40, 100, 100), 20, {QColor(0, 0, 0, 0), QPointF(0, 8), 24});
        p.end();
        QCOMPARE(image, before);
        QCOMPARE(shadowCacheCount(), 0); // nothing blurred, nothing kept
    }

    void shadowsAreCachedAndFallBelowTheBox() {
        clearShadowCache();
        const int blursBefore = shadowBlurCount();
        QImage image = canvas(400, 400);
        {
            QPainter p(&image);
            paintShadow(p, QRectF(50, 50, 300, 250), 20, {QColor(0, 0, 0, 120), QPointF(0, 8), 24});
            paintShadow(p, QRectF(60, 60, 280, 200), 20, {QColor(0, 0, 0, 120), QPointF(0, 8), 24});
        }
        QCOMPARE(shadowBlurCount() - blursBefore, 1); // one blurred nine-patch serves both sizes
        {
            QPainter p(&image);
            paintShadow(p, QRectF(60, 60, 280, 200), 20, {QColor(0, 0, 0, 120), QPointF(0, 8), 24});
        }
        QCOMPARE(shadowBlurCount() - blursBefore, 1);
        QVERIFY(qRed(image.pixel(200, 310)) < 250);                        // below the box
        QVERIFY(qRed(image.pixel(200, 310)) < qRed(image.pixel(200, 42))); // offset downwards
        QCOMPARE(qRed(image.pixel(5, 5)), 255);
    }

    // A theme change shifts the shadow colour every frame: each new colour tints the blur made
    // once for the shape, and shows in that colour.
    void aNewShadowColourIsNotBlurredAgain() {
        clearShadowCache();
        const int blursBefore = shadowBlurCount();
        QImage image = canvas(400, 400);
        for (int i = 0; i < 10; ++i) {
            QPainter p(&image);
            paintShadow(p, QRectF(50, 50, 300, 250), 20, {QColor(i * 20, 0, 0, 120 + i), QPointF(0, 8), 24});
        }
        QCOMPARE(shadowBlurCount() - blursBefore, 1);
        QImage red = canvas(400, 400);
        {
            QPainter p(&red);
            paintShadow(p, QRectF(50, 50, 300, 250), 20, {QColor(255, 0, 0, 200), QPointF(0, 8), 24});
        }
        const QRgb below = red.pixel(200, 310);
        QVERIFY(qRed(below) > qGreen(below) + 20);
        QCOMPARE(shadowBlurCount() - blursBefore, 1);
    }

    // While the theme changes a colour asked again is still stretched, not composed: a switch
    // to and fro brings the same colours back, and an image per panel and frame emptied the
    // cache of the shadows at rest.
    void noShadowIsComposedDuringAThemeChange() {
        clearShadowCache();
        test::ManualAnimationDriver driver;
        AppTheme::instance().setDark(false);
        QVERIFY(AppTheme::instance().changing());
        const Shadow shadow{QColor(10, 20, 60, 150), QPointF(0, 8), 24};
        QImage image = canvas(400, 400);
        const auto paint = [&] {
            QPainter p(&image);
            paintShadow(p, QRectF(50, 50, 300, 250), 20, shadow);
        };
        paint();
        const int kept = shadowCacheCount();
        paint();
        paint();
        QCOMPARE(shadowCacheCount(), kept);
        driver.step(AppTheme::kChangeMs + 50);
        QVERIFY(!AppTheme::instance().changing());
        paint();
        const int atRest = shadowCacheCount();
        paint();
        QCOMPARE(shadowCacheCount(), atRest + 1); // at rest a colour asked again is composed
        AppTheme::instance().setDark(true, false);
    }

    // A colour's first paint stretches the patches straight onto the target; once asked again
    // the shadow is composed into one image. Both must show the same pixels.
    void aFirstShadowPaintMatchesTheComposedOne_data() {
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("dpr");
        QTest::newRow("card") << QRectF(50, 50, 300, 250) << 20.0 << 1.0;
        QTest::newRow("odd place and size") << QRectF(40.5, 37.25, 281.5, 203.75) << 14.0 << 1.0;
        QTest::newRow("high dpi") << QRectF(50, 50, 300, 250) << 20.0 << 2.0;
    }
    void aFirstShadowPaintMatchesTheComposedOne() {
        QFETCH(QRectF, box);
        QFETCH(double, radius);
        QFETCH(double, dpr);
        clearShadowCache();
        const Shadow shadow{QColor(10, 20, 60, 150), QPointF(0, 8), 24};
        const auto paint = [&] {
            QImage image(QSize(400, 400) * dpr, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            image.fill(QColor(230, 240, 250));
            QPainter p(&image);
            paintShadow(p, box, radius, shadow);
            return image;
        };
        const QImage first = paint();
        const int kept = shadowCacheCount();
        const QImage composed = paint();
        QCOMPARE(shadowCacheCount(), kept + 1); // the second paint composed and kept the image
        const QImage third = paint();
        QCOMPARE(third, composed);
        int worst = 0;
        qint64 shaded = 0;
        for (int y = 0; y < first.height(); ++y) {
            for (int x = 0; x < first.width(); ++x) {
                const QRgb a = first.pixel(x, y), b = composed.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
                shaded += qBlue(b) < 248;
            }
        }
        QVERIFY(shaded > 1000); // the shadow is there at all
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
    }

    // The shadow of a very tall card (one holding a long list) is not composed into an image of its
    // own however often it is painted (megabytes kept while the card is shown): it is stretched
    // from its patches each time, the same each time.
    void aTallCardsShadowIsNotKeptWhole() {
        clearShadowCache();
        const Shadow shadow{QColor(10, 20, 60, 150), QPointF(0, 8), 24};
        const QRectF box(40, 40, 900, 1400);
        const auto paint = [&] {
            QImage image(980, 1520, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(230, 240, 250));
            QPainter p(&image);
            paintShadow(p, box, 20, shadow);
            return image;
        };
        const QImage first = paint();
        const int kept = shadowCacheCount();
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(paint(), first);
            QCOMPARE(shadowCacheCount(), kept);
        }
    }

    // A page switch lets go of the shadows of the page left (images of its cards' sizes, which
    // piled up page after page) and keeps those the new page painted, which look the same.
    void aPageSwitchLetsGoOfTheShadowsOfThePageLeft() {
        clearShadowCache();
        const Shadow shadow{QColor(10, 20, 60, 150), QPointF(0, 8), 24};
        const auto paint = [&](const QRectF& box) {
            QImage image(600, 400, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(230, 240, 250));
            QPainter p(&image);
            paintShadow(p, box, 20, shadow);
            return image;
        };
        const QRectF left(40, 40, 300, 200), next(60, 50, 420, 260);
        paint(left);
        paint(left);
        const int leftOnly = shadowCacheCount();
        QVERIFY(leftOnly > 0);
        beginShadowRound();
        paint(next);
        const QImage shown = paint(next);
        const int both = shadowCacheCount();
        QVERIFY(both > leftOnly);
        releaseShadowsOfEarlierRounds();
        // The left box's composed image goes (and the mask, which the new page's paints did not
        // need: its tint of the same colour was kept).
        QCOMPARE(shadowCacheCount(), both - 2);
        const int blurs = shadowBlurCount();
        QCOMPARE(paint(next), shown);
        QCOMPARE(shadowBlurCount(), blurs);
    }

    // The frames of an animation that eases a shadow's alpha (a card's lift) each ask for a colour
    // of its own, several times while the frame repaints: they share one picture per shape, and
    // each shows its own colour, as the box blurred directly in it.
    void aLiftsFramesShareTheirPictures_data() {
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<double>("dpr");
        QTest::newRow("card") << QRectF(50, 50, 300, 250) << 1.0;
        QTest::newRow("short pill") << QRectF(40, 60, 320, 40) << 1.0;
        QTest::newRow("high dpi") << QRectF(50, 50, 300, 250) << 2.0;
    }
    void aLiftsFramesShareTheirPictures() {
        QFETCH(QRectF, box);
        QFETCH(double, dpr);
        clearShadowCache();
        const auto shadowAt = [](int alpha) {
            return Shadow{QColor(20, 90, 200, alpha), QPointF(0, 10), 28};
        };
        const auto paint = [&](int alpha) {
            QImage image(QSize(400, 400) * dpr, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            image.fill(Qt::transparent);
            QPainter p(&image);
            for (int repaint = 0; repaint < 3; ++repaint)
                paintEasingShadow(p, box, 20, shadowAt(alpha));
            return image;
        };
        paint(1);
        const int firstFrame = shadowCacheCount();
        for (int alpha = 2; alpha <= 46; ++alpha)
            paint(alpha);
        QVERIFY2(shadowCacheCount() <= firstFrame + 1, qPrintable(QString::number(shadowCacheCount())));
        QImage direct(QSize(400, 400) * dpr, QImage::Format_ARGB32_Premultiplied);
        direct.fill(Qt::transparent);
        {
            QPainter p(&direct);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(dpr, dpr);
            p.setPen(Qt::NoPen);
            p.setBrush(shadowAt(200).color);
            p.drawRoundedRect(box.translated(shadowAt(200).offset), 20, 20);
        }
        blurImage(direct, blurSigma(shadowAt(200).blur) * dpr);
        // One paint of the frame (three over one another would darken it).
        QImage frame(QSize(400, 400) * dpr, QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(dpr);
        frame.fill(Qt::transparent);
        {
            QPainter p(&frame);
            paintEasingShadow(p, box, 20, shadowAt(200));
        }
        int worst = 0;
        for (int y = 0; y < direct.height(); y += 3) {
            for (int x = 0; x < direct.width(); x += 3) {
                const QRgb a = frame.pixel(x, y), b = direct.pixel(x, y);
                worst = std::max({worst, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        }
        QVERIFY2(worst <= 6, qPrintable(QString::number(worst)));
    }

    // White coverage blurred through its alpha alone is the full blur, to the byte.
    void coverageBlurIsTheFullBlur_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("stroke");
        QTest::addColumn<double>("sigma");
        QTest::addRow("filled crest") << QSize(210, 210) << false << 23.2;
        QTest::addRow("stroked crest") << QSize(210, 210) << true << 8.0;
        QTest::addRow("odd size, small blur") << QSize(97, 61) << false << 1.3;
        QTest::addRow("wide, thin stroke") << QSize(301, 45) << true << 3.5;
        QTest::addRow("blur wider than the image") << QSize(40, 30) << false << 40.0;
    }
    void coverageBlurIsTheFullBlur() {
        QFETCH(QSize, size);
        QFETCH(bool, stroke);
        QFETCH(double, sigma);
        QImage coverage(size, QImage::Format_ARGB32_Premultiplied);
        coverage.fill(Qt::transparent);
        {
            QPainter p(&coverage);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.moveTo(size.width() * 0.5, size.height() * 0.1);
            path.cubicTo(size.width() * 0.9, size.height() * 0.2, size.width() * 0.8, size.height() * 0.7,
                         size.width() * 0.5, size.height() * 0.93);
            path.cubicTo(size.width() * 0.2, size.height() * 0.7, size.width() * 0.1, size.height() * 0.2,
                         size.width() * 0.5, size.height() * 0.1);
            if (stroke)
                p.strokePath(path, QPen(Qt::white, 4.3));
            else
                p.fillPath(path, Qt::white);
        }
        QImage full = coverage, fast = coverage;
        blurImage(full, sigma);
        blurCoverage(fast, sigma);
        QCOMPARE(fast, full);
        QVERIFY(fast != coverage);
    }

    // The stretched nine-patch matches a shadow blurred at the box's own size.
    void ninePatchMatchesADirectBlur() {
        const QRectF box(60, 60, 260, 180);
        const Shadow shadow{QColor(0, 0, 0, 200), QPointF(0, 8), 24};
        QImage patched(400, 340, QImage::Format_ARGB32_Premultiplied);
        patched.fill(Qt::transparent);
        {
            QPainter p(&patched);
            paintShadow(p, box, 20, shadow);
        }
        QImage direct(400, 340, QImage::Format_ARGB32_Premultiplied);
        direct.fill(Qt::transparent);
        {
            QPainter p(&direct);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(shadow.color);
            p.drawRoundedRect(box.translated(shadow.offset), 20, 20);
        }
        blurImage(direct, blurSigma(shadow.blur));
        int worst = 0;
        for (int y = 0; y < direct.height(); y += 3) {
            for (int x = 0; x < direct.width(); x += 3)
                worst = std::max(worst, std::abs(qAlpha(patched.pixel(x, y)) - qAlpha(direct.pixel(x, y))));
        }
        QVERIFY2(worst <= 6, qPrintable(QString::number(worst)));
    }

    // A card's shadow and a button's glow near its panel's edge paint beyond the card widget
    // that wraps the panel, the glow above the panel's surface and below the button.
    void shadowsAndGlowsPaintPastTheirWrappers() {
        QWidget window;
        window.resize(600, 400);
        auto* outer = new QVBoxLayout(&window);
        outer->setContentsMargins(80, 80, 80, 80);
        auto* card = new QFrame; // a card class of its own: a wrapper that is not a plain widget
        passShadowsThrough(card);
        outer->addWidget(card);
        auto* cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(0, 0, 0, 0);
        auto* body = new QWidget;
        auto* kitPiecesButton =
            new GradientButton(QStringLiteral("Start"), QStringLiteral("play_arrow"), [] {});
        (new QVBoxLayout(body))->addWidget(kitPiecesButton);
        body->layout()->setContentsMargins(0, 0, 0, 0);
        auto* panel = new GlassPanel(body, QMargins(8, 8, 8, 8));
        cardLayout->addWidget(panel);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        BackLayer* surface = panel->backLayer();
        BackLayer* glow = nullptr;
        for (BackLayer* layer : window.findChildren<BackLayer*>())
            if (layer->owner() == kitPiecesButton)
                glow = layer;
        QVERIFY(glow);
        QCOMPARE(surface->parentWidget(), &window);
        QCOMPARE(glow->parentWidget(), &window);
        QVERIFY(window.rect().contains(surface->geometry()));
        QVERIFY(window.rect().contains(glow->geometry()));
        const QObjectList& stack = window.children();
        QVERIFY(stack.indexOf(surface) < stack.indexOf(glow));
        QVERIFY(stack.indexOf(glow) < stack.indexOf(card));
        // The panel moving again (a theme change, a resize) keeps that order.
        window.resize(640, 420);
        QCoreApplication::processEvents();
        QVERIFY(window.children().indexOf(surface) < window.children().indexOf(glow));
    }

    // An opaque picture deep in the owner keeps the layer from painting under it again when
    // something on it moves; once it is see-through, hidden or let go the layer paints as before.
    void aCoverKeepsTheLayerFromPaintingUnderIt() {
        QWidget window;
        window.resize(300, 200);
        auto* owner = new QWidget(&window);
        owner->setGeometry(40, 40, 200, 120);
        QList<QRegion> painted;
        BackLayer* layer = nullptr;
        layer = new BackLayer(owner, [&](QPainter&, const QRectF&) { painted << layer->paintingRegion(); });
        layer->setMargins(QMargins(10, 10, 10, 10));
        auto* middle = new QWidget(owner);
        middle->setGeometry(10, 10, 180, 100);
        auto* cover = new QWidget(middle);
        cover->setGeometry(10, 10, 100, 60);
        auto* moving = new QWidget(cover);
        moving->setGeometry(20, 20, 30, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect coverInLayer(cover->mapTo(&window, QPoint()) - layer->mapTo(&window, QPoint()),
                                 cover->size());
        const auto frame = [&](QWidget* dirty) {
            QCoreApplication::processEvents();
            painted.clear();
            dirty->update();
            QCoreApplication::processEvents();
            return painted.size();
        };
        QCOMPARE(frame(moving), 1);
        cover->setAttribute(Qt::WA_OpaquePaintEvent);
        layer->setCover(cover, true);
        QCOMPARE(frame(moving), 0);
        QCOMPARE(frame(middle), 1); // only what lies beside the cover
        const QRect middleInLayer(middle->mapTo(&window, QPoint()) - layer->mapTo(&window, QPoint()),
                                  middle->size());
        QCOMPARE(painted.first(), QRegion(middleInLayer) - QRegion(coverInLayer));
        cover->setAttribute(Qt::WA_OpaquePaintEvent, false);
        QCOMPARE(frame(moving), 1);
        cover->setAttribute(Qt::WA_OpaquePaintEvent);
        layer->setCover(cover, false);
        QCOMPARE(frame(moving), 1);
    }

    void flowLayoutWraps() {
        QWidget host;
        auto* flow = new FlowLayout(&host, 10, 8);
        QList<QWidget*> items;
        for (int i = 0; i < 5; ++i) {
            auto* w = new QWidget;
            w->setFixedSize(100, 30);
            flow->addWidget(w);
            items << w;
        }
        QCOMPARE(flow->heightForWidth(330), 30 + 8 + 30); // three fit in 320 px
        QCOMPARE(flow->heightForWidth(319), 30 + 8 + 30 + 8 + 30);
        QCOMPARE(flow->heightForWidth(600), 30);
        flow->setGeometry(QRect(0, 0, 330, 100));
        QCOMPARE(items[2]->geometry().topLeft(), QPoint(220, 0));
        QCOMPARE(items[3]->geometry().topLeft(), QPoint(0, 38));
        items[0]->hide();
        flow->setGeometry(QRect(0, 0, 330, 100));
        QCOMPARE(items[1]->geometry().topLeft(), QPoint(0, 0));
    }

    void elidedLabel() {
        ElidedLabel label(QStringLiteral("C:\\Users\\someone\\Downloads\\a very long name.exe"));
        label.resize(2000, 20);
        QCOMPARE(label.shownText(), label.text());
        label.resize(90, 20);
        QVERIFY(label.shownText().endsWith(QChar(0x2026)));
        QVERIFY(label.shownText().size() < label.text().size());
        // The shortened line is kept until the text, font or width change.
        const QString cut = label.shownText();
        QFont small = label.font();
        small.setPixelSize(4);
        label.setFont(small);
        QVERIFY(label.shownText().size() > cut.size());
        label.setElideMode(Qt::ElideLeft);
        QVERIFY(label.shownText().startsWith(QChar(0x2026)) || label.shownText() == label.text());
        label.setText(QStringLiteral("<b>two\nlines</b>"));
        label.resize(2000, 20);
        QCOMPARE(label.shownText(), QStringLiteral("<b>two lines</b>")); // plain text, one line
    }

    // A wrapped label remembers its heights; each one must still be what a fresh label of the same
    // text, font and margins gives, after every change of them and at more widths than it keeps.
    void wrappedLabelHeightsFollowTheirText() {
        QLabel* label = plainLabel(QString(), 14, QFont::Normal, {}, true);
        std::unique_ptr<QLabel> owner(label);
        const auto fresh = [&](int width) {
            QLabel reference(label->text());
            reference.setTextFormat(label->textFormat());
            reference.setWordWrap(true);
            reference.setFont(label->font());
            reference.setContentsMargins(label->contentsMargins());
            return reference.heightForWidth(width);
        };
        const QString longText = QStringLiteral("Signing in is optional. It connects this computer to your "
                                                "Talvix account and the devices you protect with it.");
        const QList<std::function<void()>> changes = {
            [&] { label->setText(longText); },
            [&] { label->setText(QStringLiteral("One short line.")); },
            [&] { label->setContentsMargins(0, 6, 0, 6); },
            [&] { label->setFont(pixelFont(20)); },
            [&] { label->setText(longText); },
        };
        for (const auto& change : changes) {
            change();
            for (int width : {386, 120, 386})
                QCOMPARE(label->heightForWidth(width), fresh(width));
        }
        // More widths than it keeps, twice over.
        for (int round = 0; round < 2; ++round) {
            for (int width : {120, 386, 200, 90, 600, 240, 386})
                QCOMPARE(label->heightForWidth(width), fresh(width));
        }
    }

    // Where no Segoe UI face is installed the body text is the bundled Roboto, in the theme's order
    // of faces; its 600 weight keeps the widest sidebar label whole in its 140 px.
    void bodyTextFallsBackToTheBundledRoboto() {
        ensureKitAssets();
        const QFont font = AppTheme::dark().font();
        QCOMPARE(font.families(), QStringList({"Segoe UI Variable Text", "Segoe UI", "Roboto"}));
        if (QFontDatabase::hasFamily("Segoe UI"))
            QSKIP("a Segoe UI face is installed here");
        QFont label = font;
        label.setPixelSize(15);
        label.setWeight(QFont::DemiBold);
        QCOMPARE(QFontInfo(label).family(), QString("Roboto"));
        QVERIFY(QFontInfo(label).bold() || QFontInfo(label).weight() >= QFont::Medium);
        QVERIFY(QFontMetricsF(label).horizontalAdvance("Internet Security") <= 140);
    }

    // The icon fonts hold the glyphs of the table alone: each row's glyph is there, in its own
    // font (not a fallback), and draws something.
    void everyIconHasItsGlyph_data() {
        QTest::addColumn<bool>("filled");
        QTest::addColumn<QString>("family");
        QTest::addRow("filled") << true << kIconsFilledFamily;
        QTest::addRow("outlined") << false << kIconsOutlinedFamily;
    }
    void everyIconHasItsGlyph() {
        QFETCH(bool, filled);
        QFETCH(QString, family);
        const IconStyle style = filled ? IconStyle::Filled : IconStyle::Outlined;
        const QRawFont raw = QRawFont::fromFont(iconFont(24, style));
        QCOMPARE(raw.familyName(), family);
        const QStringList names = iconNames();
        QVERIFY(names.size() > 100);
        for (const QString& name : names) {
            const std::optional<char16_t> glyph = iconCodePoint(name, style);
            QVERIFY2(glyph, qPrintable(name));
            QVERIFY2(raw.supportsCharacter(QChar(*glyph)), qPrintable(name));
            const QList<quint32> index = raw.glyphIndexesForString(QString(QChar(*glyph)));
            QVERIFY2(index.size() == 1 && index.first() != 0, qPrintable(name));
            QVERIFY2(!raw.pathForGlyph(index.first()).isEmpty(), qPrintable(name));
        }
    }

    void iconLookup() {
        QCOMPARE(iconCodePoint(u"check"), std::optional<char16_t>(0xE5CA));
        QCOMPARE(iconCodePoint(u"shield", IconStyle::Filled), std::optional<char16_t>(0xE9E0));
        QCOMPARE(iconCodePoint(u"radio_button_unchecked", IconStyle::Outlined),
                 std::optional<char16_t>(0xE084));
        QCOMPARE(iconCodePoint(u"radio_button_unchecked", IconStyle::Filled),
                 std::optional<char16_t>(0xE836));
        QVERIFY(!iconCodePoint(u"no_such_icon"));
        QVERIFY(!iconCodePoint(u""));
        QCOMPARE(iconCodePoint(u"account_circle"), std::optional<char16_t>(0xE853)); // first row
        QCOMPARE(iconCodePoint(u"wifi_off"), std::optional<char16_t>(0xE648));       // near the end
        QCOMPARE(QFontInfo(iconFont(24)).family(), kIconsOutlinedFamily);
        QCOMPARE(QFontInfo(iconFont(24, IconStyle::Filled)).family(), kIconsFilledFamily);
        const QImage image = iconPixmap(u"check", 24, Qt::black).toImage();
        int ink = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                ink += qAlpha(image.pixel(x, y)) > 128;
        QVERIFY(ink > 20 && ink < 400); // a glyph, not a box or nothing
    }

    void confirmAnswers_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("answer");
        QTest::newRow("action") << "Delete" << true;
        QTest::newRow("cancel") << "Cancel" << false;
        QTest::newRow("barrier") << "barrier" << false;
        QTest::newRow("escape") << "escape" << false;
    }
    void confirmAnswers() {
        QFETCH(QString, how);
        QFETCH(bool, answer);
        test::ManualAnimationDriver driver;
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        std::optional<bool> result;
        kitPiecesRecord(confirm(&window, QStringLiteral("Delete this file?"),
                                QStringLiteral("It is gone for good."), QStringLiteral("Delete"), true),
                        &result);
        driver.step(300);
        QVERIFY(!result);
        auto* overlay = window.findChild<ModalOverlay*>();
        QVERIFY(overlay);
        QCOMPARE(overlay->geometry(), window.rect());
        QCOMPARE(kitPiecesButton(&window, QStringLiteral("Delete"))->property("kind").toString(),
                 QStringLiteral("danger"));
        if (how == QLatin1String("barrier"))
            QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
        else if (how == QLatin1String("escape"))
            QTest::keyClick(overlay, Qt::Key_Escape);
        else
            QTest::mouseClick(kitPiecesButton(&window, how), Qt::LeftButton);
        QVERIFY(!result); // the answer comes from the event loop
        QTRY_VERIFY(result);
        QCOMPARE(*result, answer);
        driver.step(300);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window.findChild<ModalOverlay*>());
    }

    // A held overlay (its request runs) ignores the barrier and Escape; let go, it closes again.
    void aHeldOverlayIgnoresBarrierAndEscape() {
        test::ManualAnimationDriver driver;
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        std::optional<bool> result;
        kitPiecesRecord(confirm(&window, QStringLiteral("Delete this file?"),
                                QStringLiteral("It is gone for good."), QStringLiteral("Delete"), true),
                        &result);
        driver.step(300);
        auto* overlay = window.findChild<ModalOverlay*>();
        QVERIFY(overlay);
        overlay->setDismissible(false);
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClick(overlay, Qt::Key_Escape);
        QCoreApplication::processEvents();
        QVERIFY(!overlay->closed());
        QVERIFY(!result);
        overlay->setDismissible(true);
        QTest::keyClick(overlay, Qt::Key_Escape);
        QTRY_VERIFY(result);
        QCOMPARE(*result, false);
    }

    // A dialog fading out takes no input: the click right after it goes to what is below, and the
    // keyboard focus is back where it was before the dialog opened.
    void aClosingDialogLetsInputThrough() {
        test::ManualAnimationDriver driver;
        QWidget window;
        window.resize(800, 600);
        auto* behind = new QPushButton(QStringLiteral("Behind"), &window);
        behind->setGeometry(20, 20, 120, 40);
        int clicks = 0;
        connect(behind, &QPushButton::clicked, &window, [&] { ++clicks; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        behind->setFocus();
        std::optional<bool> result;
        kitPiecesRecord(confirm(&window, QStringLiteral("Allow?"), QStringLiteral("Trust this file."),
                                QStringLiteral("Allow")),
                        &result);
        driver.step(300);
        QVERIFY(!behind->hasFocus());
        QTest::mouseClick(kitPiecesButton(&window, QStringLiteral("Cancel")), Qt::LeftButton);
        QTRY_VERIFY(result);
        driver.step(32); // the fade has begun, not ended
        QVERIFY(window.findChild<ModalOverlay*>());
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(60, 40));
        QCOMPARE(clicks, 1);
        QVERIFY(behind->hasFocus());
    }

    // A busy button gives up the focus while its dialog runs and waits for it. Closing the dialog
    // must not pass the focus on along the chain: that scrolled the page to the next button.
    void aBusyButtonGetsTheFocusBackAfterItsDialog() {
        test::ManualAnimationDriver driver;
        QWidget window;
        window.resize(800, 600);
        auto* area = new QScrollArea(&window);
        area->setGeometry(window.rect());
        auto* content = new QWidget;
        content->resize(760, 3000);
        auto* busy = new CardButton(CardButtonLook::filled, QStringLiteral("Optimise"), {}, content);
        busy->setGeometry(20, 20, 160, 40);
        auto* below = new QPushButton(QStringLiteral("Below"), content);
        below->setGeometry(20, 2900, 160, 40);
        area->setWidget(content);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        busy->setFocus();
        busy->setBusy(true, QStringLiteral("Optimising…"));
        std::optional<bool> result;
        kitPiecesRecord(confirm(&window, QStringLiteral("Allow?"), QStringLiteral("Trust this file."),
                                QStringLiteral("Allow")),
                        &result);
        driver.step(300);
        QTest::mouseClick(kitPiecesButton(&window, QStringLiteral("Cancel")), Qt::LeftButton);
        QTRY_VERIFY(result);
        driver.step(300);
        QVERIFY(!below->hasFocus());
        QCOMPARE(area->verticalScrollBar()->value(), 0);
        busy->setBusy(false);
        QVERIFY(busy->hasFocus());
    }

    void confirmWithoutDestroyIsFilledAndClosingTheWindowSaysNo() {
        std::optional<bool> result;
        {
            QWidget window;
            window.resize(800, 600);
            window.show();
            kitPiecesRecord(confirm(&window, QStringLiteral("Allow?"), QStringLiteral("Trust this file."),
                                    QStringLiteral("Allow")),
                            &result);
            QCOMPARE(kitPiecesButton(&window, QStringLiteral("Allow"))->property("kind").toString(),
                     QStringLiteral("filled"));
        }
        QTRY_VERIFY(result);
        QCOMPARE(*result, false);
    }
};

TALVIX_TEST_MAIN(KitPiecesTest)
#include "kit_pieces_test.moc"
