/*
 * Checks how the glowing backdrop and its mesh image are drawn, cached, let go and made again. The
 * low-level cases call MeshImage directly and count renders; the others grab a backdrop widget and
 * compare its pixels with an earlier grab, a second widget that starts afresh, or layers painted
 * by hand. A picture passes through several states here: composed ahead or by the first paint,
 * held whole, held in tiles, and dropped. The theme is one shared object, so a test that turns it
 * light sets it dark again as its last step. Timers and eases are mostly driven by hand through
 * settleForTests, sweepForTests and the animation driver.
 */
#include "kit_test_support.h"
#include "support/image_compare.h"
#include "support/test_main.h"

#include "kit/app_theme.h"
#include "kit/glass_panel.h"
#include "kit/mesh_image.h"
#include "kit/pattern_background.h"
#include "kit/shadow.h"

#include <QPainter>
#include <QRadialGradient>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <random>

using namespace talvix;
using talvix::test::ManualAnimationDriver;

namespace {

// The ratio in the key is 1.0, matching the ratio of 1 that most callers pass to of(); a test at
// another ratio must change both.
MeshImage::Key key(bool dark = true, QColor tint = Qt::green) {
    return {QColor(0x1E, 0x9B, 0xF0), tint, dark, 1.0};
}

// For tests that look at sizes, identity and render counts, where the pixels do not matter.
void nothing(QPainter&, const QSizeF&) {}

} // namespace

// Qt Test runs the private slots as tests, with initTestCase once before them. A slot ending in
// _data supplies the rows for the slot of the same name, which then runs once per row and reads
// them with QFETCH.
class PatternBackgroundTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppTheme::instance().setDark(true, false); }

    void meshVertices() {
        const QSizeF size(900, 600);
        const QPointF left = PatternBackground::vertex(0, 3, size);
        // A vertex on the left edge may move up or down but not inwards, or the mesh would leave a
        // gap at the border. Row 3 of 6 rests at y = 300, so a shift of up to 28 gives 272 to 328.
        QCOMPARE(left.x(), 0.0);
        QVERIFY(left.y() >= 272 && left.y() <= 328);
        // Corners lie on two edges at once, so they cannot move at all.
        QCOMPARE(PatternBackground::vertex(9, 0, size), QPointF(900, 0));
        QCOMPARE(PatternBackground::vertex(0, 0, size), QPointF(0, 0));
        QCOMPARE(PatternBackground::vertex(9, 6, size), QPointF(900, 600));
        const QPointF top = PatternBackground::vertex(4, 0, size);
        QCOMPARE(top.y(), 0.0); // edge vertices slide along their edge only
        // Inner vertices rest 100 apart at this size and may shift by 28 on each axis: vertex (4,
        // 2) stays within 372 to 428 across and 172 to 228 down. The extra 0.0001 absorbs
        // rounding.
        for (int y = 1; y < 6; ++y) {
            for (int x = 1; x < 9; ++x) {
                const QPointF v = PatternBackground::vertex(x, y, size);
                QVERIFY(qAbs(v.x() - x * 100) <= 28.0001 && qAbs(v.y() - y * 100) <= 28.0001);
            }
        }
    }

    void seedsAreFixed() {
        const auto& seeds = PatternBackground::seeds();
        // Seed 3 is the first output of a generator seeded with 7919 * 3 = 23757, divided by 2^32
        // and scaled to a full turn. The standard fixes the output of mt19937, so the mesh has the
        // same shape on each run and platform.
        std::mt19937 generator(7919 * 3);
        QCOMPARE(seeds[3], double(generator()) / 4294967296.0 * 6.283185307179586);
        // The generator's largest output is 2^32 - 1, so the fraction stays below 1 and the angle
        // below two pi.
        for (double s : seeds)
            QVERIFY(s >= 0 && s < 6.2832);
    }

    void cacheKeepsOneImagePerKeyAndSize() {
        MeshImage mesh;
        int draws = 0;
        // Counts how often the cache really draws, which a cached answer must not add to.
        auto draw = [&](QPainter&, const QSizeF&) { ++draws; };
        const auto first = mesh.of(QSizeF(300, 200), key(), draw, 1);
        const auto second = mesh.of(QSizeF(300, 200), key(), draw, 1);
        // of() can come back empty, so both results are checked before they are dereferenced.
        QVERIFY(first && second);
        // Equal cache keys mean the very same image, not just one with equal pixels.
        QCOMPARE(first->cacheKey(), second->cacheKey());
        QCOMPARE(draws, 1);
        QVERIFY(!mesh.settling());
        QCOMPARE(first->size(), QSize(300, 200));

        // A new key renders anew at once.
        mesh.of(QSizeF(300, 200), key(false), draw, 1);
        QCOMPARE(draws, 2);
    }

    void resizingStretchesUntilTheSizeHoldsStill() {
        MeshImage mesh;
        QSignalSpy changed(&mesh, &MeshImage::changed);
        const auto image = mesh.of(QSizeF(300, 200), key(), nothing, 1);
        const auto stretched = mesh.of(QSizeF(320, 200), key(), nothing, 1);
        // The old 300 x 200 image comes back for the 320 x 200 request, so a resize costs no
        // render per step; the caller stretches it meanwhile.
        QCOMPARE(stretched->cacheKey(), image->cacheKey());
        QVERIFY(mesh.settling());
        mesh.of(QSizeF(300, 200), key(), nothing, 1); // back to the rendered size: nothing to do
        QVERIFY(!mesh.settling());
        mesh.of(QSizeF(340, 210), key(), nothing, 1);
        // Ends the wait at once instead of letting the timer run.
        mesh.settleForTests();
        // Settling does not render by itself: it drops the image and signals once, and the next
        // of() draws at the size asked for then.
        QCOMPARE(changed.count(), 1);
        QVERIFY(!mesh.hasImage());
        const auto fresh = mesh.of(QSizeF(340, 210), key(), nothing, 1);
        QCOMPARE(fresh->size(), QSize(340, 210));
        // One render at 300 x 200 and one at 340 x 210; the passing width of 320 was never drawn.
        QCOMPARE(mesh.renders(), 2);
    }

    void aPendingReRenderFiresAfterTwoHundredMilliseconds() {
        MeshImage mesh;
        QSignalSpy changed(&mesh, &MeshImage::changed);
        mesh.of(QSizeF(300, 200), key(), nothing, 1);
        mesh.of(QSizeF(310, 200), key(), nothing, 1);
        // The wait returns on the first signal, so 1000 is an upper limit for a slow machine and
        // not the expected delay.
        QVERIFY(changed.wait(1000));
        QVERIFY(!mesh.hasImage());
    }

    void emptySizesKeepNothing() {
        MeshImage mesh;
        // A zero width or a negative height yields an empty result, and no image is stored for it.
        QVERIFY(!mesh.of(QSizeF(0, 200), key(), nothing, 1));
        QVERIFY(!mesh.of(QSizeF(200, -1), key(), nothing, 1));
        QVERIFY(!mesh.hasImage());
    }

    void pixelRatioSizesTheImage() {
        MeshImage mesh;
        MeshImage::Key k = key();
        k.pixelRatio = 1.5;
        const auto image = mesh.of(QSizeF(101, 50), k, nothing, 1.5);
        // 101 * 1.5 = 151.5 becomes 152 device pixels, so the last partial pixel is covered; 50 *
        // 1.5 is exactly 75.
        QCOMPARE(image->size(), QSize(152, 75));
    }

    void stateTintShowsAtOnceThenEases() {
        // Animation time moves by step() here, so a colour halfway through its ease can be read
        // without real waiting.
        ManualAnimationDriver driver;
        PatternBackground back(QColor(0x2B, 0xD4, 0x9A));
        back.resize(600, 400);
        back.show();
        QCOMPARE(back.glowShown(), QColor(0x2B, 0xD4, 0x9A)); // no animation on first display
        const QImage green = back.grab().toImage();
        back.setTint(QColor(0xFF, 0x5C, 0x6C));
        driver.step(450);
        const QColor mid = back.glowShown();
        // Red runs from 0x2B (43) to 0xFF (255). After 450 ms it must lie between 96 and 208,
        // clearly away from both ends, which a jump to either colour would fail.
        QVERIFY(mid.red() > 0x60 && mid.red() < 0xD0);
        // 930 ms in all, by which time the ease has to have reached the new colour exactly.
        driver.step(480);
        QCOMPARE(back.glowShown(), QColor(0xFF, 0x5C, 0x6C));
        const QImage red = back.grab().toImage();
        // Near the state glow the backdrop turns from green to red.
        const QPoint b(int(0.86 * 600), int(0.82 * 400));
        QVERIFY(qRed(red.pixel(b)) > qRed(green.pixel(b)) + 8);
        QVERIFY(qGreen(red.pixel(b)) < qGreen(green.pixel(b)));
        // The brand glow at the top left does not follow the state.
        const QPoint a(int(0.18 * 600), int(0.12 * 400));
        // This point is about 495 pixels from the centre of the state glow, whose radius is half
        // the width, 300, so the glow does not reach it.
        QVERIFY(qAbs(qRed(red.pixel(a)) - qRed(green.pixel(a))) <= 3);
        // Far from both glows the window colour shows through.
        const QColor window = shield().background;
        // The top right corner is about 493 pixels from the brand glow's centre (radius 330) and
        // 338 from the state glow's (radius 300). The tolerance leaves room for the mesh, which is
        // drawn over the whole area.
        QVERIFY(qAbs(qBlue(red.pixel(599, 0)) - window.blue()) < 24);
    }

    void themesRenderTheMeshAnew() {
        PatternBackground back(Qt::green);
        back.resize(300, 200);
        back.show();
        back.grab();
        QCOMPARE(back.mesh()->renders(), 1);
        // A second paint with nothing changed has to reuse what is there.
        back.grab();
        QCOMPARE(back.mesh()->renders(), 1);
        AppTheme::instance().setDark(false, false);
        back.grab();
        QCOMPARE(back.mesh()->renders(), 2);
        AppTheme::instance().setDark(true, false);
    }

    // Off screen the backdrop's composed picture and a panel's cached surface are let go; the
    // first paint back on screen makes them again, the same as before.
    void picturesAreLetGoOffScreen_data() {
        QTest::addColumn<bool>("minimise");
        QTest::addRow("window hidden") << false;
        QTest::addRow("window minimised") << true;
    }
    void picturesAreLetGoOffScreen() {
        QFETCH(bool, minimise);
        PatternBackground window(Qt::green);
        window.resize(600, 400);
        // The panel is a child of the window, which deletes it; the window itself lives on the
        // stack.
        auto* panel = new GlassPanel(new QWidget, QMargins(20, 20, 20, 20), &window);
        panel->setCachedSurface(true);
        panel->setGeometry(40, 40, 300, 200);
        window.show();
        // The window must really be on screen first, or hiding it would not be a change from shown
        // to hidden.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.grab();
        // Two frames of an animation on the panel: the piece under it is kept.
        for (int i = 0; i < 2; ++i)
            panel->backLayer()->repaint(QRect(30, 30, 20, 20));
        const QImage before = window.grab().toImage();
        QVERIFY(window.holdsComposite());
        QVERIFY(panel->holdsSurface());

        if (minimise)
            window.setWindowState(Qt::WindowMinimized);
        else
            window.hide();
        // Lets the queued window events arrive before the pictures are checked.
        QCoreApplication::processEvents();
        QVERIFY(!window.holdsComposite());
        QVERIFY(!window.mesh()->hasImage());
        QVERIFY(!panel->holdsSurface());

        if (minimise)
            window.setWindowState(Qt::WindowNoState);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        // Being shown again is not enough for the comparison: this paint makes the pictures anew,
        // and the same two partial repaints follow so that both grabs are taken after the same
        // steps.
        window.grab();
        for (int i = 0; i < 2; ++i)
            panel->backLayer()->repaint(QRect(30, 30, 20, 20));
        QCOMPARE(window.grab().toImage(), before);
        QVERIFY(window.holdsComposite());
        QVERIFY(panel->holdsSurface());
    }

    // The picture the backdrop holds is exact: what it paints from it equals the layers painted
    // into a full-precision image (a lossy store shows as bands in the glows and lost hairlines).
    void theHeldPictureIsExact_data() {
        QTest::addColumn<bool>("dark");
        QTest::addRow("dark") << true;
        QTest::addRow("light") << false;
    }
    void theHeldPictureIsExact() {
        QFETCH(bool, dark);
        AppTheme::instance().setDark(dark, false);
        const QColor tint(0xFF, 0x5C, 0x6C);
        PatternBackground window(tint);
        window.resize(620, 410);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.grab();
        QVERIFY(window.holdsComposite());
        // A part repainted from the held picture, then the whole.
        window.repaint(QRect(100, 60, 90, 70));
        // QImage comparison also compares the format, so the grab is brought to the format of the
        // expected image.
        const QImage shown = window.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);

        const ShieldColors& c = shield();
        // The light theme weakens both glows to 0.55 of their strength: the brand glow goes from
        // 0.32 to 0.176 and the state glow from 0.24 to 0.132.
        const double w = 620, h = 410, f = dark ? 1.0 : 0.55;
        // The mesh is painted into a transparent image of its own and laid over the rest
        // afterwards. Drawing its antialiased lines straight onto the background could round
        // differently, and the comparison below is exact.
        QImage mesh(620, 410, QImage::Format_ARGB32_Premultiplied);
        mesh.fill(Qt::transparent);
        {
            QPainter p(&mesh);
            p.setRenderHint(QPainter::Antialiasing);
            PatternBackground::paintMesh(p, QSizeF(w, h), c.brand, tint, dark);
        }
        QImage expected(620, 410, QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing);
            p.fillRect(QRectF(0, 0, w, h), c.background);
            // Fades from the given opacity at the centre to the same colour with no opacity at the
            // rim, so the circle has no visible edge.
            const auto glow = [&](QPointF centre, double radius, QColor color, double opacity) {
                QRadialGradient gradient(centre, radius);
                gradient.setColorAt(0, withAlpha(color, opacity));
                gradient.setColorAt(1, withAlpha(color, 0));
                p.setPen(Qt::NoPen);
                p.setBrush(gradient);
                p.drawEllipse(centre, radius, radius);
            };
            // The order matters for blending: background, brand glow, state glow, then the mesh on
            // top. At 620 x 410 the brand glow sits at (111.6, 49.2) with a radius of 341.
            glow(QPointF(0.18 * w, 0.12 * h), 0.55 * w, c.brand, 0.32 * f);
            glow(QPointF(0.86 * w, 0.82 * h), 0.5 * w, tint, 0.24 * f);
            p.drawImage(QRectF(0, 0, w, h), mesh, QRectF(mesh.rect()));
        }
        QCOMPARE(shown, expected);
        AppTheme::instance().setDark(true, false);
    }

    // Parts uncovered at once (taller and wider than the pieces the backdrop blits at a time,
    // side by side, on odd rows) are repainted from the held picture, each as it was.
    void uncoveredPartsShowThePictureAgain() {
        PatternBackground window(QColor(0xFF, 0x5C, 0x6C));
        window.resize(620, 410);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.grab();
        QVERIFY(window.holdsComposite());
        // Reads the pixels that are on the screen. grab() would paint the widget afresh and so
        // hide a part that was not repainted properly.
        const auto onScreen = [&] {
            return window.screen()
                ->grabWindow(window.winId())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        const QImage before = onScreen();
        QList<QWidget*> covers;
        // The third cover is a single row that ends at the right edge (401 + 219 = 620), and the
        // last one reaches the bottom right corner at 620 x 410.
        for (const QRect& r : {QRect(3, 1, 200, 301), QRect(260, 63, 37, 129), QRect(401, 7, 219, 1),
                               QRect(330, 250, 290, 160)}) {
            auto* cover = new QWidget(&window);
            cover->setGeometry(r);
            cover->setAutoFillBackground(true);
            QPalette palette = cover->palette();
            palette.setColor(QPalette::Window, QColor(1, 2, 3));
            cover->setPalette(palette);
            cover->show();
            covers << cover;
        }
        // The point (100, 100) lies under the first cover. The screen follows a show or hide with
        // some delay, so the test waits for the cover's colour to appear there and later to
        // vanish.
        QVERIFY(QTest::qWaitFor([&] { return onScreen().pixel(100, 100) == qRgb(1, 2, 3); }));
        for (QWidget* cover : covers)
            cover->hide();
        QVERIFY(QTest::qWaitFor([&] { return onScreen().pixel(100, 100) != qRgb(1, 2, 3); }));
        QCOMPARE(onScreen(), before);
    }

    // The mesh serves only to compose the backdrop: once nothing resizes or eases (here: the
    // gate closed) it is let go and the composed picture alone is kept.
    void theMeshIsLetGoOnceComposed() {
        test::ScriptedGate gate;
        PatternBackground window(Qt::green);
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage before = window.grab().toImage();
        // While the gate is open the mesh stays, even though the composed picture is already held.
        QVERIFY(window.mesh()->hasImage());
        gate.close();
        // Closing the gate drops the mesh within the call; no events are processed in between.
        QVERIFY(!window.mesh()->hasImage());
        QVERIFY(window.holdsComposite());
        QCOMPARE(window.grab().toImage(), before);
        // The second grab came from the composed picture, so the mesh was not drawn again.
        QCOMPARE(window.mesh()->renders(), 1);
    }

    // The picture composed ahead on a pool thread is the one the first paint would compose.
    void composedAheadIsWhatThePaintComposes_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::addRow("dark 1240x800") << true << QSize(1240, 800);
        QTest::addRow("light 1240x800") << false << QSize(1240, 800);
        QTest::addRow("dark 1600x1000") << true << QSize(1600, 1000);
        QTest::addRow("light 1000x660") << false << QSize(1000, 660);
        QTest::addRow("dark odd size") << true << QSize(997, 613);
    }
    void composedAheadIsWhatThePaintComposes() {
        if (QThread::idealThreadCount() < 2)
            QSKIP("nothing is composed ahead on one core");
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        AppTheme::instance().setDark(dark, false);
        const QColor tint(0x2B, 0xD4, 0x9A);
        // Never composes ahead, so its grab shows what an ordinary first paint produces.
        PatternBackground plain(tint);
        plain.resize(size);
        const QImage expected = plain.grab().toImage();

        PatternBackground ahead(tint);
        ahead.resize(size);
        QVERIFY(ahead.composeAhead());
        QVERIFY(!ahead.composeAhead()); // one at a time
        // Nothing here waits for the pool thread; the first paint has to take over the picture by
        // itself.
        const QImage shown = ahead.grab().toImage();
        QCOMPARE(ahead.aheadShown(), 1);
        QCOMPARE(shown, expected);
        // Held as if composed here: the next paint composes nothing.
        QVERIFY(ahead.holdsComposite());
        QCOMPARE(ahead.grab().toImage(), expected);
        // The mesh drawn for the picture composed ahead counts as the one render, and the second
        // grab adds none.
        QCOMPARE(ahead.mesh()->renders(), 1);
        QVERIFY(!ahead.composeAhead()); // a picture is held
        AppTheme::instance().setDark(true, false);
    }

    // What changes between the start and the first paint is painted as it is then, never the
    // picture composed ahead.
    void aChangeMeanwhileIsNotShownStale_data() {
        QTest::addColumn<QString>("change");
        QTest::addRow("size") << "size";
        QTest::addRow("theme") << "theme";
        QTest::addRow("tint") << "tint";
        QTest::addRow("hidden and shown") << "hidden";
    }
    void aChangeMeanwhileIsNotShownStale() {
        if (QThread::idealThreadCount() < 2)
            QSKIP("nothing is composed ahead on one core");
        QFETCH(QString, change);
        ManualAnimationDriver driver;
        const QColor green(0x2B, 0xD4, 0x9A), red(0xFF, 0x5C, 0x6C);
        PatternBackground ahead(green);
        ahead.resize(900, 600);
        QVERIFY(ahead.composeAhead());
        // Size and tint follow the change so that the reference below is built in the final state.
        // The theme case needs neither, as both widgets read the shared theme.
        QSize size(900, 600);
        QColor tint = green;
        if (change == "size") {
            size = QSize(960, 640);
            ahead.resize(size);
        } else if (change == "theme") {
            AppTheme::instance().setDark(false, false);
        } else if (change == "tint") {
            tint = red;
            ahead.setTint(red);
            driver.step(1000); // the glow has eased all the way
        } else {
            // Shown and hidden again with no paint processed in between: going off screen lets the
            // picture composed ahead go too.
            ahead.show();
            ahead.hide();
        }
        PatternBackground plain(tint);
        plain.resize(size);
        const QImage expected = plain.grab().toImage();
        QCOMPARE(ahead.grab().toImage(), expected);
        // Matching pixels alone would not show which route was taken; the count proves that the
        // picture composed ahead was not used.
        QCOMPARE(ahead.aheadShown(), 0);
        AppTheme::instance().setDark(true, false);
    }

    // Once the backdrop holds still it keeps only the tiles that paints ask for. A tile that went
    // comes back the same, and tiles show what the whole picture showed.
    void tilesThatWentComeBackTheSame_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("part");
        QTest::addRow("dark 1240x800, on tile edges") << true << QSize(1240, 800) << QRect(64, 128, 128, 64);
        QTest::addRow("light 1240x800, across tiles")
            << false << QSize(1240, 800) << QRect(244, 329, 289, 305);
        QTest::addRow("dark 1600x1000, last corner")
            << true << QSize(1600, 1000) << QRect(1500, 930, 100, 70);
        QTest::addRow("light 1000x660, mid-tile") << false << QSize(1000, 660) << QRect(700, 20, 30, 40);
        QTest::addRow("dark odd size, right edge") << true << QSize(997, 613) << QRect(900, 500, 97, 113);
    }
    void tilesThatWentComeBackTheSame() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        QFETCH(QRect, part);
        AppTheme::instance().setDark(dark, false);
        PatternBackground window(QColor(0xFF, 0x5C, 0x6C));
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Taken while the backdrop is still held whole, as the reference for the tiles.
        const QImage whole = window.grab(part).toImage();
        // Brings on the still state at once: the whole picture and the mesh go, and no tile exists
        // until a paint asks for one.
        window.settleForTests();
        QVERIFY(window.tiled());
        QVERIFY(!window.mesh()->hasImage());
        QCOMPARE(window.tilesHeld(), 0);

        const QImage tiled = window.grab(part).toImage();
        // right() and bottom() are the last pixel inside the part, so the count runs from first to
        // last tile inclusive. With a tile of 64, for example, x from 64 to 191 covers columns 1
        // and 2, and y from 128 to 191 row 2, which makes 2 tiles.
        const int covering =
            ((part.right() / PatternBackground::kTile) - (part.left() / PatternBackground::kTile) + 1) *
            ((part.bottom() / PatternBackground::kTile) - (part.top() / PatternBackground::kTile) + 1);
        QCOMPARE(window.tilesHeld(), covering);
        // Tiles may differ from the whole picture within a small tolerance, while a tile made
        // again must match its earlier self exactly, as the last comparison demands.
        QVERIFY(test::nearlySame(tiled, whole, 3));

        // Asked for again within their time: kept. Not asked for a whole time: let go.
        window.sweepForTests();
        window.grab(part);
        window.sweepForTests();
        QCOMPARE(window.tilesHeld(), covering);
        window.sweepForTests();
        QCOMPARE(window.tilesHeld(), 0);
        // With the last tile gone no picture is held in either form.
        QVERIFY(!window.holdsComposite());

        QCOMPARE(window.grab(part).toImage(), tiled);
        AppTheme::instance().setDark(true, false);
    }

    // A paint that wants most of the backdrop at once (the window uncovered) composes it whole,
    // as the first paint did.
    void mostOfItAtOnceIsComposedWhole() {
        PatternBackground window(QColor(0x2B, 0xD4, 0x9A));
        window.resize(1240, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage before = window.grab().toImage();
        window.settleForTests();
        QVERIFY(window.tiled());
        window.grab(QRect(0, 0, 1240, 300)); // under half the tiles: tiled
        QVERIFY(window.tiled());
        // Asking for the full area leaves the tiled state, and the result must equal the first
        // grab exactly, without the tolerance that tiles get.
        QCOMPARE(window.grab().toImage(), before);
        QVERIFY(!window.tiled());
        QVERIFY(window.holdsComposite());
    }

    // What changes while the backdrop is held in tiles is painted as it is then.
    void aChangeWhileTiledIsShown_data() {
        QTest::addColumn<QString>("change");
        QTest::addRow("size") << "size";
        QTest::addRow("theme") << "theme";
        QTest::addRow("tint") << "tint";
    }
    void aChangeWhileTiledIsShown() {
        QFETCH(QString, change);
        ManualAnimationDriver driver;
        const QColor green(0x2B, 0xD4, 0x9A), red(0xFF, 0x5C, 0x6C);
        PatternBackground window(green);
        window.resize(900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.grab();
        window.settleForTests();
        QVERIFY(window.tiled());
        // Fills some tiles in the old state, so that a stale one would show up in the comparison
        // if the change did not discard it.
        window.grab(QRect(100, 100, 200, 200));
        QSize size(900, 600);
        QColor tint = green;
        if (change == "size") {
            size = QSize(960, 640);
            window.resize(size);
        } else if (change == "theme") {
            AppTheme::instance().setDark(false, false);
        } else {
            tint = red;
            window.setTint(red);
            driver.step(1000); // the glow has eased all the way
        }
        PatternBackground plain(tint);
        plain.resize(size);
        const QImage expected = plain.grab().toImage();
        // The full grab composes the backdrop whole, which is why an exact match with a fresh
        // widget can be asked for and the tiled state has ended.
        QCOMPARE(window.grab().toImage(), expected);
        QVERIFY(!window.tiled());
        AppTheme::instance().setDark(true, false);
    }

    void disposingWhilePendingSendsNothing() {
        auto* back = new PatternBackground(Qt::green);
        back->resize(300, 200);
        back->grab();
        back->resize(320, 200);
        // The resize alone does not start the wait; the paint at the new size asks the mesh for
        // 320 x 200 and so leaves a new render pending.
        back->grab();
        QVERIFY(back->mesh()->settling());
        // The spy is an object of its own and stays valid after the mesh it listens to has been
        // destroyed.
        QSignalSpy changed(back->mesh(), &MeshImage::changed);
        delete back;
        // Longer than the 200 ms delay, so a timer that outlived the backdrop would have fired by
        // now.
        QTest::qWait(250);
        QCOMPARE(changed.count(), 0);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included here,
// after the definition.
TALVIX_TEST_MAIN(PatternBackgroundTest)
#include "pattern_background_test.moc"
