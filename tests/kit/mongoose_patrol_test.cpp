/*
 * Tests the patrolling mongoose in layers: the bare PatrolSim stepped with given times, the
 * functions that turn its state into a Look and a ring, the drawings probed pixel by pixel, and
 * the MongoosePatrol view inside a miniature shell. The view tests move time with frames(), which
 * advances the fake clock m_us and then fires the view's ticker. The clock, the seed and the
 * reduced-motion setting are shared beyond a single view, so init() sets them and cleanup() resets
 * them around each test. Real waits are left to window exposure, menus, clicks and the tooltip.
 */
#include "kit/app_theme.h"
#include "kit/motion.h"
#include "kit/pause_when_hidden.h"
#include "kit/scenes/mongoose_icon.h"
#include "kit/scenes/mongoose_painter.h"
#include "kit/scenes/mongoose_patrol.h"
#include "kit/scenes/scene_ticker.h"
#include "kit_test_support.h"
#include "support/test_main.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QToolTip>
#include <cmath>
#include <memory>
#include <numbers>

using namespace talvix;
using patrol::Look;
using patrol::Mode;
using patrol::PatrolSim;
using Tick = patrol::PatrolSim::Tick;

// Lets a test table hold a Mode in a column, as painterValues_data() does. The macro has to stand
// outside every namespace, hence the full name.
Q_DECLARE_METATYPE(talvix::patrol::Mode)

namespace {

constexpr double kEps = 1e-9;

// Steps of 1/16 s add up exactly, so the 3 s and 2.4 s boundaries fall on known steps.
constexpr double kStep = 0.0625;

// Steps a bare simulation by `dt` until `until` holds (or `limit` steps pass); the steps taken.
template <typename F>
int stepUntil(PatrolSim& sim, F until, double dt = kStep, bool active = true, int limit = 100000) {
    // The condition is checked before each step, so the result is 0 if it holds from the start. A
    // result equal to limit may mean that it never held, so callers check the state they waited
    // for or the count.
    int n = 0;
    while (!until() && n < limit) {
        sim.step(dt, active);
        ++n;
    }
    return n;
}

// An absolute tolerance, because QCOMPARE compares doubles relative to their size and so gives no
// leeway next to 0.
bool near(double a, double b, double eps = kEps) {
    return std::abs(a - b) <= eps;
}

QImage blank(int w, int h) {
    // A new QImage holds whatever was in its memory; without the fill the pixel counts and bounds
    // below would be random.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Pixels with any paint, and their bounds.
QRect paintedBounds(const QImage& image) {
    // Starts as a null rectangle, which a union ignores, so an image without paint gives an empty
    // result; several tests check for just that.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// Walks over the size of a, so both images must be equally large. One differing bit in a pixel
// counts, which makes 0 mean identical.
int differingPixels(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++n;
    return n;
}

bool isInk(QRgb c) {
    // The alpha test matters: a clear pixel reads as 0, 0, 0 and would otherwise pass for ink.
    return qAlpha(c) > 200 && qRed(c) < 60 && qGreen(c) < 70 && qBlue(c) < 90;
}

bool isWhite(QRgb c) {
    return qAlpha(c) > 200 && qRed(c) > 230 && qGreen(c) > 230 && qBlue(c) > 230;
}

// The window of the shell, in miniature: a sidebar of 244 px and a content area with a button
// under the strip, and the patrol along the content's bottom.
struct Shell {
    // The parent of the other widgets, which are deleted with it; the pointers are not to be used
    // beyond the shell's life.
    QWidget window;
    QWidget* sidebar;
    QPushButton* button;
    MongoosePatrol* patrol;
    int hides = 0;

    explicit Shell(bool active = true) {
        window.resize(1244, 400);
        sidebar = new QWidget(&window);
        sidebar->setGeometry(0, 0, 244, 400);
        button = new QPushButton(QStringLiteral("Under the strip"), &window);
        button->setGeometry(700, 340, 200, 50);
        // Made last, so it is stacked above the sidebar and the button; the click tests need it to
        // lie over the button.
        patrol = new MongoosePatrol(
            active, [this] { ++hides; }, QStringLiteral("Talvix is working…"), &window);
        // Given in the window's coordinates: the strip begins where the sidebar ends, at 244, and
        // reaches the window's bottom, 336 + 64 = 400.
        patrol->setStrip(QRect(244, 336, 1000, 64));
        window.show();
    }
    bool exposed() { return QTest::qWaitForWindowExposed(&window); }
};

// The patrol gives no access to its menu, so it is looked up among the top-level widgets. A closed
// menu may linger there until it is deleted, hence the check for visibility.
QMenu* openMenu() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible())
            return menu;
    return nullptr;
}

} // namespace

class MongoosePatrolTest : public QObject {
    Q_OBJECT

    qint64 m_us = 0;

    // Frames of 16 ms on the fake clock for `seconds`.
    void frames(MongoosePatrol* view, double seconds) {
        // Rounded so that 0.016 s is exactly one frame. Other spans are filled up with whole
        // frames: 0.5 s takes 32 frames, which is 0.512 s.
        const qint64 end = m_us + qint64(std::llround(seconds * 1e6));
        while (m_us < end) {
            m_us += 16000;
            view->ticker()->fireForTests();
        }
    }

private slots:
    void init() {
        m_us = 0;
        SceneTicker::setClockForTests([this] { return m_us; });
        // Fixes the random waits between sniffs, so a view walks the same way in each run.
        MongoosePatrol::setSeedForTests(5);
        Motion::instance().setReducedMotion(false);
    }
    void cleanup() {
        // The clock function holds this and must not outlast the test object.
        SceneTicker::setClockForTests({});
        MongoosePatrol::setSeedForTests(std::nullopt);
        Motion::instance().setReducedMotion(false);
    }

    // ---- The simulation ----

    void entersFromTheLeftAndFadesIn() {
        PatrolSim sim(1);
        QCOMPARE(sim.x(), -64.0);
        QCOMPARE(sim.dir(), 1);
        QCOMPARE(sim.opacity(), 0.0);
        QCOMPARE(sim.mode(), Mode::walk);
        QCOMPARE(sim.untilSniff(), 3.0);
        QCOMPARE(sim.width(), 800.0);
        // Full transparency alone does not make it hidden: while active it is about to fade in,
        // and it counts as hidden only when inactive as well.
        QVERIFY(!sim.hidden(true));
        QVERIFY(sim.hidden(false));

        // The first tick after a start only notes the time; the next ones move.
        QCOMPARE(sim.tick(0.5, true), Tick::skipped);
        QCOMPARE(sim.x(), -64.0);
        double t = 0.5;
        for (int i = 0; i < 6; ++i) {
            t += 0.0625;
            QCOMPARE(sim.tick(t, true), Tick::stepped);
        }
        QVERIFY(sim.opacity() < 1); // 0.375 s
        t += 0.025;
        sim.tick(t, true); // 0.4 s
        QVERIFY(near(sim.opacity(), 1));
        // It walks 58 px a second and takes 0.42 s for a stride, so 0.4 s brings it from -64 to
        // -40.8 with 0.95 of a stride done.
        QVERIFY(near(sim.x(), -64 + 58 * 0.4));
        QVERIFY(near(sim.phase(), 0.4 / 0.42));
        QCOMPARE(sim.dir(), 1);
        t += 0.1;
        sim.tick(t, true);
        QCOMPARE(sim.opacity(), 1.0);
        QVERIFY(near(sim.x(), -64 + 58 * 0.5));
    }

    void turnsEightPixelsFromEitherEnd() {
        PatrolSim sim(2);
        sim.setWidth(1000);
        // 1000 less the 64 px box and the 8 px margin.
        QCOMPARE(sim.maxX(), 928.0);
        double before = sim.x();
        stepUntil(
            sim,
            [&] {
                // The condition runs before each step, so before ends up as the last position on
                // the way right; it is no longer updated once the direction has changed.
                if (sim.dir() > 0)
                    before = sim.x();
                return sim.dir() < 0;
            },
            0.05);
        QCOMPARE(sim.x(), 928.0);
        // One step covers 58 × 0.05 = 2.9 px. Had the last position before the turn been further
        // away than that, the mongoose would have turned too early or jumped to the end.
        QVERIFY(before <= 928 && before > 928 - 58 * 0.05 - kEps);
        stepUntil(
            sim,
            [&] {
                if (sim.dir() < 0)
                    before = sim.x();
                return sim.dir() > 0;
            },
            0.05);
        QCOMPARE(sim.x(), 8.0);
        QVERIFY(before >= 8 && before < 8 + 58 * 0.05 + kEps);
        // Back and forth between the two, never beyond.
        for (int i = 0; i < 4000; ++i) {
            // 200 s in all. One crossing of the 920 px takes about 16 s of walking, so both ends
            // are met several times, with sniffs in between.
            sim.step(0.05, true);
            QVERIFY(sim.x() >= 8 && sim.x() <= 928);
        }
    }

    void firstSniffAfterThreeSeconds() {
        PatrolSim sim(3);
        sim.setWidth(1000);
        for (int i = 0; i < 47; ++i)
            sim.step(kStep, true);
        QCOMPARE(sim.mode(), Mode::walk);
        sim.step(kStep, true); // 48 × 1/16 s = 3 s of walking
        QCOMPARE(sim.mode(), Mode::sniff);
        QCOMPARE(sim.sniffTime(), 0.0);
        // The step that begins the sniff still walks its full way first: 48 steps make 58 × 3 =
        // 174 px, from -64 to 110.
        QCOMPARE(sim.x(), -64 + 58 * 3.0);
    }

    void sniffWaitsAtATurningPoint() {
        // At 3 s the box stands exactly at the right turning point (x = 110 = 182 - 72).
        PatrolSim sim(4);
        sim.setWidth(182);
        for (int i = 0; i < 48; ++i)
            sim.step(kStep, true);
        QCOMPARE(sim.x(), 110.0);
        QCOMPARE(sim.mode(), Mode::walk);
        // The sniff is due but held back while the mongoose stands on an end, so the countdown may
        // be at or below 0 in walking mode.
        QVERIFY(sim.untilSniff() <= 0);
        sim.step(kStep, true); // turns, still at the end
        QCOMPARE(sim.x(), 110.0);
        QCOMPARE(sim.dir(), -1);
        QCOMPARE(sim.mode(), Mode::walk);
        sim.step(kStep, true); // one step away from it
        QCOMPARE(sim.mode(), Mode::sniff);
        // The sniff begins on the first step that leaves the end, after that step's 3.625 px, thus
        // at 106.375.
        QCOMPARE(sim.x(), 110 - 58 * kStep);
    }

    void sniffLastsTwoPointFourSecondsInPlace() {
        PatrolSim sim(5);
        sim.setWidth(1000);
        stepUntil(sim, [&] { return sim.mode() == Mode::sniff; });
        const double x = sim.x();
        const double phase = sim.phase();
        int steps = 0;
        // The limit of 100 steps keeps a sniff that does not end from hanging the test; the count
        // is checked below.
        while (sim.mode() == Mode::sniff && steps < 100) {
            sim.step(kStep, true);
            ++steps;
            QCOMPARE(sim.x(), x);
        }
        QCOMPARE(sim.mode(), Mode::walk);
        QCOMPARE(steps, 39); // 2.375 s still sniffing, 2.4375 s over
        // The step that ends the sniff does not walk yet, so position and stride phase go on from
        // where they stopped.
        QCOMPARE(sim.x(), x);
        QCOMPARE(sim.phase(), phase);
        // The next wait is drawn as the sniff ends, from 4 s up to but not including 9 s.
        QVERIFY(sim.untilSniff() >= 4 && sim.untilSniff() < 9);

        // Later sniffs come after 4 to 9 s of walking.
        for (int n = 0; n < 20; ++n) {
            const double wait = sim.untilSniff();
            const int walked = stepUntil(
                sim, [&] { return sim.mode() == Mode::sniff; }, 0.01);
            // Steps of 0.01 s do not add up exactly, so the sniff may come one step early by this
            // count.
            QVERIFY(walked * 0.01 >= wait - 0.01 - kEps);
            QVERIFY(walked * 0.01 <= 9.5); // a turning point may hold it up briefly
            // Runs through the sniff, so that the next round reads a freshly drawn wait.
            stepUntil(
                sim, [&] { return sim.mode() == Mode::walk; }, 0.01);
        }
    }

    void sameSeedSameWalk() {
        PatrolSim a(9), b(9), c(10);
        a.setWidth(700);
        b.setWidth(700);
        c.setWidth(700);
        // 90 s of walking, long enough for several sniffs and so for several random waits.
        for (int i = 0; i < 3000; ++i) {
            a.step(0.03, true);
            b.step(0.03, true);
            c.step(0.03, true);
        }
        QCOMPARE(a.x(), b.x());
        QCOMPARE(a.untilSniff(), b.untilSniff());
        // One difference is enough, since two unlike walks can be at the same place by chance.
        QVERIFY(a.x() != c.x() || a.untilSniff() != c.untilSniff());
    }

    void longGapsAreSkipped() {
        PatrolSim sim(6);
        sim.setWidth(1000);
        sim.tick(0.25, true);
        sim.tick(0.5, true); // 0.25 s since the first tick: skipped
        QCOMPARE(sim.x(), -64.0);
        QCOMPARE(sim.opacity(), 0.0);
        QCOMPARE(sim.tick(0.7, true), Tick::stepped); // 0.2 s
        // 0.2 s is still taken as a step: 58 × 0.2 = 11.6 px, and half of the 0.4 s fade.
        QVERIFY(near(sim.x(), -64 + 11.6));
        QVERIFY(near(sim.opacity(), 0.5));
        const double x = sim.x();
        // A skipped tick still notes its time. That is why the tick at 10.1 below steps 0.1 s, or
        // 5.8 px, and does not measure from 0.7.
        QCOMPARE(sim.tick(0.95, true), Tick::skipped); // 0.25 s
        QCOMPARE(sim.x(), x);
        QCOMPARE(sim.tick(0.95, true), Tick::skipped); // no time
        QCOMPARE(sim.tick(10, true), Tick::skipped);   // the gate kept it paused
        QCOMPARE(sim.x(), x);
        QCOMPARE(sim.tick(10.1, true), Tick::stepped);
        QVERIFY(near(sim.x(), x + 5.8));
        QCOMPARE(sim.last(), 10.1);
    }

    void fadesOutAndReentersAtTheLeft() {
        PatrolSim sim(7);
        sim.setWidth(1000);
        for (int i = 0; i < 16; ++i) // 1 s
            sim.step(kStep, true);
        // One of the first 3 s of countdown is used up, which leaves 2 s.
        QCOMPARE(sim.untilSniff(), 2.0);
        // Inactive: it keeps walking while it fades for 0.4 s, then stops.
        Tick last = Tick::stepped;
        int steps = 0;
        double x = sim.x();
        double until = sim.untilSniff();
        while ((last = sim.step(0.05, false)) == Tick::stepped) {
            QVERIFY(sim.x() > x);
            x = sim.x();
            // Noted after each step that still walks. The eighth step only stops the patrol and
            // must not touch the countdown, so 2 - 7 × 0.05 = 1.65 s remains.
            until = sim.untilSniff();
            ++steps;
        }
        QCOMPARE(last, Tick::stopped);
        QCOMPARE(steps, 7); // opacity 1 → 0.125 in 7 steps, 0 in the 8th
        // Stopping puts position and direction back to the entrance, while mode and countdown are
        // kept for the next activation.
        QCOMPARE(sim.opacity(), 0.0);
        QCOMPARE(sim.x(), -64.0);
        QCOMPARE(sim.dir(), 1);
        QVERIFY(sim.hidden(false));
        QCOMPARE(sim.untilSniff(), until); // the countdown survives the fade-out
        QVERIFY(near(until, 2 - 7 * 0.05));

        // Active again: it enters anew from the left, and sniffs when the countdown runs out.
        sim.restart();
        sim.tick(1, true);
        const int walked = stepUntil(
            sim, [&] { return sim.mode() == Mode::sniff; }, 0.01);
        QVERIFY(std::abs(walked * 0.01 - until) <= 0.01 + kEps);
        // The whole walk since re-entry: the countdown of 1.65 s gives about 165 steps, which end
        // near x = 31.7.
        QVERIFY(near(sim.x(), -64 + 58 * walked * 0.01, 1e-6));
    }

    void deactivatedWhileSniffing() {
        PatrolSim sim(8);
        sim.setWidth(1000);
        stepUntil(sim, [&] { return sim.mode() == Mode::sniff; });
        // One active step into the sniff, so the sniff time is 0.0625 s when the fade begins.
        sim.step(kStep, true);
        const double x = sim.x();
        // The sniff goes on through the 0.4 s fade, without moving.
        int steps = 0;
        while (sim.step(kStep, false) == Tick::stepped) {
            QCOMPARE(sim.mode(), Mode::sniff);
            QCOMPARE(sim.x(), x);
            ++steps;
        }
        // Each step takes 0.0625 / 0.4 = 0.156 of the opacity, so the seventh reaches 0 and stops.
        // It adds no sniff time: one active and six fading steps make the 7 × 0.0625 = 0.4375 s
        // checked next.
        QCOMPARE(steps, 6);
        QVERIFY(near(sim.sniffTime(), 7 * kStep));
        QCOMPARE(sim.x(), -64.0);
        QCOMPARE(sim.dir(), 1);
        QCOMPARE(sim.mode(), Mode::sniff); // cut short: finished on the next activation
        const double sniffed = sim.sniffTime();

        // Re-activation: the sniff is finished at the left end, then it walks in.
        sim.restart();
        const int rest = stepUntil(sim, [&] {
            // Also ends the loop if the mongoose moves during the sniff; the mode check after the
            // loop then fails.
            if (sim.mode() == Mode::sniff && sim.x() != -64.0)
                return true;
            return sim.mode() == Mode::walk;
        });
        QCOMPARE(sim.mode(), Mode::walk);
        QCOMPARE(sim.x(), -64.0);
        // 0.4375 s were sniffed before, so 32 more steps bring it to 2.4375 s, the same length as
        // a sniff that was not cut short.
        QVERIFY(near(sniffed + rest * kStep, 2.4375));
        sim.step(kStep, true);
        QCOMPARE(sim.x(), -64 + 58 * kStep);
        // A single step adds only 0.156, so a value above 0.5 shows that the fade-in ran during
        // the rest of the sniff.
        QVERIFY(sim.opacity() > 0.5);
    }

    // ---- The painter's values ----

    void painterValues_data() {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<double>("phase");
        QTest::addColumn<double>("sniffTime");
        QTest::addColumn<int>("dir");
        QTest::addColumn<bool>("still");
        QTest::addColumn<double>("nearStep");
        QTest::addColumn<double>("farStep");
        QTest::addColumn<double>("headTilt");
        QTest::addColumn<double>("stand");
        // How far the ring has spread, from 0 to 1; -1 stands for no ring.
        QTest::addColumn<double>("ring");

        QTest::newRow("walk, phase 0")
            << Mode::walk << 0.0 << 0.0 << 1 << false << 0.0 << 1.0 << 0.0 << 0.0 << -1.0;
        QTest::newRow("walk, phase 0.25")
            << Mode::walk << 0.25 << 0.0 << -1 << false << 0.5 << 0.5 << 0.0 << 0.0 << -1.0;
        // Two and a half strides after phase 0 the near and far legs have swapped their values. In
        // all walking rows that are not still, the two add up to 1.
        QTest::newRow("walk, phase 2.5")
            << Mode::walk << 2.5 << 0.0 << 1 << false << 1.0 << 0.0 << 0.0 << 0.0 << -1.0;
        // Held still, both legs are at 0, unlike phase 0, where the far leg is at 1.
        QTest::newRow("walk, still") << Mode::walk << 2.5 << 0.0 << 1 << true << 0.0 << 0.0 << 0.0 << 0.0
                                     << -1.0;
        // The head dips take 0.3 s each and are deepest in their middle: the first at 0.15 s, the
        // fourth at 1.05 s. Four of them fill the first 1.2 s.
        QTest::newRow("sniff, first dip")
            << Mode::sniff << 2.5 << 0.15 << 1 << false << 0.0 << 0.0 << -14.0 << 0.0 << -1.0;
        QTest::newRow("sniff, between dips")
            << Mode::sniff << 2.5 << 0.3 << 1 << false << 0.0 << 0.0 << 0.0 << 0.0 << -1.0;
        QTest::newRow("sniff, fourth dip")
            << Mode::sniff << 2.5 << 1.05 << 1 << false << 0.0 << 0.0 << -14.0 << 0.0 << -1.0;
        QTest::newRow("sniff, 1.2 s")
            << Mode::sniff << 2.5 << 1.2 << 1 << false << 0.0 << 0.0 << 0.0 << 0.0 << -1.0;
        // The second half also lasts 1.2 s. At 1.8 s it is half over, so the head is at its
        // highest, 10 degrees, and the ring at (1.8 - 1.2) / 1.2 = 0.5.
        QTest::newRow("sniff, snout up")
            << Mode::sniff << 2.5 << 1.8 << -1 << false << 0.0 << 0.0 << 10.0 << 0.6 << 0.5;
        QTest::newRow("sniff, 2.4 s")
            << Mode::sniff << 2.5 << 2.4 << 1 << false << 0.0 << 0.0 << 0.0 << 0.6 << 1.0;
        // A sniff can overrun 2.4 s by part of a step. The head's sine simply runs on, to about
        // -1.3, while the ring stays at 1. The still flag, set here, changes nothing in a sniff.
        QTest::newRow("sniff, over 2.4 s") << Mode::sniff << 2.5 << 2.45 << 1 << true << 0.0 << 0.0
                                           << 10 * std::sin(std::numbers::pi * 1.25 / 1.2) << 0.6 << 1.0;
    }
    void painterValues() {
        QFETCH(Mode, mode);
        QFETCH(double, phase);
        QFETCH(double, sniffTime);
        QFETCH(int, dir);
        QFETCH(bool, still);
        const Look look = patrol::lookFor(mode, phase, sniffTime, dir, still);
        QFETCH(double, nearStep);
        QFETCH(double, farStep);
        QFETCH(double, headTilt);
        QFETCH(double, stand);
        QFETCH(double, ring);
        QVERIFY2(near(look.nearStep, nearStep, 1e-12), qPrintable(QString::number(look.nearStep)));
        QVERIFY2(near(look.farStep, farStep, 1e-12), qPrintable(QString::number(look.farStep)));
        QVERIFY2(near(look.headTilt, headTilt, 1e-9), qPrintable(QString::number(look.headTilt)));
        QCOMPARE(look.stand, stand);
        QVERIFY2(near(look.ring, ring, 1e-12), qPrintable(QString::number(look.ring)));
        QCOMPARE(look.facingRight, dir > 0);
    }

    void ringSpreadsFromTheNoseAndFades() {
        const QSizeF box(64, 44.8);
        QVERIFY(!patrol::ringFor(box, patrol::lookFor(Mode::sniff, 0, 1.0, 1, false)));
        // The sniff time alone is not enough: in walking mode 1.8 s gives no ring.
        QVERIFY(!patrol::ringFor(box, patrol::lookFor(Mode::walk, 0, 1.8, 1, false)));
        // A hair past 1.2 s, because at exactly 1.2 s there is no ring yet, as the table above has
        // it.
        const auto start = patrol::ringFor(box, patrol::lookFor(Mode::sniff, 0, 1.2 + 1e-9, 1, false));
        QVERIFY(start);
        QVERIFY(near(start->radius, 6, 1e-6));
        QVERIFY(near(start->opacity, 0.6, 1e-6));
        const auto half = patrol::ringFor(box, patrol::lookFor(Mode::sniff, 0, 1.8, 1, false));
        // The radius grows evenly from 6 to 28, so halfway it is 6 + 11 = 17, while the opacity
        // falls from 0.6 to 0.3.
        QVERIFY(near(half->radius, 17, 1e-9));
        QVERIFY(near(half->opacity, 0.3, 1e-9));
        // The centre lies 2 px inside the box edge the mongoose faces, at 42 % of the height,
        // which is 18.8 px down.
        QCOMPARE(half->centre, QPointF(62, 0.42 * 44.8)); // facing right: at the right
        const auto left = patrol::ringFor(box, patrol::lookFor(Mode::sniff, 0, 1.8, -1, false));
        QCOMPARE(left->centre, QPointF(2, 0.42 * 44.8));
        const auto end = patrol::ringFor(box, patrol::lookFor(Mode::sniff, 0, 2.4, 1, false));
        QVERIFY(near(end->radius, 28, 1e-9));
        QVERIFY(near(end->opacity, 0, 1e-9));
    }

    // ---- Drawings ----

    void mongooseInItsDesignBox() {
        QImage image = blank(200, 150);
        QPainter p(&image);
        const QTransform before = p.transform();
        // An unusual brush and pen, so that a painter state left changed by paintMongoose() shows
        // in the comparisons below.
        p.setBrush(Qt::red);
        p.setPen(QPen(Qt::green, 3));
        paintMongoose(p, 0, 0, 0, 0);
        QCOMPARE(p.transform(), before); // state restored
        QCOMPARE(p.brush().color(), QColor(Qt::red));
        QCOMPARE(p.pen().color(), QColor(Qt::green));
        // Painting has to be finished before the image is read.
        p.end();
        const QRect bounds = paintedBounds(image);
        // The limits leave a few pixels of room for anti-aliased edges, yet demand that the figure
        // fills nearly the whole width of 200.
        QVERIFY2(bounds.left() >= 0 && bounds.left() <= 8, qPrintable(QString::number(bounds.left())));
        QVERIFY2(bounds.right() >= 190 && bounds.right() <= 199, qPrintable(QString::number(bounds.right())));
        QVERIFY2(bounds.bottom() >= 120 && bounds.bottom() <= 131,
                 qPrintable(QString::number(bounds.bottom())));
        QVERIFY2(bounds.top() >= 24 && bounds.top() <= 40, qPrintable(QString::number(bounds.top())));
        // Facing left: nose, eye and glint where the drawing puts them (no swing, no tilt).
        QVERIFY(isInk(image.pixel(9, 57)));
        QVERIFY(isInk(image.pixel(42, 51)));
        QVERIFY(isWhite(image.pixel(41, 49)));
        QVERIFY(isWhite(image.pixel(49, 51)));      // white of the eye
        QVERIFY(isWhite(image.pixel(74, 38)));      // inner ear
        QVERIFY(qAlpha(image.pixel(120, 40)) == 0); // above the back
        // Blue head, teal tail.
        const QRgb head = image.pixel(30, 48);
        const QRgb tail = image.pixel(188, 52);
        QVERIFY(qBlue(head) > qGreen(head) + 40);
        QVERIFY(qGreen(tail) > qBlue(tail));
    }

    void poseChangesTheDrawing() {
        const auto draw = [](double nearStep, double farStep, double stand, double swing, double bob,
                             double tilt) {
            QImage image = blank(200, 150);
            QPainter p(&image);
            paintMongoose(p, nearStep, farStep, stand, swing, bob, tilt);
            return image;
        };
        // All drawings but the last share this bob of 9, so a difference comes from the other
        // values alone. The thresholds are lower limits, not measured counts.
        const QImage rest = draw(0, 0, 0, 0, 9, 0);
        QVERIFY(differingPixels(rest, draw(1, 0, 0, 1, 9, 0)) > 500);   // stride
        QVERIFY(differingPixels(rest, draw(0, 1, 0, 1, 9, 0)) > 200);   // far legs (and squash)
        QVERIFY(differingPixels(rest, draw(0, 0, 1, 0, 9, 0)) > 500);   // standing
        QVERIFY(differingPixels(rest, draw(0, 0, 0, 0, 9, -14)) > 300); // head down
        QCOMPARE(differingPixels(rest, draw(0, 0, 0, 0, 0, 0)), 0);     // bob only with a step
        // Standing: the body rises 7 units.
        const QRect standing = paintedBounds(draw(0, 0, 1, 0, 9, 0));
        // Edges are anti-aliased and bounds are whole pixels, so a rise of more than 5 is accepted
        // for the 7 units.
        QVERIFY(standing.top() < paintedBounds(rest).top() - 5);
    }

    void patrolFrameFacesItsWay() {
        const QSizeF box(64, 44.8);
        const auto frame = [&](const Look& look) {
            // The 64 px box sits 30 px from the left and 12 px from the top. That leaves room for
            // the ring: its largest radius of 28 around x = 62 ends at 30 + 62 + 28 = 120, inside
            // the 124 px.
            QImage image = blank(124, 64);
            QPainter p(&image);
            p.translate(30, 12);
            patrol::paintPatrol(p, box, look, QColor(0x18, 0xC9, 0xB5));
            return image;
        };
        Look right;
        right.facingRight = true;
        Look left = right;
        left.facingRight = false;
        const QImage r = frame(right);
        const QImage l = frame(left);
        // The nose is the darkest spot near either end of the box, at about 42 % of its height.
        const auto darkest = [](const QImage& image, int x0, int x1) {
            // The sum for pure white, 765, which is also the result if the area has no solid
            // pixel.
            int best = 255 * 3;
            for (int y = 12; y < 40; ++y)
                for (int x = x0; x < x1; ++x) {
                    const QRgb c = image.pixel(x, y);
                    if (qAlpha(c) > 200)
                        best = std::min(best, qRed(c) + qGreen(c) + qBlue(c));
                }
            return best;
        };
        QVERIFY(darkest(r, 30 + 58, 30 + 64) < 200);
        // The tail end must have no such dark spot; otherwise the nose check could not tell the
        // two directions apart.
        QVERIFY(darkest(r, 30, 30 + 6) > 300);
        QVERIFY(darkest(l, 30, 30 + 6) < 200);
        // The shadow lies under the feet, inside the box.
        QVERIFY(qAlpha(r.pixel(30 + 32, 12 + 44)) > 0);
        QVERIFY(qAlpha(r.pixel(30 + 32, 12 + 50)) < 8);

        // A ring in the second half of a sniff, in the given colour, at the nose's side.
        Look sniff = patrol::lookFor(Mode::sniff, 0, 1.8, 1, false);
        const QImage ring = frame(sniff);
        // The highest point of the ring at half time: its centre lies 12 + 18.8 px down and its
        // radius is 17, which rounds to y = 14.
        const QPoint top(30 + 62, int(std::lround(12 + 0.42 * 44.8 - 17)));
        const QRgb c = ring.pixel(top);
        // An opacity of 0.3 is an alpha of about 76; the range allows for the line's soft edge.
        QVERIFY2(qAlpha(c) > 40 && qAlpha(c) < 120, qPrintable(QString::number(qAlpha(c))));
        QVERIFY(qGreen(c) > qRed(c));
        // The same pixel is clear in the first half of a sniff, so what was measured above is the
        // ring and not the figure.
        QCOMPARE(qAlpha(frame(patrol::lookFor(Mode::sniff, 0, 1.0, 1, false)).pixel(top)), 0);
    }

    void iconPoses() {
        const auto render = [](bool alternate, bool rings) {
            QImage image = blank(96, 96);
            QPainter p(&image);
            MongooseIcon::paint(p, QSizeF(96, 96), alternate, rings);
            return image;
        };
        const QImage standing = render(false, true);
        const QImage walking = render(true, false);
        const QImage bare = render(false, false);
        // The rings are on in both drawings, so the pixels that differ come from the pose.
        QVERIFY(differingPixels(render(true, true), standing) > 400); // poses differ
        QCOMPARE(differingPixels(render(false, true), standing), 0);  // and are repeatable
        // Rings: teal, at the nose on the right, over empty space above it.
        const QRgb ring = standing.pixel(95, 8);
        // This pixel is clear in both drawings without rings, as checked below, so any paint here
        // belongs to the rings.
        QVERIFY2(qAlpha(ring) > 30, qPrintable(QString::number(qAlpha(ring))));
        QVERIFY(qGreen(ring) > qRed(ring) + 20);
        QCOMPARE(qAlpha(bare.pixel(95, 8)), 0);
        QCOMPARE(qAlpha(walking.pixel(95, 8)), 0);
        // Facing right: the nose is at the right, the tail at the left.
        bool nose = false;
        for (int y = 30; y < 50 && !nose; ++y)
            for (int x = 84; x < 96 && !nose; ++x)
                nose = isInk(bare.pixel(x, y));
        QVERIFY(nose);
        const QRect bounds = paintedBounds(bare);
        QVERIFY(bounds.left() <= 4 && bounds.right() >= 90);
        // Centred on the figure's height.
        QVERIFY(std::abs((bounds.top() + bounds.bottom()) / 2.0 - 48) < 12);

        MongooseIcon icon(24, true, false);
        QCOMPARE(icon.size(), QSize(24, 24));
        QCOMPARE(icon.minimumSize(), QSize(24, 24));
        QVERIFY(icon.alternatePose());
        QVERIFY(!icon.rings());
        icon.setRings(true);
        QVERIFY(icon.rings());
        QImage small = blank(24, 24);
        // Drawn without the DrawWindowBackground flag, so that the widget's background is not
        // counted as paint.
        icon.render(&small, QPoint(), QRegion(), QWidget::DrawChildren);
        QVERIFY(paintedBounds(small).width() > 20);
    }

    // ---- The view ----

    void placedAlongTheStrip() {
        Shell s;
        QVERIFY(s.exposed());
        // The view begins one box width left of the strip, 244 - 64 = 180, so that the mongoose
        // can walk in from outside it. The simulation still knows only the strip's 1000 px.
        QCOMPARE(s.patrol->geometry(), QRect(180, 336, 1064, 64));
        QCOMPARE(s.patrol->strip(), QRect(244, 336, 1000, 64));
        QCOMPARE(s.patrol->sim().width(), 1000.0);
        // In the view's own coordinates, where x is the simulation's x plus 64: -64 gives 0. The
        // box ends 6 px above the view's bottom, so its top is at 13.2.
        QCOMPARE(s.patrol->mongooseBox(), QRectF(0, 64 - 6 - 44.8, 64, 44.8)); // fully left of the strip
        QVERIFY(s.patrol->ticker()->ticking());
        QVERIFY(s.patrol->hitArea()->isVisible());
        // The hit area is a sibling of the view and not its child, so position, visibility and
        // stacking have to be carried over to it; later tests check each of these.
        QCOMPARE(s.patrol->hitArea()->parentWidget(), &s.window);
        // The box's top is at 336 + 13.2 = 349.2 in the window. Rounded outward to whole pixels,
        // it spans 349 to 394, a height of 45.
        QCOMPARE(s.patrol->hitArea()->geometry(),
                 QRect(180, 349, 64, 45)); // over the sidebar, 6 px above the bottom
        QCOMPARE(s.patrol->hitArea()->toolTip(), QStringLiteral("Talvix is working…"));
        s.patrol->setTooltip(QStringLiteral("Scanning your computer…"));
        QCOMPARE(s.patrol->hitArea()->toolTip(), QStringLiteral("Scanning your computer…"));
    }

    void walksAndRepaintsOnlyItsRectangle() {
        Shell s;
        QVERIFY(s.exposed());
        frames(s.patrol, 0.5);
        QVERIFY(s.patrol->sim().opacity() > 0.9);
        const double x = s.patrol->sim().x();
        // 32 frames were fired, but the first only notes the time, so 31 × 0.016 = 0.496 s were
        // walked. Counting the first one too would break the upper limit.
        QVERIFY(x > -64 + 58 * 0.4 && x < -64 + 58 * 0.5 + kEps);
        frames(s.patrol, 0.016);
        const QRect dirty = s.patrol->lastDirty();
        // The view is 1064 px wide; repainting all of it in each frame would fail here.
        QVERIFY2(dirty.width() <= 64 + 60 + 6 && dirty.height() <= 64,
                 qPrintable(QStringLiteral("%1×%2").arg(dirty.width()).arg(dirty.height())));
        QVERIFY(dirty.contains(s.patrol->mongooseBox().toAlignedRect()));
        // The hit area follows the mongoose.
        QCOMPARE(s.patrol->hitArea()->geometry(),
                 s.patrol->mongooseBox().translated(s.patrol->pos()).toAlignedRect());

        // The picture: something is painted in the box, nothing far from it.
        QImage image = blank(s.patrol->width(), s.patrol->height());
        s.patrol->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QRect painted = paintedBounds(image);
        QVERIFY(!painted.isEmpty());
        QVERIFY(s.patrol->lastDirty().adjusted(-2, -2, 2, 2).contains(painted));
    }

    void clicksBesideTheMongoosePassThrough() {
        Shell s;
        QVERIFY(s.exposed());
        // After a second the mongoose is still near the left end, far from the button at 700.
        frames(s.patrol, 1);
        const QPoint onButton = s.button->geometry().center();
        QVERIFY(!s.patrol->hitArea()->geometry().contains(onButton));
        QCOMPARE(s.window.childAt(onButton), static_cast<QWidget*>(s.button));
        QCOMPARE(s.window.childAt(QPoint(100, 380)), s.sidebar);
        QCOMPARE(s.window.childAt(s.patrol->hitArea()->geometry().center()), s.patrol->hitArea());
        int clicked = 0;
        connect(s.button, &QPushButton::clicked, [&] { ++clicked; });
        // Sent to the native window, so that Qt itself has to find the receiver. A click sent to
        // the button directly would arrive even with the view in its way.
        QTest::mouseClick(s.window.windowHandle(), Qt::LeftButton, {}, onButton);
        QTRY_COMPARE(clicked, 1);
    }

    void tickerStopsOnceFadedOut() {
        // Tickers are counted across all views, so the test compares with the count at its start
        // and not with 0.
        const int before = SceneTicker::tickingCount();
        Shell s;
        QVERIFY(s.exposed());
        QCOMPARE(SceneTicker::tickingCount(), before + 1);
        frames(s.patrol, 1);
        s.patrol->setActive(false);
        QVERIFY(s.patrol->ticker()->isActive()); // fades out on the next ticks
        // 0.3 s lie within the 0.4 s fade, and the 0.2 s below lead past its end.
        frames(s.patrol, 0.3);
        QVERIFY(s.patrol->sim().opacity() > 0);
        QVERIFY(!s.patrol->mongooseBox().isEmpty());
        frames(s.patrol, 0.2);
        QCOMPARE(s.patrol->sim().opacity(), 0.0);
        QVERIFY(!s.patrol->ticker()->isActive());
        QCOMPARE(SceneTicker::tickingCount(), before);
        QVERIFY(s.patrol->mongooseBox().isEmpty());
        QVERIFY(!s.patrol->hitArea()->isVisible());
        QCOMPARE(s.patrol->sim().x(), -64.0);
        QImage image = blank(s.patrol->width(), s.patrol->height());
        s.patrol->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        QVERIFY(paintedBounds(image).isEmpty());

        // Active again: the ticker starts anew and the mongoose re-enters from the left.
        s.patrol->setActive(true);
        QVERIFY(s.patrol->ticker()->ticking());
        // The noted time is cleared, so the first frame only takes a new time and the pause does
        // not count as walking.
        QCOMPARE(s.patrol->sim().last(), 0.0);
        frames(s.patrol, 0.2);
        // 13 frames make 12 steps, or 0.192 s, which brings it from -64 to about -52.9.
        QVERIFY(s.patrol->sim().x() > -64 && s.patrol->sim().x() < -50);
        QVERIFY(s.patrol->hitArea()->isVisible());
    }

    void reactivatedWhileFadingKeepsTheTicker() {
        Shell s;
        QVERIFY(s.exposed());
        frames(s.patrol, 1);
        s.patrol->setActive(false);
        frames(s.patrol, 0.2);
        const double opacity = s.patrol->sim().opacity();
        // 13 frames are 0.208 s of the 0.4 s fade, which leaves about 0.48.
        QVERIFY(opacity > 0.3 && opacity < 0.7);
        const double last = s.patrol->sim().last();
        s.patrol->setActive(true);
        // A restart here would put the time back to 0 and cost a frame in the middle of the fade.
        QCOMPARE(s.patrol->sim().last(), last); // not restarted
        frames(s.patrol, 0.1);
        QVERIFY(s.patrol->sim().opacity() > opacity);
    }

    void inactiveFromTheStartShowsNothing() {
        Shell s(false);
        QVERIFY(s.exposed());
        QVERIFY(!s.patrol->ticker()->isActive());
        QVERIFY(s.patrol->mongooseBox().isEmpty());
        QVERIFY(!s.patrol->hitArea()->isVisible());
        s.patrol->setActive(true);
        QVERIFY(s.patrol->ticker()->ticking());
        QVERIFY(s.patrol->hitArea()->isVisible());
    }

    // An opaque widget under the strip (a status dot's glow) is painted alone while the strip
    // shows nothing; once the mongoose walks over it, the two are painted together again, and
    // after it faded out the widget is alone once more.
    void anEmptyStripLeavesWhatIsUnderItToPaintAlone() {
        struct Opaque : QWidget {
            using QWidget::QWidget;
            void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::darkCyan); }
        };
        struct Painted : QObject {
            QSet<QObject*> widgets;
            bool eventFilter(QObject* receiver, QEvent* event) override {
                if (event->type() == QEvent::Paint)
                    widgets.insert(receiver);
                // Passes the event on, so that the widgets do paint.
                return false;
            }
        };
        Shell s(false);
        auto* under = new Opaque(&s.window);
        // Tells Qt that the widget fills its whole rectangle, so nothing beneath it has to be
        // painted along with it. Without this the window would be recorded too and the set would
        // not be empty.
        under->setAttribute(Qt::WA_OpaquePaintEvent);
        under->setGeometry(250, 350, 28, 28); // where the mongoose enters
        // Made after the patrol, it would otherwise be stacked above it and the view would have no
        // part in its painting.
        under->stackUnder(s.patrol);
        under->show();
        QVERIFY(s.exposed());
        const auto paintedWithIt = [&] {
            // Pending paints are worked off before the filter goes in, so only those caused by the
            // update() below are recorded. The widget itself is then taken out, which leaves
            // whatever was painted along with it.
            QCoreApplication::processEvents();
            Painted painted;
            qApp->installEventFilter(&painted);
            under->update(QRect(4, 4, 20, 20));
            QCoreApplication::processEvents();
            qApp->removeEventFilter(&painted);
            painted.widgets.remove(under);
            return painted.widgets;
        };
        QVERIFY(paintedWithIt().isEmpty());
        s.patrol->setActive(true);
        // 38 frames walk 0.592 s, to x = -29.7. In the window the box then spans about 214 to 278
        // and covers the widget at 250.
        frames(s.patrol, 0.6);
        QVERIFY(!s.patrol->mongooseBox().isEmpty());
        QVERIFY(paintedWithIt().contains(s.patrol));
        s.patrol->setActive(false);
        frames(s.patrol, 3);
        QVERIFY(!s.patrol->ticker()->isActive());
        QVERIFY(paintedWithIt().isEmpty());
    }

    void gateFreezesItWithoutAJump() {
        // Declared before the shell, so the gate is still there when the shell and its ticker are
        // destroyed.
        test::ScriptedGate gate;
        Shell s;
        QVERIFY(s.exposed());
        frames(s.patrol, 1);
        gate.close();
        QVERIFY(!s.patrol->ticker()->ticking());
        const double x = s.patrol->sim().x();
        // Fires the ticker by hand while the gate is closed; even then nothing may move.
        frames(s.patrol, 3);
        // Widens the gap without firing, so time passes both with and without calls to the ticker.
        m_us += 3'000'000;
        QCOMPARE(s.patrol->sim().x(), x);
        gate.open();
        QVERIFY(s.patrol->ticker()->ticking());
        frames(s.patrol, 0.016); // the gap is skipped
        QCOMPARE(s.patrol->sim().x(), x);
        frames(s.patrol, 0.016);
        // The second frame after opening is an ordinary one again: 58 × 0.016 = 0.928 px.
        QVERIFY(near(s.patrol->sim().x(), x + 58 * 0.016, 1e-6));
    }

    void hiddenViewIsMuted() {
        Shell s;
        QVERIFY(s.exposed());
        frames(s.patrol, 0.5);
        s.patrol->hide();
        QVERIFY(!s.patrol->ticker()->ticking());
        // Hiding a widget hides its children, but the hit area is a sibling, so the view has to
        // hide and show it itself.
        QVERIFY(!s.patrol->hitArea()->isVisible());
        s.patrol->show();
        QVERIFY(s.patrol->ticker()->ticking());
        QVERIFY(s.patrol->hitArea()->isVisible());
    }

    void reducedMotionGlidesWithLegsAtRest() {
        Shell s;
        QVERIFY(s.exposed());
        Motion::instance().setReducedMotion(true);
        // Unlike the flight scene, the patrol goes on ticking when motion is reduced: it still
        // moves along, and only the legs stand still.
        QVERIFY(s.patrol->ticker()->ticking());
        frames(s.patrol, 0.6);
        QVERIFY(s.patrol->sim().x() > -64 + 58 * 0.5);
        QVERIFY(s.patrol->sim().opacity() == 1.0);
        // The stride phase goes on counting, to about 0.592 / 0.42 = 1.4, although the legs do not
        // show it, so they can join in when full motion returns.
        QVERIFY(s.patrol->sim().phase() > 1);
        const Look look = s.patrol->look();
        QCOMPARE(look.nearStep, 0.0);
        QCOMPARE(look.farStep, 0.0);
        Motion::instance().setReducedMotion(false);
        frames(s.patrol, 0.1);
        // Either leg will do, since at some phases one of the two is at 0.
        QVERIFY(s.patrol->look().nearStep > 0 || s.patrol->look().farStep > 0);
    }

    void rightClickHidesTheMongoose() {
        Shell s;
        QVERIFY(s.exposed());
        frames(s.patrol, 1);
        QWidget* hit = s.patrol->hitArea();
        const QPoint at = hit->rect().center();

        // Escape dismisses the menu: nothing happens.
        QTest::mousePress(hit, Qt::RightButton, {}, at);
        QTest::mouseRelease(hit, Qt::RightButton, {}, at);
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = openMenu()) != nullptr);
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().front()->text(), QStringLiteral("Hide the mongoose"));
        QVERIFY((menu->geometry().topLeft() - hit->mapToGlobal(at)).manhattanLength() <= 2);
        // The menu may be deleted once it closes; the guarded pointer then turns null and can
        // still be tested.
        QPointer<QMenu> first(menu);
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!first || !first->isVisible());
        // Gives a late call of the callback time to arrive before the count is checked.
        QTest::qWait(20);
        QCOMPARE(s.hides, 0);

        // A left click on the mongoose opens nothing.
        QTest::mouseClick(hit, Qt::LeftButton, {}, at);
        QTest::qWait(20);
        QVERIFY(!openMenu());

        // Choosing the item calls onHide once.
        QTest::mousePress(hit, Qt::RightButton, {}, at);
        QTRY_VERIFY((menu = openMenu()) != nullptr);
        QAction* hide = menu->actions().front();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(hide).center());
        QTRY_COMPARE(s.hides, 1);
        QTRY_VERIFY(!openMenu());
        // Waits once more, so that a second call would be noticed.
        QTest::qWait(20);
        QCOMPARE(s.hides, 1);
    }

    void hideCallbackMayRemoveThePatrol() {
        Shell s;
        QVERIFY(s.exposed());
        frames(s.patrol, 1);
        // The callback deletes the view while the view's own code is calling it, so the view must
        // not touch its members after the call returns.
        s.patrol->setOnHide([&] {
            ++s.hides;
            delete s.patrol;
            s.patrol = nullptr;
        });
        // Guarded, because the hit area belongs to the window and its removal with the view is
        // what is checked below.
        QPointer<QWidget> hit = s.patrol->hitArea();
        QTest::mousePress(hit, Qt::RightButton, {}, hit->rect().center());
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = openMenu()) != nullptr);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().front()).center());
        QTRY_COMPARE(s.hides, 1);
        QTRY_VERIFY(!hit);
        QTRY_VERIFY(!openMenu());
    }

    void tooltipWhenThePointerRests() {
        Shell s;
        QVERIFY(s.exposed());
        frames(s.patrol, 1);
        QWidget* hit = s.patrol->hitArea();
        // The event Qt sends after the pointer has rested for a while, sent here directly to spare
        // the wait.
        QHelpEvent help(QEvent::ToolTip, hit->rect().center(), hit->mapToGlobal(hit->rect().center()));
        QApplication::sendEvent(hit, &help);
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("Talvix is working…"));
        // The tooltip is shared by the whole application and would otherwise stay on into the next
        // test.
        QToolTip::hideText();
    }

    void hitAreaStaysAboveThePatrol() {
        Shell s;
        QVERIFY(s.exposed());
        auto* cover = new QWidget(&s.window); // e.g. a page made after the patrol
        cover->setGeometry(0, 0, 1244, 400);
        cover->show();
        s.patrol->raise();
        const QObjectList& order = s.window.children();
        // Qt keeps the children in stacking order, the topmost last. The next index means that
        // nothing lies between the view and its hit area, so raise() must have lifted both.
        QCOMPARE(order.indexOf(s.patrol->hitArea()), order.indexOf(s.patrol) + 1);
        // A dialog overlay raised over everything covers the hit area too.
        auto* overlay = new QWidget(&s.window);
        overlay->setGeometry(0, 0, 1244, 400);
        overlay->show();
        overlay->raise();
        QCOMPARE(s.window.childAt(s.patrol->hitArea()->geometry().center()), overlay);
        // Moved to another parent, the hit area follows.
        QWidget other;
        other.resize(1244, 400);
        s.patrol->setParent(&other);
        QCOMPARE(s.patrol->hitArea()->parentWidget(), &other);
    }
};

// A class with Q_OBJECT that is defined in a .cpp needs its moc output included there, after the
// class.
TALVIX_TEST_MAIN(MongoosePatrolTest)
#include "mongoose_patrol_test.moc"
