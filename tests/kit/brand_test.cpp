/*
 * Checks the branded widgets and painting helpers through what they report and the pixels they
 * leave. Tests that follow a tween create a ManualAnimationDriver before starting the change, then
 * step it to a point midway and to one past the end. Pacing tests read the loops, the comet and
 * the frame clock while reduced motion or the animation gate is switched under live widgets. The
 * theme, the motion setting and the frame clock are shared by the whole process, so the tests
 * expect the dark theme at the start and put it back after changing it.
 */
#include "kit_test_support.h"
#include "support/test_main.h"

#include "kit/app_theme.h"
#include "kit/brand_art.h"
#include "kit/brand_lockup.h"
#include "kit/brand_tile.h"
#include "kit/curves.h"
#include "kit/frame_clock.h"
#include "kit/motion.h"
#include "kit/paced_loop.h"
#include "kit/shadow.h"
#include "kit/state_shield.h"
#include "kit/wordmark.h"

#include <QFontInfo>
#include <QPainter>
#include <QRadialGradient>
#include <QSet>
#include <QTest>
#include <cmath>

using namespace talvix;
using talvix::test::ManualAnimationDriver;

namespace {

// Hue is a circle from 0 to 1, so the shorter way round counts. For hues 0.98 and 0.02 the plain
// difference is 0.96, but the result is 0.04, which keeps two near-identical reds from looking far
// apart.
double hueDistance(const QColor& a, const QColor& b) {
    const double d = std::abs(a.hsvHueF() - b.hsvHueF());
    return std::min(d, 1 - d);
}

} // namespace

class BrandTest : public QObject {
    Q_OBJECT
private slots:
    // The second argument turns the change animation off, so the colours are final before the
    // first test reads them.
    void initTestCase() { AppTheme::instance().setDark(true, false); }
    // Qt Test runs this before each test function and each data row, so a test that stops early
    // with reduced motion on does not affect the next one.
    void init() { Motion::instance().setReducedMotion(false); }

    // The rows describe rounding to the nearest hundred followed by a clamp to 100..900: 640 goes
    // down to 600, 40 rounds to 0 and is lifted to 100, 950 rounds to 1000 and is cut to 900.
    void brandWeights_data() {
        QTest::addColumn<double>("weight");
        QTest::addColumn<int>("named");
        QTest::newRow("650") << 650.0 << 700;
        QTest::newRow("640") << 640.0 << 600;
        QTest::newRow("40") << 40.0 << 100;
        QTest::newRow("150 rounds away from zero") << 150.0 << 200;
        QTest::newRow("950") << 950.0 << 900;
        QTest::newRow("2000") << 2000.0 << 900;
    }
    void brandWeights() {
        QFETCH(double, weight);
        QFETCH(int, named);
        QCOMPARE(AppTheme::namedWeight(weight), named);
        QCOMPARE(int(AppTheme::brand(weight).font.weight()), named);
    }

    void brandStyleUsesTheBundledSora() {
        const TextStyle style = AppTheme::brand(600, {.color = Qt::red, .letterSpacing = -0.4, .size = 16});
        // QFontInfo reports the font that was really matched, while QFont would repeat the
        // requested family even if a substitute had been used.
        QCOMPARE(QFontInfo(style.font).family(), QStringLiteral("Sora"));
        QCOMPARE(style.font.pixelSize(), 16);
        // In steps of 1/64, -0.4 lies between -26/64 (-0.40625) and -25/64 (-0.390625), so either
        // rounding is less than 0.01 off and passes.
        QVERIFY(qAbs(style.font.letterSpacing() + 0.4) < 0.02); // QFont keeps 1/64 px
        QCOMPARE(style.color, QColor(Qt::red));
    }

    void themeChangeAnimatesTheColourSet() {
        ManualAnimationDriver driver;
        AppTheme& theme = AppTheme::instance();
        theme.setDark(false);
        QVERIFY(theme.changing());
        // The flag flips at once, while the colours returned by shield() are still on their way.
        QVERIFY(!theme.isDark());
        driver.step(224);
        const QColor mid = theme.shield().background;
        // At 224 ms the blend should be near one half. The 12 levels of slack on the red channel
        // leave room for easing and rounding.
        const QColor expected = ShieldColors::dark().lerp(&ShieldColors::light(), 0.5).background;
        QVERIFY(std::abs(mid.red() - expected.red()) < 12);
        // 524 ms in total is past the end, and from there on the colours must be exactly the light
        // set, not merely close to it.
        driver.step(300);
        QVERIFY(!theme.changing());
        QCOMPARE(theme.shield(), ShieldColors::light());
        QCOMPARE(theme.foreground(), QColor::fromRgba(0xFF12132A));
        theme.setDark(true, false);
        QCOMPARE(theme.shield(), ShieldColors::dark());
    }

    void crestFitsItsBox() {
        const QRectF box = crestPath().boundingRect();
        QCOMPARE(box, QRectF(9, 4, 82, 93));
        // The crest is drawn on a 100-unit grid and its box is centred on x = 50 (9 + 82 / 2). At
        // size 80 one unit is 0.8 px, so the width becomes 65.6 and the centre lands on the
        // requested x of 100.
        const QRectF scaled = crestOutline(QPointF(100, 100), 80, 1).boundingRect();
        QVERIFY(qAbs(scaled.center().x() - 100) < 1e-9);
        QVERIFY(qAbs(scaled.width() - 82 * 0.8) < 1e-9);
    }

    void statePicturesAreBundled() {
        for (ProtectionState s : ProtectionState::values()) {
            // A ratio of 1 keeps image pixels equal to logical ones, so (32, 32) really is the
            // middle of the 64 px picture.
            const QImage image = brandPixmap(s.picture(), QSizeF(64, 64), 1).toImage();
            QVERIFY2(!image.isNull(), qPrintable(s.picture()));
            QVERIFY(qAlpha(image.pixel(32, 32)) == 255); // the shield fills the middle
            QCOMPARE(qAlpha(image.pixel(1, 1)), 0);      // and leaves the corners clear
        }
        QCOMPARE(qAlpha(brandPixmap(kMarkPicture, QSizeF(52, 52), 1).toImage().pixel(26, 26)), 255);
    }

    // The glow around the picture is drawn in the state's colour.
    void shieldGlowColourPerState() {
        for (ProtectionState s : ProtectionState::values()) {
            StateShield view(s, 100);
            view.show();
            const QImage image = view.grab().toImage();
            // Left of the picture, inside the steady glow.
            const QColor probe = image.pixelColor(int(1.45 * 100 / 2 - 0.46 * 100), int(1.45 * 100 / 2));
            // The sample point assumes a view 1.45 times the shield size: for 100 the middle is
            // 72.5, and 46 px to its left gives pixel (26, 72). The alpha check comes first
            // because a hue means little where hardly any glow was painted.
            QVERIFY2(probe.alpha() > 20, qPrintable(s.name()));
            // colorRole() yields a pointer to a member of the colour set, so the expected colour
            // is taken from the set of the theme now in force.
            const QColor expected = shield().*(s.colorRole());
            // Hue is compared instead of RGB because the glow is translucent and its strength
            // shifts the channels. A limit of 0.03 is about 11 degrees on the colour wheel.
            QVERIFY2(hueDistance(probe, expected) < 0.03,
                     qPrintable(QStringLiteral("%1: %2").arg(s.name(), probe.name())));
        }
    }

    void beatPeriodsAndTheFrozenOffShield() {
        QCOMPARE(StateShield::periodFor(ProtectionState::protected_), 2800);
        QCOMPARE(StateShield::periodFor(ProtectionState::checking), 2800);
        QCOMPARE(StateShield::periodFor(ProtectionState::attention), 1800);
        QCOMPARE(StateShield::periodFor(ProtectionState::threat), 1100);
        StateShield view(ProtectionState::off, 80);
        view.show();
        QVERIFY(!view.beating());
        QVERIFY(!view.animate());
        // A shield that does not beat rests at phase 0.6, where the beat curve is at about 0.67,
        // so it is shown partly lit.
        QCOMPARE(view.beat(), 0.6);
        QVERIFY(qAbs(curves::beep(0.6) - 0.67) < 0.01);
        // The clock is asked for the whole process, so this holds only while no other animated
        // widget is alive. The widgets of the other tests are gone by then because they live on
        // the stack or belong to something that does.
        QVERIFY(!FrameClock::running());
        view.setState(ProtectionState::threat);
        QVERIFY(view.beating());
        QCOMPARE(view.loop()->period(), 1100);
        QVERIFY(FrameClock::running());
        view.hide();
        QVERIFY(!FrameClock::running()); // a hidden shield costs nothing
    }

    void aStateChangeTweensTheColourOverEightHundredMilliseconds() {
        ManualAnimationDriver driver;
        StateShield view(ProtectionState::protected_, 80);
        view.show();
        // A new shield starts in the colour of its state; only a later setState() sets off the
        // tween.
        QCOMPARE(view.colorShown(), shield().safe);
        view.setState(ProtectionState::threat);
        driver.step(400);
        QVERIFY(view.colorShown() != shield().safe && view.colorShown() != shield().danger);
        // 820 ms in total, a little past the end, so the comparison can be exact.
        driver.step(420);
        QCOMPARE(view.colorShown(), shield().danger);
    }

    void reducedMotionStillsBeatAndBreathButNotTheComet() {
        Motion::instance().setReducedMotion(true);
        // The third argument starts the shield in scanning mode, which is what makes the comet run
        // until setScanning(false).
        StateShield view(ProtectionState::protected_, 80, true);
        BrandTile tile(72);
        view.show();
        tile.show();
        QVERIFY(!view.beating());
        QCOMPARE(view.beat(), 0.6);
        QVERIFY(!view.animate());
        QVERIFY(view.cometRunning());
        QCOMPARE(tile.breath(), 0.5);
        QVERIFY(!tile.loop()->running());
        // The setting is followed live: both widgets resume without being shown again or told
        // anything.
        Motion::instance().setReducedMotion(false);
        QVERIFY(view.beating());
        QVERIFY(tile.loop()->running());
        view.setScanning(false);
        QVERIFY(!view.cometRunning());
        QVERIFY(view.beating()); // the beat goes on without the comet
    }

    void aClosedGateStillsShieldAndTile() {
        test::ScriptedGate gate;
        StateShield view(ProtectionState::attention, 80, true);
        BrandTile tile(72);
        view.show();
        tile.show();
        // Everything must be running first, otherwise the checks after close() would pass without
        // the gate having done anything.
        QVERIFY(view.beating() && view.cometRunning() && tile.loop()->running());
        gate.close();
        QVERIFY(!view.beating());
        // Unlike reduced motion, the gate stops the comet too, and with nothing left to drive the
        // frame clock stops as well.
        QVERIFY(!view.cometRunning());
        QVERIFY(!tile.loop()->running());
        QVERIFY(!FrameClock::running());
        gate.open();
        QVERIFY(view.beating() && view.cometRunning() && tile.loop()->running());
    }

    void theHaloRepaintsOnlyWhenItsBreathSteps() {
        QWidget host;
        host.resize(300, 300);
        auto* tile = new BrandTile(72, &host);
        tile->move(110, 110);
        host.show();
        // This test runs in real time and counts real paint events, which reach a window only once
        // it is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QWidget* halo = nullptr;
        // The halo is a separate widget from the tile, so it is found among all back layers below
        // the host by its owner.
        for (auto* layer : host.findChildren<BackLayer*>())
            halo = layer->owner() == tile ? layer : halo;
        QVERIFY(halo);
        test::PaintCounter paints;
        halo->installEventFilter(&paints);
        QSet<double> breaths;
        int ticks = 0;
        connect(tile->loop(), &PacedLoop::valueChanged, &host, [&] {
            ++ticks;
            breaths.insert(tile->breath());
        });
        QTest::qWait(2500);
        // The low bound tolerates a slow machine, yet leaves enough ticks to make the paint count
        // below meaningful.
        QVERIFY(ticks >= 15);
        QVERIFY2(breaths.size() >= 3, "the halo still breathes");
        for (double b : std::as_const(breaths))
            QCOMPARE(std::round(b * BrandTile::kBreathSteps), b * BrandTile::kBreathSteps);
        // The breath is rounded to steps of 1 / kBreathSteps, so several ticks can share one
        // value. Fewer paints than ticks shows that a tick without a new step does not repaint.
        QVERIFY2(paints.paints < ticks,
                 qPrintable(QString("%1 paints, %2 ticks").arg(paints.paints).arg(ticks)));
    }

    // The glow behind the mark is a radial gradient of the tint about the mark's centre, wherever
    // the lockup lies on the pixel grid, in both themes and after the tint has changed.
    void lockupGlowIsTheTintsGradient_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("changeTint");
        QTest::newRow("dark") << true << QPoint(60, 50) << false;
        QTest::newRow("light") << false << QPoint(60, 50) << false;
        QTest::newRow("dark, elsewhere, tint changed") << true << QPoint(73, 41) << true;
    }
    void lockupGlowIsTheTintsGradient() {
        QFETCH(bool, dark);
        QFETCH(QPoint, at);
        QFETCH(bool, changeTint);
        ManualAnimationDriver driver;
        AppTheme::instance().setDark(dark, false);
        // A known opaque background lets the expected picture be built by painting the same glow
        // over the same fill.
        const QColor background(20, 30, 50);
        QWidget stage;
        QPalette palette = stage.palette();
        palette.setColor(QPalette::Window, background);
        stage.setPalette(palette);
        stage.setAutoFillBackground(true);
        stage.resize(400, 160);
        auto* lockup = new BrandLockup(QColor(0x3b, 0xd6, 0x71), 1.18, &stage);
        lockup->move(at);
        lockup->resize(lockup->sizeHint());
        stage.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stage));
        QColor tint(0x3b, 0xd6, 0x71);
        if (changeTint) {
            // Painting with the first tint, and again during the tween, gives a glow kept from an
            // earlier frame the chance to show up as stale in the final grab.
            stage.grab();
            tint = QColor(0xef, 0x44, 0x44);
            lockup->setTint(tint);
            driver.step(400);
            stage.grab(); // a frame halfway
            driver.step(500);
        }
        const QImage shot = stage.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);

        // The glow is centred on the mark, a square of side e at the left edge and in the middle
        // of the height. With e near 41.87 and x = 60 the centre is at about 80.9, so the pixel
        // grid does not line up with it.
        const double e = lockup->markBox();
        const QPointF centre(at.x() + e / 2, at.y() + lockup->height() / 2.0);
        const double radius = e / 2 + BrandLockup::kGlowReach;
        QImage expected(shot.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(background);
        {
            // The surrounding block ends the painter before the pixels of the expected image are
            // read.
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing);
            QRadialGradient glow(centre, radius);
            glow.setColorAt(0, withAlpha(tint, dark ? 0.34 : 0.26));
            glow.setColorAt(1, withAlpha(tint, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawEllipse(centre, radius, radius);
        }
        // Left of the lockup nothing but the glow is painted.
        int worst = 0;
        // The scan goes one pixel beyond the circle, so a glow that reaches too far is caught as
        // well as one that is too weak.
        for (int y = int(centre.y() - radius) - 1; y <= int(centre.y() + radius) + 1; ++y) {
            for (int x = int(centre.x() - radius) - 1; x < at.x(); ++x) {
                const QRgb a = shot.pixel(x, y), b = expected.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        }
        // One level per channel is allowed for rounding in the blending.
        QVERIFY2(worst <= 1, qPrintable(QString::number(worst)));
        AppTheme::instance().setDark(true, false);
    }

    void lockupMarkBox() {
        BrandLockup lockup(Qt::green, 1.18);
        QVERIFY(qAbs(lockup.markBox() - 41.87) < 0.01);
        // The mark decides the height here: the word beside it is 32.5 * 1.18 = 38.35 px high,
        // less than the mark's 41.87.
        QVERIFY(lockup.sizeHint().height() >= 41);
        const QSizeF word = Wordmark::measure(1.18);
        QVERIFY(qAbs(word.height() - (18 * 1.18 + 5 * 1.18 + 9.5 * 1.18)) < 1e-9);
    }
};

// The .moc include below is needed because the Q_OBJECT class is declared in a .cpp file.
TALVIX_TEST_MAIN(BrandTest)
#include "brand_test.moc"
