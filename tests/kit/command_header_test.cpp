/*
 * Drives the window's header inside a real frameless window and checks both directions: what its
 * buttons and drag area do to the window and the theme, and how it follows changes made elsewhere.
 * Each test builds a CommandHeaderStage, which owns the settings home, theme controller, window
 * and header. Tests that send clicks wait for exposed() first, because the window must be on
 * screen to take part in state changes. Window states arrive through events and are polled with
 * the QTRY macros, while tweens are moved by a ManualAnimationDriver created before the change
 * they follow.
 */
#include "kit_test_support.h"

#include "core/theme/theme_controller.h"
#include "kit/app_theme.h"
#include "kit/brand_lockup.h"
#include "kit/command_header.h"
#include "kit/tween.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QApplication>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <memory>

using namespace talvix;
using talvix::test::ManualAnimationDriver;

// Lets the data-driven test store the state in a QVariant, which addColumn and QFETCH need.
Q_DECLARE_METATYPE(talvix::ProtectionState)

namespace {

// A frameless top-level with the header at its top, as the shell has it.
struct CommandHeaderStage {
    // The order of the members matters. The home has to exist before the theme controller is
    // loaded, and the window is declared after the controller so that it is destroyed first,
    // taking with it the header that holds a plain pointer to the controller.
    test::TestHome home;
    std::unique_ptr<ThemeController> theme{ThemeController::loadNow()};
    QWidget window;
    QVBoxLayout* layout = new QVBoxLayout(&window);
    // Null until addHeader() has run; a stage built with show = false has no header and an unshown
    // window.
    CommandHeader* header = nullptr;

    explicit CommandHeaderStage(bool busy = false, bool show = true) {
        window.setWindowFlag(Qt::FramelessWindowHint);
        layout->setContentsMargins(0, 0, 0, 0);
        window.resize(1100, 700);
        if (show)
            addHeader(busy);
    }

    void addHeader(bool busy = false) {
        // The header is created without a parent; adding it to the layout hands it to the window,
        // which then deletes it.
        header =
            new CommandHeader(232, QStringLiteral("Dashboard"), QStringLiteral("Your protection at a glance"),
                              ProtectionState::protected_, QStringLiteral("4.2.0"), busy, theme.get());
        layout->addWidget(header);
        // The stretch takes up the remaining height, so the header stays at the top at its own
        // size.
        layout->addStretch(1);
        window.show();
    }

    bool exposed() { return QTest::qWaitForWindowExposed(&window); }

    // A point of the drag area in window coordinates, right of the brand, over the title block.
    QPoint inDragArea() const {
        // The point is mapped to the window because the drag tests send their events to the
        // QWindow, as the platform would, and not to the widget.
        QWidget* area = header->dragArea();
        return area->mapTo(&window, QPoint(area->width() - 20, area->height() / 2));
    }
};

int activeTimers(QWidget* root) {
    int n = 0;
    // Finds only QTimer objects below root. Timers owned elsewhere are not counted, which is why
    // the gate test also asks Tween for its running count.
    for (QTimer* timer : root->findChildren<QTimer*>())
        n += timer->isActive();
    return n;
}

} // namespace

class CommandHeaderTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        AppTheme::instance().setDark(true, false);
        AppTheme::instance().install(qApp); // the real style sheet, as in the app
    }

    void middleButtonFollowsTheWindowState() {
        CommandHeaderStage stage;
        QVERIFY(stage.exposed());
        QWidget* middle = stage.header->maximizeButton();
        QCOMPARE(middle->toolTip(), QStringLiteral("Maximise"));

        // The system's own keys reach the window, not the header.
        stage.window.windowHandle()->showMaximized();
        // The window state changes through events from the platform, so it is polled; the tooltip
        // follows from the same change.
        QTRY_VERIFY(stage.window.isMaximized());
        QTRY_COMPARE(middle->toolTip(), QStringLiteral("Restore"));
        QVERIFY(stage.header->maximized());
        stage.window.windowHandle()->showNormal();
        QTRY_COMPARE(middle->toolTip(), QStringLiteral("Maximise"));

        // The button itself goes through the same state change.
        QTest::mouseClick(middle, Qt::LeftButton);
        QTRY_VERIFY(stage.window.isMaximized());
        QCOMPARE(middle->toolTip(), QStringLiteral("Restore"));
        QTest::mouseClick(middle, Qt::LeftButton);
        QTRY_VERIFY(!stage.window.isMaximized());
        QCOMPARE(middle->toolTip(), QStringLiteral("Maximise"));
    }

    void headerInAnAlreadyMaximisedWindowOffersRestore() {
        // Built without a header, so that the window is already maximised when the header arrives.
        // No state change follows, so the header has to read the state for itself.
        CommandHeaderStage stage(false, false);
        stage.window.showMaximized();
        QTRY_VERIFY(stage.window.isMaximized());
        stage.addHeader();
        QCOMPARE(stage.header->maximizeButton()->toolTip(), QStringLiteral("Restore"));
    }

    void captionButtonsActOnTheWindow() {
        {
            // Minimising and closing each leave the window unusable for further clicks, so every
            // button gets a stage of its own.
            CommandHeaderStage stage;
            QVERIFY(stage.exposed());
            QTest::mouseClick(stage.header->minimizeButton(), Qt::LeftButton);
            QTRY_VERIFY(stage.window.isMinimized());
        }
        {
            CommandHeaderStage stage;
            QVERIFY(stage.exposed());
            QTest::mouseClick(stage.header->closeButton(), Qt::LeftButton);
            QTRY_VERIFY(!stage.window.isVisible());
        }
        CommandHeaderStage stage;
        QCOMPARE(stage.header->minimizeButton()->toolTip(), QStringLiteral("Minimise"));
        QCOMPARE(stage.header->closeButton()->toolTip(), QStringLiteral("Close"));
        // The tooltip wakes after 600 ms, also under the app's style sheet.
        QWidget* close = stage.header->closeButton();
        // The hint is asked of the button's own style, the one in force once a style sheet has
        // been applied to the app.
        QCOMPARE(close->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, close), 600);
        QCOMPARE(close->cursor().shape(), Qt::PointingHandCursor);
    }

    void themeButtonCyclesTheMode() {
        CommandHeaderStage stage;
        QVERIFY(stage.exposed());
        QWidget* button = stage.header->themeButton();
        QCOMPARE(stage.theme->mode(), ThemeMode::Dark);
        QCOMPARE(button->toolTip(), QStringLiteral("Theme: dark"));
        QCOMPARE(stage.header->themeIconProgress(), 1.0); // the first look does not turn

        // Starting from dark, three clicks run through system and light and back to dark, so the
        // full cycle is covered and the last step proves that it wraps.
        const struct {
            ThemeMode mode;
            const char* tooltip;
        } steps[] = {{ThemeMode::System, "Theme: follow Windows"},
                     {ThemeMode::Light, "Theme: light"},
                     {ThemeMode::Dark, "Theme: dark"}};
        for (const auto& step : steps) {
            ManualAnimationDriver driver; // time starts afresh for each turn
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(stage.theme->mode(), step.mode);
            // Mode and tooltip change with the click itself; only the icon takes time.
            QCOMPARE(button->toolTip(), QString::fromLatin1(step.tooltip));
            // The new icon turns in over 350 ms.
            QCOMPARE(stage.header->themeIconProgress(), 0.0);
            driver.step(200);
            // 200 of 350 ms is about 0.57 of the way, and the next step brings the total to 360,
            // past the end.
            QVERIFY(stage.header->themeIconProgress() > 0.4 && stage.header->themeIconProgress() < 0.7);
            driver.step(160);
            QCOMPARE(stage.header->themeIconProgress(), 1.0);
        }
    }

    void doubleClickOnTheDragAreaTogglesMaximiseOnce() {
        CommandHeaderStage stage;
        QVERIFY(stage.exposed());
        QWindow* handle = stage.window.windowHandle();
        // Transitions of the window's state (Qt may report one state more than once).
        int changes = 0;
        // Read before connecting, so the first report is compared with the true starting state. A
        // repeated report equals last and adds nothing.
        Qt::WindowState last = handle->windowState();
        connect(handle, &QWindow::windowStateChanged, this, [&](Qt::WindowState state) {
            changes += state != last;
            last = state;
        });

        // Through the window, as the platform delivers it: press, release, press, release.
        QTest::mouseDClick(handle, Qt::LeftButton, {}, stage.inDragArea());
        QTRY_VERIFY(stage.window.isMaximized());
        // A count of exactly 1 rules out a second toggle from another event of the same double
        // click, which would have taken the window straight back to normal.
        QCOMPARE(changes, 1);
        QCOMPARE(stage.header->maximizeButton()->toolTip(), QStringLiteral("Restore"));

        QTest::mouseDClick(handle, Qt::LeftButton, {}, stage.inDragArea());
        QTRY_VERIFY(!stage.window.isMaximized());
        QCOMPARE(changes, 2);
        QCOMPARE(stage.header->maximizeButton()->toolTip(), QStringLiteral("Maximise"));

        // A single click toggles nothing.
        QTest::mouseClick(handle, Qt::LeftButton, {}, stage.inDragArea());
        // Gives the event loop a moment, so that a toggle delivered late would still be counted.
        QTest::qWait(10);
        QCOMPARE(changes, 2);
    }

    void draggingTheDragAreaMovesTheWindow() {
        CommandHeaderStage stage;
        QVERIFY(stage.exposed());
        QWindow* handle = stage.window.windowHandle();
        const QPoint start = stage.window.pos();
        const QPoint at = stage.inDragArea();

        // A jitter below the drag distance is part of a click, not a move.
        QTest::mousePress(handle, Qt::LeftButton, {}, at);
        // The move is 3 px in total, well under Qt's usual drag distance of 10.
        QTest::mouseMove(handle, at + QPoint(2, 1));
        QCOMPARE(stage.window.pos(), start);
        // Offscreen has no system move: the window follows the pointer itself.
        QTest::mouseMove(handle, at + QPoint(60, 30));
        // The window moves by the full distance from the press point, not by what remains after
        // the drag threshold, so it does not lag behind the pointer.
        QTRY_COMPARE(stage.window.pos(), start + QPoint(60, 30));
        // The window has moved along with the pointer, so in window coordinates the pointer is
        // back at the point where it was pressed.
        QTest::mouseRelease(handle, Qt::LeftButton, {}, at);
        QVERIFY(!stage.window.isMaximized());
    }

    void onlyANewTitleAnimatesTheTitleBlock() {
        ManualAnimationDriver driver;
        CommandHeaderStage stage;
        QVERIFY(stage.exposed());
        CommandHeader* header = stage.header;

        // Setting the title it already has must not start a tween, nor may a new subtitle on its
        // own.
        header->setTitle(QStringLiteral("Dashboard"));
        QVERIFY(!header->titleChanging());
        header->setSubtitle(QStringLiteral("Another hint"));
        QVERIFY(!header->titleChanging());
        QCOMPARE(header->subtitle(), QStringLiteral("Another hint"));

        header->setTitle(QStringLiteral("Scan"));
        // A subtitle set right after a new title belongs to the same change and does not end the
        // animation.
        header->setSubtitle(QStringLiteral("Look for threats"));
        QVERIFY(header->titleChanging());
        driver.step(280);
        // Still changing at 280 ms and finished at 320, which pins the length between the two.
        QVERIFY(header->titleChanging());
        driver.step(40);
        QVERIFY(!header->titleChanging());
        QCOMPARE(header->title(), QStringLiteral("Scan"));

        // With the animation gate closed the change is immediate.
        test::ScriptedGate gate;
        gate.close();
        header->setTitle(QStringLiteral("Threats"));
        // No driver step comes in between: with the gate closed the header has to be in its final
        // state when setTitle() returns.
        QVERIFY(!header->titleChanging());
    }

    void busyShowsTheProgressLineAndItFadesOut() {
        ManualAnimationDriver driver;
        CommandHeaderStage stage;
        QVERIFY(stage.exposed());
        CommandHeader* header = stage.header;
        QCOMPARE(header->progressOpacity(), 0.0);
        QVERIFY(!header->progressMoving());

        header->setBusy(true);
        QVERIFY(header->progressMoving());
        driver.step(150);
        // Half of the fade is over at 150 ms; the next step makes 310 and completes it.
        QVERIFY(header->progressOpacity() > 0.3 && header->progressOpacity() < 0.7);
        driver.step(160);
        QCOMPARE(header->progressOpacity(), 1.0);

        header->setBusy(false);
        driver.step(150);
        QVERIFY(header->progressOpacity() > 0.3 && header->progressOpacity() < 0.7);
        QVERIFY(header->progressMoving()); // it keeps moving while it fades
        driver.step(160);
        QCOMPARE(header->progressOpacity(), 0.0);
        // Movement stops only when the line has become invisible, so it neither freezes in view
        // nor goes on running unseen.
        QVERIFY(!header->progressMoving());
    }

    void nothingRunsWhileTheGateIsClosed() {
        test::ScriptedGate gate;
        CommandHeaderStage stage(true);
        QVERIFY(stage.exposed());
        // A header built busy shows its line in full from the start; only a later setBusy() fades
        // it.
        QCOMPARE(stage.header->progressOpacity(), 1.0);
        gate.close();
        stage.header->setBusy(false);
        QCOMPARE(stage.header->progressOpacity(), 0.0); // no fade while gated
        stage.header->setBusy(true);
        QCOMPARE(stage.header->progressOpacity(), 1.0);
        // The title, theme icon and brand tint would each start a tween if the gate were open, so
        // together with the busy line they cover the header's animated changes used in these
        // tests.
        stage.header->setTitle(QStringLiteral("Quarantine"));
        QTest::mouseClick(stage.header->themeButton(), Qt::LeftButton);
        stage.header->setState(ProtectionState::threat);
        // This count is for the whole process, while the timers are counted only below this
        // window.
        QCOMPARE(Tween::runningCount(), 0);
        QCOMPARE(activeTimers(&stage.window), 0);
    }

    void stateTintsTheBrand_data() {
        QTest::addColumn<ProtectionState>("state");
        QTest::addColumn<QColor>("tint");
        // The expected tints come from the dark set because initTestCase() puts the theme there.
        const ShieldColors& c = ShieldColors::dark();
        // The explicit conversion gives the value the column's exact type, which Qt Test checks
        // when a row is filled.
        QTest::newRow("checking") << ProtectionState(ProtectionState::checking) << c.brand;
        QTest::newRow("protected") << ProtectionState(ProtectionState::protected_) << c.safe;
        QTest::newRow("attention") << ProtectionState(ProtectionState::attention) << c.warning;
        QTest::newRow("threat") << ProtectionState(ProtectionState::threat) << c.danger;
        QTest::newRow("off") << ProtectionState(ProtectionState::off) << c.neutral;
    }
    void stateTintsTheBrand() {
        QFETCH(ProtectionState, state);
        QFETCH(QColor, tint);
        ManualAnimationDriver driver;
        CommandHeaderStage stage;
        QCOMPARE(stage.header->brand()->scale(), 1.18);
        stage.header->setState(state);
        // 820 ms is enough for the tint to arrive, so it can be compared exactly. In the protected
        // row the stage already has that state, and the tint must simply stay.
        driver.step(820);
        QCOMPARE(stage.header->brand()->tintShown(), tint);
    }
};

TALVIX_TEST_MAIN(CommandHeaderTest)
#include "command_header_test.moc"
