/*
 * Drives four pressable controls with synthetic mouse and key events and counts how often their
 * callbacks run. A data table crosses each control with the actions that apply to it and gives the
 * expected count. For each row a fresh Rig builds the control in a shown window, the test sends
 * the events to the control itself, lets the event loop run, and compares the rig's counter with
 * the row.
 */
#include "kit_test_support.h"

#include "core/theme/theme_controller.h"
#include "kit/app_theme.h"
#include "kit/command_header.h"
#include "kit/gradient_button.h"
#include "kit/pill_button.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QTest>
#include <QVBoxLayout>
#include <memory>

using namespace talvix;

namespace {

enum class Control { gradient, pill, caption, headerPill };
enum class Action { press, releaseOutside, space, enter, disabled, busy };

// One of the kit's pressable controls in a shown window, and how often its callback ran.
struct Rig {
    // Members are destroyed in reverse order: the window with its controls goes first, then the
    // theme whose raw pointer the header was given, and the home last.
    test::TestHome home;
    std::unique_ptr<ThemeController> theme{ThemeController::loadNow()};
    QWidget window;
    QWidget* control = nullptr;
    int fired = 0;

    // withCallback matters only to the gradient and pill kinds; the two header kinds are counted
    // in every case.
    Rig(Control kind, bool withCallback) {
        auto* layout = new QVBoxLayout(&window);
        window.resize(1100, 300);
        auto count = [this] { ++fired; };
        // An empty std::function is how the "disabled" rows turn a control off, so no separate
        // call to disable it is needed.
        std::function<void()> callback = withCallback ? std::function<void()>(count) : nullptr;
        switch (kind) {
        case Control::gradient:
            control = new GradientButton(QStringLiteral("Scan now"), QStringLiteral("radar"), callback);
            layout->addWidget(control);
            break;
        case Control::pill:
            control = new PillButton(QStringLiteral("Sign in"), {}, callback);
            layout->addWidget(control);
            break;
        case Control::caption:
        case Control::headerPill: {
            auto* header = new CommandHeader(232, QStringLiteral("Dashboard"), QStringLiteral("Hint"),
                                             ProtectionState::protected_, std::nullopt, false, theme.get());
            header->setActions(count, {});
            // The theme button's own callback cycles the theme: each run is one change.
            QObject::connect(theme.get(), &ThemeController::changed, &window, count);
            control = kind == Control::caption ? header->themeButton() : header->helpPill();
            layout->addWidget(header);
            break;
        }
        }
        layout->addStretch(1);
        window.show();
    }

    // A control that is neither of the two button types is left as it is.
    void setBusy(bool busy) {
        if (auto* g = qobject_cast<GradientButton*>(control))
            g->setBusy(busy);
        else if (auto* p = qobject_cast<PillButton*>(control))
            p->setBusy(busy);
    }
};

} // namespace

// The metatypes let the enums travel through QTest's data columns, and they have to be declared at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Control)
Q_DECLARE_METATYPE(Action)

class PressableTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppTheme::instance().setDark(true, false); }

    void callbackRunsExactlyWhenItShould_data() {
        QTest::addColumn<Control>("control");
        QTest::addColumn<Action>("action");
        QTest::addColumn<int>("fired");
        const struct {
            Control control;
            const char* name;
            bool keys;     // the header's buttons take no focus and no keys
            bool canBeOff; // the header's buttons are never disabled or busy
        } controls[] = {{Control::gradient, "gradient", true, true},
                        {Control::pill, "pill", true, true},
                        {Control::caption, "caption", false, false},
                        {Control::headerPill, "header pill", false, false}};
        // The first two controls give six rows each and the header's two give four each, so 20
        // rows in all.
        for (const auto& c : controls) {
            const QByteArray n(c.name);
            QTest::newRow(n + ": press") << c.control << Action::press << 1;
            QTest::newRow(n + ": release outside") << c.control << Action::releaseOutside << 0;
            QTest::newRow(n + ": Space") << c.control << Action::space << (c.keys ? 1 : 0);
            QTest::newRow(n + ": Enter") << c.control << Action::enter << (c.keys ? 1 : 0);
            if (c.canBeOff) {
                QTest::newRow(n + ": disabled") << c.control << Action::disabled << 0;
                QTest::newRow(n + ": busy") << c.control << Action::busy << 0;
            }
        }
    }
    void callbackRunsExactlyWhenItShould() {
        QFETCH(Control, control);
        QFETCH(Action, action);
        QFETCH(int, fired);

        Rig rig(control, action != Action::disabled);
        // The click point below is taken from the control's size, so the layout must have placed
        // it first.
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        QWidget* w = rig.control;
        const QPoint inside = w->rect().center();
        switch (action) {
        case Action::press:
            QTest::mousePress(w, Qt::LeftButton, {}, inside);
            QCOMPARE(rig.fired, 0); // a press alone runs nothing: the release does
            QTest::mouseRelease(w, Qt::LeftButton, {}, inside);
            break;
        case Action::releaseOutside:
            QTest::mousePress(w, Qt::LeftButton, {}, inside);
            // The point lies 8 pixels past the right edge, yet the event still goes to the
            // control, as it does when the mouse is dragged off a pressed button.
            QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(w->width() + 8, inside.y()));
            break;
        case Action::space:
            QTest::keyClick(w, Qt::Key_Space);
            break;
        case Action::enter:
            QTest::keyClick(w, Qt::Key_Return);
            QTest::keyClick(w, Qt::Key_Enter);
            // The table holds 1 for a control that takes keys, but two keys are sent here; a
            // control without keys keeps its 0.
            if (fired)
                fired = 2; // both keys press it
            break;
        case Action::disabled:
        case Action::busy:
            // The disabled case was already set up by the missing callback in the Rig, so only
            // busy needs a call.
            if (action == Action::busy)
                rig.setBusy(true);
            QTest::mouseClick(w, Qt::LeftButton, {}, inside);
            QTest::keyClick(w, Qt::Key_Space);
            QTest::keyClick(w, Qt::Key_Return);
            break;
        }
        // Gives a callback that was posted to the event loop the chance to run, so that a late one
        // is counted too.
        QCoreApplication::processEvents();
        QCOMPARE(rig.fired, fired);

        if (action == Action::busy) {
            // Busy over, it takes taps again.
            rig.setBusy(false);
            QTest::mouseClick(w, Qt::LeftButton, {}, inside);
            // The count was 0 while busy, so exactly 1 also shows that none of the three blocked
            // inputs was kept and run later.
            QCOMPARE(rig.fired, 1);
        }
    }
};

TALVIX_TEST_MAIN(PressableTest)
#include "pressable_test.moc"
