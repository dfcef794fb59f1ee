/*
 * Tests the flight scene as bare Flight objects stepped with chosen time steps, as a
 * MongooseFlight view in a shown window, and as painted frames probed for colour. The view tests
 * share one fake clock: they move m_us on and then fire the view's ticker, which measures the
 * elapsed time on that clock. init() installs the clock before each test and cleanup() takes it
 * away after it.
 */
#include "kit/app_theme.h"
#include "kit/motion.h"
#include "kit/pause_when_hidden.h"
#include "kit/scenes/flight.h"
#include "kit/scenes/flight_painter.h"
#include "kit/scenes/mongoose_flight.h"
#include "kit/scenes/scene_ticker.h"
#include "kit_test_support.h"
#include "support/test_main.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

using namespace talvix;
using flight::Flight;
using talvix::test::FakeWakeTimer;

namespace {

// The 1e-9 keeps rounding in the summed t from adding a step: 0.29 s is 29 steps, which
// takesOffAndLands() relies on to stop one step before take-off.
void run(Flight& f, bool done, double seconds) {
    for (double t = 0; t < seconds - 1e-9; t += 0.01)
        f.step(done, 0.01);
}

// The layout makes the view a child of window, so it is deleted with it and the view pointer is
// good only as long as the Scene lives.
struct Scene {
    QWidget window;
    MongooseFlight* view;
    explicit Scene(bool done = false) {
        view = new MongooseFlight(done, 220, 24);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(view);
        window.resize(420, 260);
        window.show();
    }
};

} // namespace

class MongooseFlightTest : public QObject {
    Q_OBJECT

    qint64 m_us = 0;
    void at(double seconds) { m_us = qint64(std::llround(seconds * 1e6)); }
    // Frames of 16 ms on the fake clock for `seconds`.
    void frames(MongooseFlight* view, double seconds) {
        // Whole frames only, so the end may be overshot by less than 16 ms: from 0, 3.3 s takes
        // 207 frames and ends at 3.312 s.
        const qint64 end = m_us + qint64(seconds * 1e6);
        while (m_us < end) {
            m_us += 16000;
            view->ticker()->fireForTests();
        }
    }

private slots:
    void init() {
        m_us = 0;
        // The clock reads m_us at each call, so later changes count at once. It holds this, so
        // cleanup() has to take it away before the test object is gone.
        SceneTicker::setClockForTests([this] { return m_us; });
        Motion::instance().setReducedMotion(false);
    }
    void cleanup() {
        SceneTicker::setClockForTests({});
        Motion::instance().setReducedMotion(false);
    }

    void sameSeedSameSky() {
        Flight a, b;
        QCOMPARE(int(a.streaks().size()), 26);
        QCOMPARE(int(a.puffs().size()), 7);
        QCOMPARE(int(a.sparks().size()), 34);
        run(a, false, 20);
        run(b, false, 20);
        for (size_t i = 0; i < a.streaks().size(); ++i) {
            QCOMPARE(a.streaks()[i].x, b.streaks()[i].x);
            QCOMPARE(a.streaks()[i].y, b.streaks()[i].y);
        }
        for (const flight::Streak& s : a.streaks()) {
            QVERIFY(s.y >= 0.12 && s.y < 0.88);
            QVERIFY(s.speed >= 0.7 && s.speed < 1.5);
            QVERIFY(s.width >= 2 && s.width < 3.6);
        }
        Flight other(12);
        QVERIFY(other.streaks()[0].x != Flight().streaks()[0].x);
    }

    void takesOffAndLands() {
        Flight f;
        run(f, false, 0.29);
        QVERIFY(!f.launched());
        QCOMPARE(f.thrust(), 0.0);
        f.step(false, 0.01);
        QVERIFY(f.launched());
        // The launching step itself already counts for ring 0, which runs from 0 to 1 in 0.85 s;
        // below 0 a ring is still waiting.
        QCOMPARE(f.rings()[0], 0.01 / 0.85); // ring 0 starts now, ring 1 about 0.15 s later
        QVERIFY(f.rings()[1] < 0);
        run(f, false, 0.25);
        QVERIFY(f.thrust() < 0.9);
        run(f, false, 0.25);
        QVERIFY(f.thrust() > 0.9);
        run(f, false, 3);
        QVERIFY(f.thrust() > 0.97 && f.thrust() < 1.03);
        QCOMPARE(f.rings()[0], 1.0);
        QCOMPARE(f.rings()[1], 1.0);

        // Done: nothing slows for 2 s, then the world stops over 1.4 s.
        run(f, true, 2);
        QCOMPARE(f.settle(), 0.0);
        QVERIFY(f.thrust() < 0.05);
        QVERIFY(f.doneBlend() > 0.95);
        const double time = f.time();
        // 1.39 s and then 0.02 s more straddle the end of the 1.4 s stop.
        run(f, true, 1.39);
        QVERIFY(f.settle() < 1);
        run(f, true, 0.02);
        QCOMPARE(f.settle(), 1.0);
        // 1.8 × 1.4 = 2.52 is what the flight time gains in 1.4 s at the cruising rate of 1.8 per
        // second, so a smaller gain shows a world slowing down.
        QVERIFY(f.time() - time < 1.8 * 1.4);
        const double still = f.time();
        run(f, true, 1);
        QCOMPARE(f.time(), still);
    }

    void doneFromTheStartNeverTakesOff() {
        Scene s(true);
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        QVERIFY(s.view->ticker()->ticking());
        // 207 frames end at 3.312 s, short of the 2 s wait plus the 1.4 s stop; the next 13 end at
        // 3.52 s, past it.
        frames(s.view, 3.3);
        QVERIFY(!s.view->flight()->launched());
        QCOMPARE(s.view->flight()->thrust(), 0.0);
        QCOMPARE(s.view->flight()->rings()[0], 1.0);
        QVERIFY(s.view->ticker()->isActive());
        frames(s.view, 0.2);
        QCOMPARE(s.view->flight()->settle(), 1.0);
        QVERIFY(!s.view->ticker()->isActive()); // the last picture stays, no more frames

        // A new job: the scene takes off again.
        s.view->setDone(false);
        QVERIFY(s.view->ticker()->ticking());
        frames(s.view, 0.4);
        QVERIFY(s.view->flight()->launched());
        QCOMPARE(s.view->flight()->settle(), 0.0);
    }

    void framesAreSlicedAndClamped_data() {
        QTest::addColumn<double>("gap");
        QTest::addColumn<int>("slices");
        QTest::addColumn<double>("stepped");
        // The counts fit slices of at most 30 ms: 0.1 s needs 4, and 5 s is first cut to 0.25 s,
        // which needs 9.
        QTest::newRow("100 ms") << 0.1 << 4 << 0.1;
        QTest::newRow("5 s") << 5.0 << 9 << 0.25;
        QTest::newRow("30 ms") << 0.03 << 1 << 0.03;
    }
    void framesAreSlicedAndClamped() {
        QFETCH(double, gap);
        QFETCH(int, slices);
        QFETCH(double, stepped);
        Scene s;
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        // The flight signals changed once per step, so the spy counts the slices of a single tick.
        QSignalSpy steps(s.view->flight(), &Flight::changed);
        at(gap);
        s.view->ticker()->fireForTests();
        QCOMPARE(steps.count(), slices);
        QVERIFY(std::abs(s.view->flight()->flightClock() - stepped) < 1e-9);
    }

    void objectsRespawnInPlace() {
        Flight f;
        const auto* firstStreak = &f.streaks()[0];
        bool streakSeen = false, sparkSeen = false;
        for (int n = 0; n < 20000 && !(streakSeen && sparkSeen); ++n) {
            // Copies, because step() rewrites the objects in place and the old positions are
            // needed below.
            const std::vector<flight::Streak> streaks = f.streaks();
            const std::vector<flight::Spark> sparks = f.sparks();
            f.step(false, 0.03);
            for (size_t i = 0; i < streaks.size(); ++i) {
                if (f.streaks()[i].x > streaks[i].x) {
                    streakSeen = true;
                    // Streaks drift left, so a larger x is a respawn. The product, about 0.104, is
                    // the furthest one step may move a streak, 1.5 being the upper bound of its
                    // speed; the old x must therefore have been left of about -0.596.
                    QVERIFY(streaks[i].x - 0.9 * 1.8 * 0.03 * 1.42 * 1.5 < -0.7);
                    QVERIFY(f.streaks()[i].x >= 1 && f.streaks()[i].x < 1.3);
                    QVERIFY(f.streaks()[i].y != streaks[i].y);
                    QCOMPARE(f.streaks()[i].length, streaks[i].length);
                }
            }
            for (size_t i = 0; i < sparks.size(); ++i) {
                if (f.sparks()[i].x > sparks[i].x) {
                    sparkSeen = true;
                    QCOMPARE(f.sparks()[i].x, 1.02);
                    QCOMPARE(f.sparks()[i].y, sparks[i].y);
                }
            }
        }
        QVERIFY(streakSeen && sparkSeen);
        QCOMPARE(&f.streaks()[0], firstStreak); // moved in place, never reallocated
    }

    void reducedMotionHoldsAStillPicture() {
        Scene s;
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        frames(s.view, 1.5);
        const double time = s.view->flight()->time();
        Motion::instance().setReducedMotion(true);
        QVERIFY(!s.view->ticker()->isActive());
        QCOMPARE(s.view->flight()->thrust(), 1.0);
        QCOMPARE(s.view->flight()->rings()[0], 1.0);
        // With motion reduced there are no frames to blend over, so setDone() must put the end
        // values in place itself.
        s.view->setDone(true);
        QCOMPARE(s.view->flight()->thrust(), 0.0);
        QCOMPARE(s.view->flight()->doneBlend(), 1.0);
        s.view->setDone(false);
        Motion::instance().setReducedMotion(false);
        QVERIFY(s.view->ticker()->ticking());
        frames(s.view, 0.1);
        QVERIFY(s.view->flight()->time() > time); // continues from where the values were
    }

    void nothingMovesWhileTheGateIsClosed() {
        PauseWhenHidden gate(std::make_unique<FakeWakeTimer>(), false);
        Scene s;
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        frames(s.view, 1);
        gate.minimise();
        QVERIFY(!s.view->ticker()->ticking());
        const double time = s.view->flight()->time();
        frames(s.view, 2);
        QCOMPARE(s.view->flight()->time(), time);
        gate.restore();
        m_us += 16000;
        s.view->ticker()->fireForTests();
        // The clock has moved 2.016 s since the last frame before the pause, but one tick steps at
        // most 0.25 s, and at 1.8 per second that is 0.45 of flight time.
        QVERIFY(std::abs(s.view->flight()->time() - time - 1.8 * 0.25) < 1e-6);
    }

    // Probes on painted frames: rounded corners are see-through; the themes differ in their sky.
    void paintedFrame() {
        Flight f;
        run(f, false, 2);
        QImage frame(380, 220, QImage::Format_ARGB32_Premultiplied);
        const auto paint = [&](bool dark) {
            frame.fill(Qt::transparent);
            QPainter p(&frame);
            flight::FlightPainter painter(
                &f, {QColor(0x1A, 0x8F, 0xE8), QColor(0x18, 0xC9, 0xB5), QColor(0x22, 0xC5, 0x5E)}, dark, 24);
            painter.paint(p, QSizeF(380, 220));
        };
        paint(true);
        QCOMPARE(qAlpha(frame.pixel(1, 1)), 0);
        QCOMPARE(qAlpha(frame.pixel(190, 2)), 255);
        const QRgb darkCorner = frame.pixel(30, 210);
        paint(false);
        const QRgb lightCorner = frame.pixel(30, 210);
        QVERIFY(qGray(lightCorner) > qGray(darkCorner) + 80);

        // The mascot faces right: its leading fist (white glove) lies right of its anchor.
        flight::FlightPainter painter(&f, {Qt::blue, Qt::cyan, Qt::green}, true, 24);
        const QPointF anchor = painter.anchor(QSizeF(380, 220));
        const double s = painter.figureScale(QSizeF(380, 220));
        paint(true);
        const caped::Pose pose = painter.pose();
        // Works from the last call back to the first: a design point is stretched and tilted about
        // (100, 100), mirrored and scaled, then moved to the anchor. The design faces left, hence
        // -s. Without tilt or stretch, x = 2 lands 2 × s left of the anchor and x = 230 lands 230
        // × s left of it, so the fist leads.
        QTransform figure;
        figure.translate(anchor.x(), anchor.y());
        figure.scale(-s, s);
        figure.translate(100, 100);
        figure.rotate(pose.tilt);
        figure.scale(pose.stretchX, pose.stretchY);
        figure.translate(-100, -100);
        const QPoint fist = figure.map(QPointF(2, 76 + pose.reach)).toPoint();
        const QPoint tail = figure.map(QPointF(230, 60)).toPoint();
        QVERIFY(fist.x() > anchor.x() - 10 && tail.x() < fist.x());
        QVERIFY2(qGray(frame.pixel(fist)) > 225, qPrintable(QString::number(qGray(frame.pixel(fist)))));
    }
};

TALVIX_TEST_MAIN(MongooseFlightTest)
#include "mongoose_flight_test.moc"
