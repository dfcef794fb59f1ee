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

    // The calm engine: every card with its buttons (the scenarios show fewer of them, and a run
    // presses each one, so one run is as long as the suite allows).
    void actionsKeepTheUsersPlace_data() {
        QTest::addColumn<QString>("scenario");
        QTest::newRow("calm") << QString();
    }
    void actionsKeepTheUsersPlace() {
        QFETCH(QString, scenario);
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
            (void)QTest::qWaitFor(
                [page] {
                    const QList<CardButton*> buttons = page->findChildren<CardButton*>();
                    return std::none_of(buttons.begin(), buttons.end(),
                                        [](CardButton* b) { return b->busy(); });
                },
                5000);
            settleLayout(100);
        };
        const QList<KnownFinding> expected{
            // The health card's fixes take the user to the card they name: that scroll is the action.
            {"a fix goes to its card", QRegularExpression("^scrolled: pressing .*#fixButton ")},
            // Not fixed yet: the batch button waits, unavailable, until the updates end (5-15 s),
            // and so does the focus it had.
            {"the batch update holds the focus while its updates run",
             QRegularExpression("^focus: pressing .*#batchUpdate moved the focus to nothing")},
            // Not fixed yet: a drive's action lays the drive rows out again, which moves the page.
            {"a drive's action moves the page",
             QRegularExpression(
                 "^scrolled: pressing .*/DrivesCard/FeatureCard(/QWidget){4}/CardButton moved")},
        };
        const QStringList found = withoutKnown(actionFindings(page, settle), expected);
        for (const QString& line : found)
            qWarning().noquote() << line;
        QVERIFY2(found.isEmpty(), "an action moved the user's place (listed above)");
    }
};

QTEST_MAIN(PerformanceActionsTest)
#include "performance_actions_test.moc"
