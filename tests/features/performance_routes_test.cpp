// The health card's routes to a card of the performance page when the engine answers late: the
// cards above the target grow after the scroll, and the page keeps the target at the top until
// the user scrolls.

#include "card_test_support.h"
#include "core/engine/status_controller.h"
#include "features/performance/app_updater.h"
#include "features/performance/drives_card.h"
#include "features/performance/health_card.h"
#include "features/performance/performance_page.h"
#include "features/performance/power_card.h"
#include "features/performance/speed_cards.h"
#include "kit/app_theme.h"
#include "support/test_main.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>

using namespace talvix;
using namespace talvix::test;

// Each row starts a fresh rig in init(), holds back the answers of the cards above the updater,
// scrolls to the updater, then releases the answers. That order matters: the cards must grow after
// the scroll, otherwise a page that scrolls once and forgets its target would pass too.
class PerformanceRoutesTest : public QObject {
    Q_OBJECT

    CardRig m_rig;

private slots:
    void initTestCase() {
        AppTheme::instance().install(qApp);
        AppTheme::instance().setDark(true, false);
    }
    void init() { QVERIFY(m_rig.start()); }
    void cleanup() { m_rig.cleanup(); }

    void updatesRouteFollowsTheLateCards_data() {
        QTest::addColumn<QString>("user"); // what the user does while the answers are held
        QTest::newRow("nothing: the card stays at the top") << "none";
        QTest::newRow("a wheel scroll ends the following") << "wheel";
        QTest::newRow("a key scroll ends the following") << "keys";
    }
    void updatesRouteFollowsTheLateCards() {
        QFETCH(QString, user);
        // Every card above the updater waits for its answer; the updater's own comes at once.
        QVERIFY(m_rig.engine->fault({{"path", "/speed/*"}, {"mode", "hang"}}));
        StatusController status(*m_rig.client);
        auto* page = m_rig.show(new PerformancePage(status, [](const QString&) {}));
        m_rig.window->resize(1240, 800);
        // A spy counts only signals emitted after it was built, so all five must exist before the
        // first wait.
        QSignalSpy updates(page->updater(), &AppUpdater::loaded);
        QSignalSpy health(page->health(), &HealthCard::loaded);
        QSignalSpy speed(page->speed(), &SpeedCards::loaded);
        QSignalSpy drives(page->drives(), &DrivesCard::loaded);
        QSignalSpy power(page->power(), &PowerCard::loaded);
        QTRY_VERIFY_WITH_TIMEOUT(updates.count() > 0, 10000);
        // Guards the premise: had a card above already loaded, its growth would come before the
        // scroll.
        QCOMPARE(health.count() + speed.count() + drives.count() + power.count(), 0);

        QScrollArea* area = page->scrollArea();
        QScrollBar* bar = area->verticalScrollBar();
        QWidget* target = page->updaterAnchor();
        QVERIFY(target);
        // Measured in the scrolled content's coordinates, so scrolling leaves it unchanged and it
        // compares directly with the bar's value.
        const auto top = [&] { return target->mapTo(area->widget(), QPoint()).y(); };
        // A scroll under way shows as a direct child of the area with this name; it has ended once
        // the child is gone.
        const auto settled = [&] {
            return !area->findChild<QObject*>(QStringLiteral("talvixScrollTo"), Qt::FindDirectChildrenOnly);
        };
        // Being at the end of the range also counts: with 2000 px of content in an 800 px view the
        // bar stops at 1200, so a target at 1500 cannot reach the top.
        const auto inView = [&] {
            return settled() &&
                   (bar->value() == top() || (bar->value() == bar->maximum() && top() > bar->value()));
        };
        QTRY_VERIFY(area->widget()->height() > area->viewport()->height());
        // The user presses the fix once the page is laid out.
        for (int round = 0; round < 3; ++round) {
            // Handling one layout request can post another for the parent, so a single pass may
            // leave outer layouts stale.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
        page->openFix(QStringLiteral("updates"));
        QVERIFY(page->following());
        QTRY_VERIFY_WITH_TIMEOUT(inView(), 5000);
        const int topBefore = top();

        int mine = -1;
        if (user == QLatin1String("wheel")) {
            const QPoint at(area->viewport()->width() / 2, 40);
            // An angle delta of +120 is one notch upwards.
            QWheelEvent wheel(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(area->viewport(), &wheel);
        } else if (user == QLatin1String("keys")) {
            QTest::keyClick(area, Qt::Key_PageUp);
        }
        if (user != QLatin1String("none")) {
            // Following has to end with the input itself, before any scroll animation settles.
            QVERIFY(!page->following());
            QTRY_VERIFY(settled());
            mine = bar->value();
            // The user must end up away from the target, or staying put would look the same as
            // following.
            QVERIFY(mine < topBefore);
        }

        // The answers arrive: the cards above fill in and push the updater down.
        QVERIFY(m_rig.engine->clearFaults());
        QTRY_VERIFY_WITH_TIMEOUT(health.count() && speed.count() && drives.count() && power.count(), 20000);
        // Proves that the late cards really moved the target; without it the checks below could
        // pass with nothing to follow.
        QTRY_VERIFY_WITH_TIMEOUT(top() > topBefore, 5000);
        if (mine < 0) {
            QTRY_VERIFY2_WITH_TIMEOUT(
                inView(),
                qPrintable(
                    QStringLiteral("the card's top is %1 px below the view's top").arg(top() - bar->value())),
                5000);
            QVERIFY(page->following());
        } else {
            QCoreApplication::processEvents();
            QTRY_VERIFY(settled());
            // The bar clamps its value to its range, so a saved 600 with a maximum of 500 is
            // expected to read 500.
            QCOMPARE(bar->value(), std::min(mine, bar->maximum()));
        }
    }
};

TALVIX_TEST_MAIN(PerformanceRoutesTest)
#include "performance_routes_test.moc"
