// The app against the demo engine, end to end: from the dashboard's password tile to the internet
// security page, a leaked password checked, then a blocked site's link trusted, after which the
// site leaves Recently blocked.

#include "app/app_shell.h"
#include "app/talvix_app.h"
#include "core/engine/status_controller.h"
#include "features/dashboard/dashboard_page.h"
#include "features/dashboard/dashboard_tiles.h"
#include "features/internet/blocked_panel.h"
#include "features/internet/internet_security_page.h"
#include "features/internet/link_checker_panel.h"
#include "features/internet/password_panel.h"
#include "kit/card_button.h"
#include "kit/entry_field.h"
#include "kit/modal_overlay.h"
#include "support/app_under_test.h"
#include "support/demo_engine_process.h"
#include "support/e2e_views.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace talvix;
using namespace talvix::test;

// Goes from a dashboard tile to the internet security page and uses two of its panels in turn,
// both by typing and pressing Return as a user would. The blocked site is not fixed in the test
// but read from the page, so the page's events must have arrived first. The same site then goes
// through the link checker and the confirmation, and the blocked list is polled until it no longer
// holds it.
class InternetE2eTest : public QObject {
    Q_OBJECT

private slots:
    void checkAPasswordThenTrustABlockedSite() {
        TestHome home;
        // Started before the app, on the app's port, so the app finds an engine already there.
        DemoEngineProcess engine(engineOnAppPort(5, &home));
        QVERIFY2(engine.started(), qPrintable(engine.error()));

        AppUnderTest run;
        QVERIFY(run.ready());
        AppShell* shell = run.shell;
        auto* dashboard = shell->findChild<DashboardPage*>();
        QVERIFY(dashboard);
        FeatureTile* tile = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The search runs again on each try, because the tile may not exist yet when the
                // page is first looked at.
                for (FeatureTile* t : dashboard->findChildren<FeatureTile*>())
                    if (t->data().title == "Password breach check")
                        tile = t;
                return tile != nullptr;
            }(),
            10000);
        tile->actionButton()->click();

        InternetSecurityPage* page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = pageOf<InternetSecurityPage>(shell)) != nullptr, 5000);
        // The blocked groups are read with first() further down, which needs a list that isn't
        // empty.
        QTRY_VERIFY_WITH_TIMEOUT(!page->events().isEmpty(), 10000);

        internet::PasswordPanel* password = page->passwordPanel();
        QTest::keyClicks(password->field()->line(), "password");
        QTest::keyClick(password->field()->line(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(password->resultText()->text(),
                                  QString("Leaked 9,545,824 times. Change it everywhere you use it."), 10000);
        // The password must not stay in the field once its result is shown.
        QVERIFY(password->field()->isEmpty());

        // A copy of the name, since the group it comes from is gone from the list by the end of
        // the test.
        const QString site = page->blockedPanel()->groups().first().site;
        internet::LinkCheckerPanel* link = page->linkChecker();
        // The list holds only the site, while the link adds a scheme and a path: the check has to
        // recognise the site inside a full address.
        QTest::keyClicks(link->field()->line(), "http://" + site + "/login");
        QTest::keyClick(link->field()->line(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(link->trustButton()->isVisibleTo(link), 10000);
        link->trustButton()->click();
        ModalOverlay* overlay = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((overlay = run.window.findChild<ModalOverlay*>()) != nullptr, 5000);
        QPushButton* yes = nullptr;
        // Searched within the overlay and not the whole window, so a button with the same text on
        // the page can't be picked.
        for (QPushButton* b : overlay->findChildren<QPushButton*>())
            if (b->text() == "Trust it")
                yes = b;
        QVERIFY(yes);
        yes->click();
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The groups are fetched afresh on each try; one match is enough to keep waiting,
                // and an empty list counts as gone.
                for (const internet::BlockedGroup& g : page->blockedPanel()->groups())
                    if (g.site == site)
                        return false;
                return true;
            }(),
            10000);
        // Trusting the site also clears the checker's earlier verdict on the link.
        QVERIFY(!link->verdict());
    }
};

TALVIX_TEST_MAIN(InternetE2eTest)
#include "internet_e2e_test.moc"
