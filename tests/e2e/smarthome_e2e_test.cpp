// The app against the demo engine, end to end: the dashboard's Smart Home tile asks whether the
// network in use is the user's; on the Smart Home page the user says yes, the scan's toast comes,
// its devices are listed, and back on the dashboard the tile counts them.

#include "app/app_shell.h"
#include "app/talvix_app.h"
#include "core/engine/status_controller.h"
#include "features/dashboard/dashboard_page.h"
#include "features/dashboard/dashboard_tiles.h"
#include "features/dashboard/paragraph.h"
#include "features/smarthome/device_list.h"
#include "features/smarthome/home_monitor_card.h"
#include "features/smarthome/smart_home_page.h"
#include "kit/card_button.h"
#include "support/app_under_test.h"
#include "support/e2e_views.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QTest>

using namespace talvix;
using namespace talvix::test;

class SmarthomeE2eTest : public QObject {
    Q_OBJECT

private slots:
    void sayYesAndSeeTheDevicesCounted() {
        TestHome home;
        EngineEndsWithTest endsEngine(home);
        AppUnderTest run;
        QVERIFY(run.ready());
        AppShell* shell = run.shell;
        auto* dashboard = shell->findChild<DashboardPage*>();
        QVERIFY(dashboard);
        QTRY_VERIFY(tileTitled(dashboard, "Smart Home"));
        FeatureTile* tile = tileTitled(dashboard, "Smart Home");
        QCOMPARE(tile->data().subtitle, QString("Is Miller Home your network? Say so to see its devices"));

        tile->actionButton()->click();
        QTRY_VERIFY(pageOf<SmartHomePage>(shell));
        SmartHomePage* page = pageOf<SmartHomePage>(shell);
        QTRY_VERIFY_WITH_TIMEOUT(page->ready(), 10000);
        QVERIFY(page->monitor()->approveButton());
        page->monitor()->approveButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(toastOn(&run.window), QString("Found 8 devices on your home network."),
                                  15000);
        QCOMPARE(page->monitor()->deviceList()->deviceModel()->rowCount(), 8);
        QCOMPARE(page->monitor()->deviceList()->deviceModel()->device(0).name, QString("FRITZ!Box 7590"));

        shell->select(0);
        QTRY_VERIFY(shell->findChild<DashboardPage*>());
        dashboard = shell->findChild<DashboardPage*>();
        QTRY_COMPARE_WITH_TIMEOUT(tileTitled(dashboard, "Smart Home")->data().subtitle,
                                  QString("8 devices, 3 with a risky service open"), 10000);
    }
};

TALVIX_TEST_MAIN(SmarthomeE2eTest)
#include "smarthome_e2e_test.moc"
