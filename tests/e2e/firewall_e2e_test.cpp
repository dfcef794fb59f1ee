// The app against the demo engine, end to end: on the internet security page, the Talvix Firewall
// is created, a rule is added through the dialog, switched off and removed, and Windows Firewall
// is turned on, after which the firewall header shows the safe colour.

#include "app/app_shell.h"
#include "app/talvix_app.h"
#include "core/engine/status_controller.h"
#include "features/internet/firewall_panel.h"
#include "features/internet/internet_common.h"
#include "features/internet/internet_security_page.h"
#include "features/internet/rule_list.h"
#include "kit/card_button.h"
#include "kit/elided_label.h"
#include "kit/entry_field.h"
#include "kit/modal_overlay.h"
#include "kit/talvix_switch.h"
#include "support/app_under_test.h"
#include "support/demo_engine_process.h"
#include "support/e2e_views.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QLineEdit>
#include <QTest>

using namespace talvix;
using namespace talvix::internet;
using namespace talvix::test;

// Takes the Windows form of the firewall card through its writes in sequence, with the row count
// as the main sign of progress: 2 after creating, 3 after adding, 2 again after removing. The test
// starts the engine itself, before the app, on the port the app uses. Between writes it waits
// until the page is no longer busy, since each step builds on the list the last one left.
class FirewallE2eTest : public QObject {
    Q_OBJECT

private slots:
    void createAddSwitchOffRemoveAndTurnOn() {
        TestHome home;
        // Writes end in a tenth of their simulated time.
        DemoEngineProcess engine(engineOnAppPort(5, &home, 10));
        QVERIFY2(engine.started(), qPrintable(engine.error()));

        AppUnderTest run;
        QVERIFY(run.ready());
        AppShell* shell = run.shell;
        shell->select(2);
        InternetSecurityPage* page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = pageOf<InternetSecurityPage>(shell)) != nullptr, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(page->firewall().has_value(), 10000);
        FirewallPanel* form = page->firewallCard()->windowsForm();
        // The comparison is by which ShieldColors member is used, not by colour value, so it holds
        // in whatever shade the theme gives.
        QVERIFY(form->header()->color() == &ShieldColors::danger);

        form->createButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(form->rules()->itemCount(), 2, 10000);
        // The row count can be right while the page is still busy, so the two are awaited
        // separately before the next click.
        QTRY_VERIFY_WITH_TIMEOUT(!page->busy(), 10000);

        form->addButton()->click();
        ModalOverlay* overlay = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((overlay = run.window.findChild<ModalOverlay*>()) != nullptr, 5000);
        // The dialog's fields are found by object name; renaming them there breaks these lookups.
        auto* name = overlay->content()->findChild<EntryField*>("ruleNameField");
        auto* port = overlay->content()->findChild<EntryField*>("portField");
        QTest::keyClicks(name->line(), "Block telnet");
        QTest::keyClicks(port->line(), "23");
        overlay->content()->findChild<CardButton*>("submitRule")->click();
        QTRY_COMPARE_WITH_TIMEOUT(form->rules()->itemCount(), 3, 10000);
        // Rows count from 0: the new rule is the third, behind the two that came with the
        // firewall.
        QCOMPARE(form->rules()->name(2), QString("Block telnet"));
        // Only the name and port 23 were typed, so "Outgoing" and "Any" are what the dialog fills
        // in by default.
        QCOMPARE(form->rules()->summary(2), QString("Outgoing · port 23/Any"));
        QVERIFY(form->rules()->enabled(2));
        QTRY_VERIFY_WITH_TIMEOUT(!page->busy(), 10000);

        RuleListView* list = form->ruleList();
        // The switch is a part of the row and not a widget of its own, so the click goes to the
        // viewport at the centre of that part's rectangle.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->partRect(2, RuleListView::toggle).center());
        // Both conditions belong in one poll: "not busy" alone could pass before the write has
        // begun.
        QTRY_VERIFY_WITH_TIMEOUT(!page->busy() && !form->rules()->enabled(2), 10000);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->partRect(2, RuleListView::remove).center());
        QTRY_COMPARE_WITH_TIMEOUT(form->rules()->itemCount(), 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!page->busy(), 10000);

        form->turnOnButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(form->header()->color() == &ShieldColors::safe, 10000);
        // isVisibleTo asks whether the button itself is hidden within the form, whatever the state
        // of the form's parents.
        QVERIFY(!form->turnOnButton()->isVisibleTo(form));
    }
};

TALVIX_TEST_MAIN(FirewallE2eTest)
#include "firewall_e2e_test.moc"
