// With the animation gate closed, no kit timer runs at all.
#include "kit_test_support.h"
#include "support/test_main.h"

#include "kit/app_theme.h"
#include "kit/brand_lockup.h"
#include "kit/brand_tile.h"
#include "kit/entrance_fade.h"
#include "kit/frame_clock.h"
#include "kit/glass_panel.h"
#include "kit/gradient_button.h"
#include "kit/pattern_background.h"
#include "kit/pill_button.h"
#include "kit/spinner.h"
#include "kit/state_shield.h"
#include "kit/talvix_switch.h"
#include "kit/toast.h"
#include "kit/tween.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace talvix;

namespace {

// Counts the active QTimers at any depth below `root`; each isActive() adds 0 or 1. A timer held
// outside this object tree is not seen, so the shared clocks are asked separately through
// FrameClock and Tween.
int gatedTimersActiveTimers(QWidget* root) {
    int n = 0;
    for (QTimer* timer : root->findChildren<QTimer*>())
        n += timer->isActive();
    return n;
}

// Only the Running state counts: a paused or stopped animation that still exists adds nothing, so
// the kit may keep its animation objects while the gate is closed.
int runningAnimations(QWidget* root) {
    int n = 0;
    for (QAbstractAnimation* animation : root->findChildren<QAbstractAnimation*>())
        n += animation->state() == QAbstractAnimation::Running;
    return n;
}

} // namespace

// The two cases stop the clocks by different routes: one closes the gate while the window stays on
// screen, the other hides the window and leaves the gate alone.
class GatedTimersTest : public QObject {
    Q_OBJECT
private slots:
    void nothingRunsWhileTheGateIsClosed() {
        // Declared before the window, so it is destroyed after it: the widgets have their gate
        // until they are gone.
        test::ScriptedGate gate;
        AppTheme::instance().setDark(true, false);
        auto window = std::make_unique<PatternBackground>(shield().safe);
        window->resize(1000, 700);
        auto* layout = new QVBoxLayout(window.get());
        auto* shieldView = new StateShield(ProtectionState::threat, 90, true);
        auto* tile = new BrandTile(72);
        auto* lockup = new BrandLockup(shield().brand);
        auto* spinner = new Spinner(18);
        auto* line = new LinearProgress(2);
        auto* busy = new GradientButton(QStringLiteral("Busy"), QStringLiteral("radar"), [] {});
        busy->setBusy(true);
        auto* sheen = new GradientButton(QStringLiteral("Go"), QStringLiteral("check"), [] {});
        auto* pill = new PillButton(QStringLiteral("Wait"), {}, [] {});
        pill->setBusy(true);
        auto* sw = new TalvixSwitch(false, [](bool) {});
        auto* panel = new GlassPanel(new QLabel(QStringLiteral("card")), QMargins(20, 20, 20, 20));
        panel->setLift(true);
        auto* fade = new EntranceFade(panel, 200);
        // `panel` is missing from the list because it was handed to `fade`, which goes into the
        // layout in its place.
        for (QWidget* w : std::initializer_list<QWidget*>{shieldView, tile, lockup, spinner, line, busy,
                                                          sheen, pill, sw, fade})
            layout->addWidget(w);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        // Start everything that can move.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        // sendEvent delivers at once, so the hover effects have begun before the next statement,
        // without a real pointer.
        QApplication::sendEvent(sheen, &enter);
        QApplication::sendEvent(panel, &enter);
        sw->setValue(true);
        lockup->setTint(shield().danger);
        window->setTint(shield().danger);
        shieldView->setState(ProtectionState::attention);
        showToast(window.get(), QStringLiteral("still here"));
        AppTheme::instance().setDark(false);
        QVERIFY(FrameClock::running());
        // Proves that many things were moving. Without these lower bounds the zero counts below
        // would also pass on a window where nothing had ever started.
        QVERIFY(Tween::runningCount() > 5);
        QVERIFY(runningAnimations(window.get()) > 5);

        gate.close();

        // No event loop runs between closing the gate and these checks, so everything has to stop
        // inside close() itself, not at its next tick.
        QVERIFY(!FrameClock::running());
        QCOMPARE(Tween::runningCount(), 0);
        QCOMPARE(runningAnimations(window.get()), 0);
        QCOMPARE(gatedTimersActiveTimers(window.get()), 0);
        QVERIFY(ToastHost::of(window.get())->current()); // held, not thrown away

        QTest::qWait(50); // paints asked for before the gate closed
        test::PaintCounter counter;
        for (QWidget* w : window->findChildren<QWidget*>())
            w->installEventFilter(&counter);
        // findChildren returns descendants only, so the window needs the filter installed on
        // itself too.
        window->installEventFilter(&counter);
        QTest::qWait(400);
        QCOMPARE(counter.paints, 0); // no frame is drawn

        // Nothing is started again by hand here: the clock, the comet and the spinner must resume
        // from the state they were held in.
        gate.open();
        QVERIFY(FrameClock::running());
        QVERIFY(shieldView->cometRunning());
        QVERIFY(spinner->ticker()->active());
        // The theme is one shared instance that outlives this case, so it is put back to dark.
        AppTheme::instance().setDark(true, false);
    }

    void hiddenViewsStopTheirOwnClocks() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* shieldView = new StateShield(ProtectionState::protected_, 60, true);
        auto* spinner = new Spinner(18);
        layout->addWidget(shieldView);
        layout->addWidget(spinner);
        window.show();
        QVERIFY(FrameClock::running());
        window.hide();
        // FrameClock answers for the whole process, so this holds only if hiding stopped both
        // views; one still ticking would keep it running.
        QVERIFY(!FrameClock::running());
        QCOMPARE(Tween::runningCount(), 0);
    }
};

TALVIX_TEST_MAIN(GatedTimersTest)
#include "gated_timers_test.moc"
