// The app against the demo engine, end to end: someone is connected through a remote-access
// tool, the user opens Privacy, ends the session there, and the dashboard stops offering to end it.

#include "app/app_shell.h"
#include "app/talvix_app.h"
#include "core/engine/status_controller.h"
#include "features/card_test_support.h"
#include "features/dashboard/dashboard_page.h"
#include "features/dashboard/status_hero.h"
#include "features/privacy/guard_cards.h"
#include "features/privacy/privacy_page.h"
#include "kit/feature_card.h"
#include "kit/gradient_button.h"
#include "support/app_under_test.h"
#include "support/demo_engine_process.h"
#include "support/e2e_views.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QPushButton>
#include <QTest>

using namespace talvix;
using namespace talvix::test;

namespace {} // namespace

class PrivacyE2eTest : public QObject {
    Q_OBJECT

private slots:
    void endARemoteSessionFromPrivacy() {
        TestHome home;
        // The engine runs before the app, as after a log-on; the app finds it on its port.
        DemoEngineProcess engine(engineOnAppPort(5, &home));
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        QCOMPARE(engine.post("/demo/scenario/remote-session").status, 200);

        AppUnderTest run;
        QVERIFY(run.ready());
        AppShell* shell = run.shell;
        auto* dashboard = shell->findChild<DashboardPage*>();
        QVERIFY(dashboard);
        QTRY_COMPARE_WITH_TIMEOUT(dashboard->hero()->primaryButton()->label(), QString("End remote session"),
                                  10000);

        shell->select(3);
        PrivacyPage* page = pageOf<PrivacyPage>(shell);
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(buttonWithText(page->remoteCard(), "End session"), 10000);
        const QString name = page->remoteCard()->card()->status()->section(u' ', 0, 0);
        buttonWithText(page->remoteCard(), "End session")->click();
        QTRY_COMPARE_WITH_TIMEOUT(toastOn(&run.window), name + " ended.", 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!buttonWithText(page->remoteCard(), "End session"), 10000);

        shell->select(0);
        dashboard = pageOf<DashboardPage>(shell);
        QVERIFY(dashboard);
        QTRY_VERIFY_WITH_TIMEOUT(dashboard->hero()->primaryButton()->label() != QString("End remote session"),
                                 10000);
        QTest::qWait(500);
        QVERIFY(dashboard->hero()->primaryButton()->label() != QString("End remote session"));
    }
};

TALVIX_TEST_MAIN(PrivacyE2eTest)
#include "privacy_e2e_test.moc"
