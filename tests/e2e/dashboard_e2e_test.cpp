// The app against the demo engine, end to end: real-time protection switched off on its tile
// turns the state to attention, and the hero's fix turns it back on.

#include "app/app_shell.h"
#include "app/talvix_app.h"
#include "core/engine/engine_client.h"
#include "core/engine/protection_state.h"
#include "core/engine/status_controller.h"
#include "features/dashboard/dashboard_page.h"
#include "features/dashboard/dashboard_tiles.h"
#include "features/dashboard/paragraph.h"
#include "features/dashboard/status_hero.h"
#include "kit/command_header.h"
#include "kit/gradient_button.h"
#include "kit/talvix_switch.h"
#include "kit/toast.h"
#include "support/app_under_test.h"
#include "support/e2e_views.h"
#include "support/fake_engine_server.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <csignal>

using namespace talvix;
using namespace talvix::test;

// Follows one setting through the engine and back, and compares the engine's state with each view
// that shows it: header, hero and tile. The state and the toast are polled, because the change has
// to travel to the engine first; the header, texts and tile value are then compared at once, so
// they must have followed by that time. The page, tile and button pointers are taken once and used
// to the end, which works only while the views are updated in place.
class DashboardE2eTest : public QObject {
    Q_OBJECT

private slots:
    void switchOffThenFixFromTheHero() {
        TestHome home;
        EngineEndsWithTest endsEngine(home);
        AppUnderTest run;
        QVERIFY(run.shell);
        AppShell* shell = run.shell;
        // Read before run.ready(), so the dashboard has to be the first page even while the engine
        // has yet to answer.
        QCOMPARE(shell->page(), 0);
        QVERIFY(run.ready());
        QTRY_COMPARE_WITH_TIMEOUT(shell->status().state().value(), ProtectionState::protected_, 5000);

        auto* page = shell->findChild<DashboardPage*>();
        QVERIFY(page);
        QTRY_VERIFY(tileTitled(page, "Real-time protection"));
        FeatureTile* realtime = tileTitled(page, "Real-time protection");
        QCOMPARE(page->hero()->headlineView()->text(), QString("You are protected"));

        // The first call returns the tile's switch, the second flips it.
        realtime->toggle()->toggle();
        QTRY_COMPARE_WITH_TIMEOUT(shell->status().state().value(), ProtectionState::attention, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(toastOn(&run.window), QString("Real-time protection off."), 5000);
        QCOMPARE(shell->header()->state().value(), ProtectionState::attention);
        QCOMPARE(page->hero()->headlineView()->text(), QString("Your device needs attention"));
        QCOMPARE(page->hero()->detailView()->text(), QString("Real-time protection is off."));
        // The value is optional, and an empty one is not equal to false: the tile must know that
        // protection is off.
        QCOMPARE(realtime->data().value, std::optional<bool>(false));

        GradientButton* fix = page->hero()->fixButton();
        // With a quick engine the button may show a moment after the state has changed.
        QTRY_VERIFY(fix->isVisibleTo(page));
        QCOMPARE(fix->label(), QString("Fix issues"));
        // Space goes to the focused button, so the fix is started from the keyboard here and not
        // with a click.
        fix->setFocus();
        QTest::keyClick(fix, Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(shell->status().state().value(), ProtectionState::protected_, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(toastOn(&run.window), QString("All protection is on."), 5000);
        QCOMPARE(page->hero()->headlineView()->text(), QString("You are protected"));
        QVERIFY(!fix->isVisibleTo(page));
        QCOMPARE(realtime->data().value, std::optional<bool>(true));
        // The page kept its views throughout.
        QCOMPARE(shell->findChild<DashboardPage*>(), page);
        // Comparing addresses shows that the tile was not replaced by a new one with the same
        // title.
        QCOMPARE(tileTitled(page, "Real-time protection"), realtime);

        delete run.app;
        endEngine(home);
    }
};

TALVIX_TEST_MAIN(DashboardE2eTest)
#include "dashboard_e2e_test.moc"
