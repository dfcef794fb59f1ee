// Every button of the performance page, pressed as the keyboard does: the page stays where the
// user scrolled it and the focus stays on the button pressed.

#include "card_test_support.h"
#include "core/engine/status_controller.h"
#include "features/performance/app_updater.h"
#include "features/performance/drives_card.h"
#include "features/performance/health_card.h"
#include "features/performance/performance_page.h"
#include "features/performance/power_card.h"
#include "features/performance/speed_cards.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "support/layout_check.h"
#include "support/test_main.h"

#include <QSignalSpy>
#include <QTest>
#include <algorithm>

using namespace talvix;
using namespace talvix::test;

class PerformanceActionsTest : public QObject {
    Q_OBJECT

    CardRig m_rig;

private slots:
    void initTestCase() {
        AppTheme::instance().install(qApp);
        AppTheme::instance().setDark(true, false);
    }
    void init() { QVERIFY(m_rig.start()); }
    void cleanup() { m_rig.cleanup(); }

    // The calm engine: every card with its buttons. A scenario changes one card: only its buttons
    // are pressed there (a run presses each button once, and the calm run is already long).
    void actionsKeepTheUsersPlace_data() {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("card");
        QTest::newRow("calm") << QString() << QString();
        QTest::newRow("pc-first-start") << "pc-first-start"
                                        << "health";
        QTest::newRow("quiet-now") << "quiet-now"
                                   << "speed";
        QTest::newRow("memory-full") << "memory-full"
                                     << "speed";
        QTest::newRow("update-fails") << "update-fails"
                                      << "updater";
        QTest::newRow("updates-unsupported") << "updates-unsupported"
                                             << "updater";
        QTest::newRow("power-unsupported") << "power-unsupported"
                                           << "power";
        QTest::newRow("mac-power") << "mac-power"
                                   << "power";
    }
    void actionsKeepTheUsersPlace() {
        QFETCH(QString, scenario);
        QFETCH(QString, card);
        if (!scenario.isEmpty())
            QVERIFY(m_rig.scenario(scenario.toUtf8()));
        StatusController status(*m_rig.client);
        // The fixes that open the clean-up page would end the run; here they stay on the page.
        auto* page = m_rig.show(new PerformancePage(status, [](const QString&) {}));
        m_rig.window->resize(1240, 800);
        QSignalSpy health(page->health(), &HealthCard::loaded);
        QSignalSpy updates(page->updater(), &AppUpdater::loaded);
        QVERIFY(health.wait(5000));
        QVERIFY(updates.count() || updates.wait(5000));
        settleLayout(300);
        // An action is over when no button of the page is busy any more.
        const auto settle = [this, page] {
            settleLayout(300);
            (void)m_rig.engine->advance(20); // the engine's jobs end
            (void)settleBusyButtons(page, 5000);
            settleLayout(400); // a fix's 500 ms scroll to its card ends before the next press
        };
        const QList<KnownFinding> expected{
            // The health card's fixes take the user to the card they name: that scroll is the action.
            {"a fix goes to its card", QRegularExpression("^scrolled: pressing .*#fixButton ")},
            // ... and the focus goes along to the card's first control, now in view.
            {"the focus goes with it",
             QRegularExpression("^focus: pressing .*#fixButton moved the focus to ")},
        };
        QWidget* only = card == "health"    ? static_cast<QWidget*>(page->health())
                        : card == "speed"   ? static_cast<QWidget*>(page->speed())
                        : card == "updater" ? static_cast<QWidget*>(page->updater())
                        : card == "power"   ? static_cast<QWidget*>(page->power())
                                            : static_cast<QWidget*>(page);
        const QStringList found = withoutKnown(
            actionFindings(page, settle, [only](QPushButton* b) { return only->isAncestorOf(b); }), expected);
        for (const QString& line : found)
            qWarning().noquote() << line;
        QVERIFY2(found.isEmpty(), "an action moved the user's place (listed above)");
    }
};

TALVIX_TEST_MAIN(PerformanceActionsTest)
#include "performance_actions_test.moc"
