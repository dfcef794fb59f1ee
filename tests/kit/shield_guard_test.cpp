#include "kit/motion.h"
#include "kit/paced_loop.h"
#include "kit/pause_when_hidden.h"
#include "kit/scenes/guard.h"
#include "kit/scenes/guard_painter.h"
#include "kit/scenes/scene_ticker.h"
#include "kit/scenes/shield_guard.h"
#include "kit/state_shield.h"
#include "kit_test_support.h"
#include "support/test_main.h"

#include <QFrame>
#include <QPainter>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

using namespace talvix;
using guard::Guard;
using guard::Kind;
using talvix::test::FakeWakeTimer;

namespace {

constexpr double kPi = std::numbers::pi;

double wrap(double a) {
    while (a > kPi)
        a -= 2 * kPi;
    while (a < -kPi)
        a += 2 * kPi;
    return a;
}

// Steps a bare simulation in slices until `until` holds or `limit` seconds pass; returns the
// time stepped.
template <typename F> double shieldGuardStepUntil(Guard& g, F until, double limit = 20, double h = 0.01) {
    double t = 0;
    while (!until() && t < limit) {
        g.step(GuardSides::around, h, 92);
        t += h;
    }
    return t;
}

// A guard in a shown window, on a fake clock.
struct ShieldGuardScene {
    QWidget window;
    ShieldGuard* guard;
    QWidget* shieldView;

    explicit ShieldGuardScene(bool active = true) {
        shieldView = new QWidget;
        shieldView->setFixedSize(120, 120);
        guard = new ShieldGuard(shieldView, 210, 92.4, 151.2, GuardSides::around, active);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(100, 100, 100, 100);
        layout->addWidget(guard);
        window.show();
    }
    bool exposed() { return QTest::qWaitForWindowExposed(&window); }
};

} // namespace

class ShieldGuardTest : public QObject {
    Q_OBJECT

    qint64 m_us = 0;

    void at(double seconds) { m_us = qint64(std::llround(seconds * 1e6)); }

    // Runs frames of 16 ms on the fake clock until `until` holds (or `limit` seconds pass),
    // ending an idle wait whenever one is due.
    template <typename F> void run(ShieldGuardScene& s, F until, double limit = 20) {
        const double end = m_us / 1e6 + limit;
        while (!until() && m_us / 1e6 < end) {
            m_us += 16000;
            if (s.guard->sleeping()) {
                if (m_us / 1e6 >= m_sleptAt + s.guard->guard()->untilSpawn())
                    s.guard->wakeForTests();
            } else {
                s.guard->ticker()->fireForTests();
                if (s.guard->sleeping())
                    m_sleptAt = m_us / 1e6;
            }
        }
    }
    double m_sleptAt = 0;

private slots:
    void init() {
        m_us = 0;
        m_sleptAt = 0;
        SceneTicker::setClockForTests([this] { return m_us; });
        ShieldGuard::setSeedForTests(7);
        Motion::instance().setReducedMotion(false);
    }
    void cleanup() {
        SceneTicker::setClockForTests({});
        ShieldGuard::setSeedForTests(std::nullopt);
        Motion::instance().setReducedMotion(false);
    }

    void directionsAround() {
        SceneRandom random(3);
        double previous = guardAngle(GuardSides::around, 0, random);
        for (int n = 1; n < 200; ++n) {
            const double angle = guardAngle(GuardSides::around, n, random);
            QVERIFY(std::abs(angle - previous - 2.399963) <= 0.5);
            previous = angle;
        }
    }

    void directionsFromBothSides() {
        SceneRandom random(5);
        int left = 0;
        for (int n = 0; n < 400; ++n) {
            const double angle = guardAngle(GuardSides::both, n, random);
            const double fromRight = std::abs(wrap(angle));
            const double fromLeft = std::abs(wrap(angle - kPi));
            QVERIFY(std::min(fromRight, fromLeft) <= 0.85);
            left += fromLeft <= 0.85;
        }
        QVERIFY(left > 120 && left < 280); // both sides occur
        QCOMPARE(toString(GuardSides::both), QStringLiteral("GuardSides.both"));
    }

    void kindsRepeatAndContinueAfterClear() {
        Guard g(1);
        QList<Kind> kinds;
        int seen = 0;
        for (int i = 0; i < 12; ++i) {
            shieldGuardStepUntil(g, [&] { return g.spawned() > seen; });
            seen = g.spawned();
            kinds << g.threats().back().kind;
            if (i == 6)
                g.clear(); // a stop and restart of the scene
        }
        const QList<Kind> order{Kind::virus, Kind::snake, Kind::worm, Kind::snake, Kind::bug};
        for (int i = 0; i < kinds.size(); ++i)
            QCOMPARE(kinds[i], order[i % 5]);
    }

    void threatLifeBurstSparksAndField() {
        Guard g(11);
        const double h = 0.005;
        const double spawnAt = shieldGuardStepUntil(
            g, [&] { return !g.threats().empty(); }, 5, h);
        QVERIFY(std::abs(spawnAt - 0.6) <= h + 1e-9);
        const double angle = g.threats().front().angle;
        const double burstAfter = shieldGuardStepUntil(
            g, [&] { return !g.hits().empty(); }, 5, h);
        QVERIFY2(std::abs(burstAfter - 1.15) <= 2 * h, qPrintable(QString::number(burstAfter)));
        QVERIFY(g.threats().empty());
        QCOMPARE(int(g.sparks().size()), 16);
        const QPointF hitAt = g.hits().front().at;
        QVERIFY(std::abs(std::hypot(hitAt.x(), hitAt.y()) - 92) < 1e-9);
        for (const guard::Spark& spark : g.sparks()) {
            const double direction = std::atan2(spark.velocity.y(), spark.velocity.x());
            QVERIFY(std::abs(wrap(direction - angle)) <= 1.1 + 1e-9);
            QVERIFY(spark.maxLife >= 0.3 && spark.maxLife < 0.65);
        }

        // The field lights near the hit, not on the far side.
        guard::GuardPainter painter(&g, 92, 151, Qt::cyan, true);
        QVERIFY(painter.cellOpacity(hitAt) > 0.5);
        QCOMPARE(painter.cellOpacity(-hitAt), 0.0);

        // The jolt: about a pixel, gone within half a second.
        double peak = 0;
        double t = 0;
        for (; t < 0.5; t += h) {
            g.step(GuardSides::around, h, 92);
            peak = std::max(peak, std::hypot(g.recoil().x(), g.recoil().y()));
        }
        QVERIFY2(peak > 0.5 && peak < 2, qPrintable(QString::number(peak)));
        QVERIFY(std::hypot(g.recoil().x(), g.recoil().y()) < 0.15);

        // Sparks die within 0.65 s of the burst, the hit after 0.7 s.
        for (; t < 0.65; t += h)
            g.step(GuardSides::around, h, 92);
        QVERIFY(g.sparks().empty());
        QCOMPARE(int(g.hits().size()), 1);
        for (; t < 0.71; t += h)
            g.step(GuardSides::around, h, 92);
        QVERIFY(g.hits().empty());
        QCOMPARE(painter.cellOpacity(hitAt), 0.0);
    }

    void longFramesAreSlicedAndClamped() {
        ShieldGuardScene s;
        QVERIFY(s.exposed());
        QSignalSpy steps(s.guard->guard(), &Guard::changed);
        // Nothing is on screen before the first threat: the scene sleeps until it is due.
        at(0.016);
        s.guard->ticker()->fireForTests();
        QVERIFY(s.guard->sleeping());
        QVERIFY(!s.guard->ticker()->ticking());
        at(0.6);
        s.guard->wakeForTests();
        QVERIFY(s.guard->ticker()->ticking());
        steps.clear();

        at(0.7); // 100 ms: 30, 30, 30 and 10 ms
        s.guard->ticker()->fireForTests();
        QCOMPARE(steps.count(), 4);
        QCOMPARE(int(s.guard->guard()->threats().size()), 1);
        const double p0 = s.guard->guard()->threats().front().progress;

        steps.clear();
        at(2.7); // 2 s counts as 0.25 s
        s.guard->ticker()->fireForTests();
        QCOMPARE(steps.count(), 9);
        QVERIFY(std::abs(s.guard->guard()->threats().front().progress - p0 - 0.25 / 1.15) < 1e-9);
    }

    void nothingMovesWhileTheGateIsClosed() {
        PauseWhenHidden gate(std::make_unique<FakeWakeTimer>(), false);
        ShieldGuardScene s;
        QVERIFY(s.exposed());
        run(s, [&] { return !s.guard->guard()->threats().empty(); });
        QVERIFY(SceneTicker::tickingCount() >= 1);

        gate.minimise();
        QVERIFY(!Motion::instance().tickersOn());
        QVERIFY(!s.guard->ticker()->ticking());
        QCOMPARE(SceneTicker::tickingCount(), 0);
        const double p = s.guard->guard()->threats().front().progress;
        QSignalSpy steps(s.guard->guard(), &Guard::changed);
        m_us += 5'000'000;
        s.guard->ticker()->fireForTests();
        QCOMPARE(steps.count(), 0);

        gate.restore();
        QVERIFY(s.guard->ticker()->ticking());
        s.guard->ticker()->fireForTests(); // the first frame after the pause moves 0.25 s at most
        QVERIFY(std::abs(s.guard->guard()->threats().front().progress - p - 0.25 / 1.15) < 1e-9);
    }

    void sleepsBetweenThreatsAndKeepsTheSpawnTime() {
        ShieldGuardScene s;
        QVERIFY(s.exposed());
        run(s, [&] { return !s.guard->guard()->hits().empty(); });
        QVERIFY(!s.guard->sleeping());
        run(
            s, [&] { return s.guard->sleeping(); }, 3);
        QVERIFY(s.guard->sleeping());
        QVERIFY(s.guard->guard()->idle());
        QCOMPARE(SceneTicker::tickingCount(), 0);
        QCOMPARE(s.guard->shield()->pos(),
                 QPoint((s.guard->stage()->width() - 120) / 2, (s.guard->stage()->height() - 120) / 2));

        // No frame is requested while it sleeps (once the last frame's paint is done).
        QTest::qWait(50);
        int paints = 0;
        struct Counter : QObject {
            int* n;
            explicit Counter(int* count) : n(count) {}
            bool eventFilter(QObject*, QEvent* e) override {
                *n += e->type() == QEvent::Paint;
                return false;
            }
        } counter(&paints);
        for (QObject* child : s.guard->stage()->children())
            child->installEventFilter(&counter);
        s.guard->stage()->installEventFilter(&counter);
        QTest::qWait(100);
        QCOMPARE(paints, 0);

        const double due = m_sleptAt + s.guard->guard()->untilSpawn();
        const int spawned = s.guard->guard()->spawned();
        at(due - 0.05);
        s.guard->wakeForTests(); // woken early (say, by the gate): the slept time still counts
        QVERIFY(std::abs(s.guard->guard()->untilSpawn() - 0.05) < 1e-6);
        run(
            s, [&] { return s.guard->guard()->spawned() > spawned; }, 1);
        QVERIFY(std::abs(m_us / 1e6 - due) < 0.04); // the first frame after waking spawns it
    }

    void stoppingClearsAtOnceAndRestartContinues() {
        ShieldGuardScene s;
        QVERIFY(s.exposed());
        run(s, [&] {
            const auto& t = s.guard->guard()->threats();
            return !t.empty() && t.front().progress >= 0.5;
        });
        const int spawned = s.guard->guard()->spawned();
        const double untilSpawn = s.guard->guard()->untilSpawn();
        s.guard->setActive(false);
        QVERIFY(s.guard->guard()->threats().empty());
        QVERIFY(s.guard->guard()->recoil().isNull());
        QVERIFY(!s.guard->ticker()->isActive());
        QCOMPARE(s.guard->guard()->spawned(), spawned);
        QCOMPARE(s.guard->guard()->untilSpawn(), untilSpawn);

        s.guard->setActive(true);
        QVERIFY(s.guard->ticker()->isActive());
        run(s, [&] { return s.guard->guard()->spawned() > spawned; });
        QCOMPARE(s.guard->guard()->threats().back().kind, Kind::snake); // the order goes on

        // Reduced motion stops it the same way.
        Motion::instance().setReducedMotion(true);
        QVERIFY(s.guard->guard()->threats().empty());
        QVERIFY(!s.guard->ticker()->isActive());
    }

    // The shield beats on the frame clock and the guard moves around it: while a threat is on its
    // way each beat comes on one of the guard's frames, so the window is painted once for both and
    // never for a beat alone (a pass costs more than what either draws).
    void aBeatIsPaintedWithAGuardFrame() {
        SceneTicker::setClockForTests({}); // real time: the frames come from the timers
        QWidget window;
        auto* shield = new StateShield(ProtectionState::protected_, 210);
        auto* scene = new ShieldGuard(shield, 210, 92.4, 151.2, GuardSides::around, true);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(100, 100, 100, 100);
        layout->addWidget(scene);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        bool stepped = false;
        bool beat = false; // a beat step while the guard was awake (asleep, a beat is alone)
        connect(scene->guard(), &Guard::changed, &window, [&] { stepped = true; });
        connect(shield->loop(), &PacedLoop::valueChanged, &window,
                [&] { beat = beat || !scene->sleeping(); });
        struct Passes : QObject {
            std::function<void()> onPass;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::UpdateRequest)
                    onPass();
                return false;
            }
        } passes;
        int guardPasses = 0;
        int beatsWithGuard = 0;
        int beatsAlone = 0;
        passes.onPass = [&] {
            if (stepped) {
                ++guardPasses;
                beatsWithGuard += beat;
            } else if (beat) {
                ++beatsAlone;
            }
            stepped = beat = false;
        };
        window.installEventFilter(&passes);
        QTRY_VERIFY_WITH_TIMEOUT(guardPasses >= 48, 60000);
        QCOMPARE(beatsAlone, 0);
        QVERIFY(beatsWithGuard > 0);
    }

    // Probes on a painted frame: a threat fading in is drawn as one layer at the fade's
    // opacity, and a snake's layer covers its head.
    // The scene stands in a box smaller than its reach (a panel, a page's stack of views): its
    // stage is put where no box edge cuts it, above the boxes, and it follows the scene.
    void theStageIsNotCutByTheBoxesAroundIt() {
        QWidget window;
        window.resize(900, 700);
        auto* panel = new QFrame(&window); // not a plain wrapper: it would cut a child
        panel->setGeometry(300, 250, 300, 200);
        auto* stack = new QStackedWidget(panel);
        stack->setGeometry(20, 20, 130, 130);
        auto* page = new QWidget;
        new QVBoxLayout(page);
        page->layout()->setContentsMargins(0, 0, 0, 0);
        auto* scene = new ShieldGuard(new QWidget, 120, 52, 86, GuardSides::around, false);
        page->layout()->addWidget(scene);
        stack->addWidget(page);
        auto* later = new QFrame(&window); // a sibling made after the panel stays above the scene
        later->setGeometry(0, 0, 10, 10);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget* stage = scene->stage();
        QCOMPARE(stage->parentWidget(), &window);
        QVERIFY(window.rect().contains(stage->geometry()));
        const QPoint centre = scene->mapTo(&window, scene->rect().center());
        QCOMPARE(stage->geometry().center(), centre);
        const QWidgetList order = [&] {
            QWidgetList out;
            for (QObject* o : window.children())
                if (auto* w = qobject_cast<QWidget*>(o))
                    out << w;
            return out;
        }();
        QVERIFY(order.indexOf(stage) > order.indexOf(panel));
        QVERIFY(order.indexOf(stage) < order.indexOf(later));
        panel->move(320, 260);
        QCoreApplication::processEvents();
        QCOMPARE(stage->geometry().center(), scene->mapTo(&window, scene->rect().center()));
    }

    // A frame repaints what the scene painted before and what it paints now: every pixel that
    // changes between two frames lies there, and a burst lights only its side of the field, so
    // the far side (or the shield between a threat and a burst) is not painted again.
    void aFrameRepaintsOnlyWhatItPaintedAndPaints() {
        Guard g(11);
        guard::GuardPainter painter(&g, 92, 151, QColor(0x18, 0xC9, 0xB5), true);
        const QSizeF size(400, 400);
        const QPointF centre(200, 200);
        const auto frame = [&] {
            QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            painter.paint(p, size);
            return image;
        };
        QImage before = frame();
        QRegion paintedBefore = painter.region(size);
        int loneHits = 0;
        for (int i = 0; i < 240; ++i) { // 8 s at 30 frames a second
            g.step(GuardSides::around, 1.0 / 30, 92);
            const QImage now = frame();
            const QRegion paintedNow = painter.region(size);
            const QRegion dirty = paintedBefore + paintedNow;
            for (int y = 0; y < now.height(); ++y) {
                const auto* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
                const auto* b = reinterpret_cast<const QRgb*>(now.constScanLine(y));
                if (std::equal(a, a + now.width(), b))
                    continue;
                for (int x = 0; x < now.width(); ++x)
                    QVERIFY2(a[x] == b[x] || dirty.contains(QPoint(x, y)),
                             qPrintable(QStringLiteral("frame %1 at %2,%3").arg(i).arg(x).arg(y)));
            }
            if (g.hits().size() == 1 && g.threats().empty()) {
                ++loneHits;
                const QPointF farSide = centre - g.hits().front().at;
                QVERIFY2(!paintedNow.contains(farSide.toPoint()), qPrintable(QString::number(i)));
            }
            before = now;
            paintedBefore = paintedNow;
        }
        QVERIFY(loneHits > 0);
    }

    void fadingThreatsArePaintedAsOneLayer() {
        Guard g(11);
        guard::GuardPainter painter(&g, 92, 151, QColor(0x18, 0xC9, 0xB5), true);
        QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
        const auto frame = [&] {
            image.fill(Qt::transparent);
            QPainter p(&image);
            painter.paint(p, QSizeF(400, 400));
        };
        shieldGuardStepUntil(
            g, [&] { return !g.threats().empty() && g.threats().front().progress >= 0.11; }, 5, 0.001);
        const guard::Threat virus = g.threats().front();
        QCOMPARE(virus.kind, Kind::virus);
        const QPointF at = QPointF(200, 200) + guard::threatPosition(virus, 92, 151);
        frame();
        const int fading = qAlpha(image.pixel(at.toPoint()));
        const double expected = 255 * virus.progress / 0.22;
        QVERIFY2(std::abs(fading - expected) < 16,
                 qPrintable(QStringLiteral("%1 vs %2").arg(fading).arg(expected)));
        QVERIFY(painter.bounds(QSizeF(400, 400)).contains(at));

        shieldGuardStepUntil(
            g, [&] { return !g.threats().empty() && g.threats().front().progress >= 0.5; }, 5, 0.001);
        frame();
        QCOMPARE(qAlpha(image.pixel(
                     (QPointF(200, 200) + guard::threatPosition(g.threats().front(), 92, 151)).toPoint())),
                 255);

        shieldGuardStepUntil(
            g,
            [&] {
                return !g.threats().empty() && g.threats().front().kind == Kind::snake &&
                       g.threats().front().progress >= 0.15;
            },
            5, 0.001);
        frame();
        const QPointF head =
            QPointF(200, 200) + guard::slither(g.threats().front(), g.threats().front().progress, 92, 151);
        QVERIFY(qAlpha(image.pixel(head.toPoint())) > 100);
        QCOMPARE(qAlpha(image.pixel(200, 200)), 0); // nothing on the shield itself
    }
};

TALVIX_TEST_MAIN(ShieldGuardTest)
#include "shield_guard_test.moc"
