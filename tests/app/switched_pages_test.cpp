// Pages as the sidebar and the routes bring them, with the page switcher's entrance playing: the
// two-card grids paint after the switch, and the cleanup routes bring their card to the top.

#include "app/app_shell.h"
#include "app/page_switcher.h"
#include "app/sidebar.h"
#include "core/engine/engine_client.h"
#include "core/engine/status_controller.h"
#include "core/theme/theme_controller.h"
#include "features/account/account_service.h"
#include "features/cleanup/cleanup_page.h"
#include "features/cleanup/uninstaller_card.h"
#include "kit/app_theme.h"
#include "kit/feature_grid.h"
#include "kit/motion.h"
#include "kit/tween.h"
#include "support/demo_engine_process.h"
#include "support/fake_engine_server.h"
#include "support/test_main.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace talvix;
using namespace talvix::test;

namespace {

// Counts the paint events one widget is given.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* w) { w->installEventFilter(this); }
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

QString nameOf(const QWidget* w) {
    return QString::fromLatin1(w->metaObject()->className()) + u'#' + w->objectName();
}

QScrollArea* scrollAreaOf(QWidget* w) {
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p))
            return area;
    return nullptr;
}

} // namespace

class SwitchedPagesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DemoEngineProcess> m_engine;
    ThemeController* m_theme = nullptr;
    AccountService* m_account = nullptr;
    std::unique_ptr<AppShell> m_shell;

    // The shell on the dashboard, with the engine's status read.
    AppShell* dashboard() {
        EngineClient::TestOptions options;
        options.port = m_engine->port();
        m_shell = std::make_unique<AppShell>(*m_theme, *m_account, EngineClient::forTests(options));
        m_shell->resize(1240, 800);
        m_shell->show();
        if (!QTest::qWaitForWindowExposed(m_shell.get()) ||
            !QTest::qWaitFor([&] { return m_shell->status().status().has_value(); }, 10000))
            return nullptr;
        return m_shell.get();
    }

private slots:
    void init() {
        m_engine = std::make_unique<DemoEngineProcess>(0, 5);
        QVERIFY2(m_engine->started(), qPrintable(m_engine->error()));
        m_theme = ThemeController::loadNow(this);
        m_account = awaitTask(AccountService::load(this));
        qunsetenv("TALVIX_START_PAGE");
        AppTheme::instance().setDark(true, false);
        QVERIFY(Motion::instance().animate());
    }
    void cleanup() {
        m_shell.reset();
        delete m_theme;
        delete m_account;
        m_engine.reset();
    }

    // Each card of a two-column grid on a page opened from the sidebar, the entrance playing, is
    // painted: no card or row between it and the page keeps its updates off.
    void gridCardsPaintAfterASidebarSwitch_data() {
        QTest::addColumn<int>("page");
        QTest::newRow("performance") << 6;
        QTest::newRow("recovery") << 9;
        QTest::newRow("privacy") << 3;
    }
    void gridCardsPaintAfterASidebarSwitch() {
        QFETCH(int, page);
        AppShell* shell = dashboard();
        QVERIFY(shell);
        QTest::mousePress(shell->sidebar()->item(page), Qt::LeftButton);
        QCOMPARE(shell->page(), page);
        QVERIFY(shell->switcher()->entering());
        QTRY_VERIFY_WITH_TIMEOUT(!shell->switcher()->entering(), 5000);
        QWidget* view = shell->pageView();
        QVERIFY(view);
        // The privacy page builds its grid once its first answers came.
        FeatureGrid* grid = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((grid = view->findChild<FeatureGrid*>()) && grid->isVisible(), 10000);
        QTRY_VERIFY(grid->twoColumns());
        QVERIFY(grid->cards().size() >= 2);
        for (QWidget* card : grid->cards()) {
            for (QWidget* w = card; w && w != view; w = w->parentWidget())
                QVERIFY2(w->updatesEnabled(), qPrintable(nameOf(w) + " has its updates off"));
            if (QScrollArea* area = scrollAreaOf(card))
                area->ensureWidgetVisible(card, 0, 0);
            PaintCount painted(card);
            card->update();
            QVERIFY2(QTest::qWaitFor([&] { return painted.count > 0; }, 3000),
                     qPrintable(nameOf(card) + " was not painted"));
        }
    }

    // The performance page's routes to the cleanup page's cards, the entrance playing: the card's
    // top comes to the top of the view (or the page ends first) and stays there while the lists
    // arrive; a scroll by the user ends that.
    void cleanupRoutesBringTheirCardToTheTop_data() {
        QTest::addColumn<QString>("section");
        QTest::newRow("disk: the finder") << "disk";
        QTest::newRow("uninstall: the uninstaller") << "uninstall";
    }
    void cleanupRoutesBringTheirCardToTheTop() {
        QFETCH(QString, section);
        AppShell* shell = dashboard();
        QVERIFY(shell);
        shell->hooks().openCleanup(section);
        QVERIFY(shell->switcher()->entering());
        auto* page = qobject_cast<CleanupPage*>(shell->pageView());
        QVERIFY(page);
        auto* uninstaller = qobject_cast<UninstallerCard*>(page->uninstaller());
        QVERIFY(uninstaller && page->finder());
        QWidget* target = section == "uninstall" ? page->uninstaller() : page->finder();
        QScrollBar* bar = page->scrollArea()->verticalScrollBar();
        QWidget* content = page->scrollArea()->widget();
        const auto scrolling = [&] {
            return page->scrollArea()->findChild<Tween*>("talvixScrollTo", Qt::FindDirectChildrenOnly) !=
                   nullptr;
        };
        const auto inView = [&] {
            const int top = target->mapTo(content, QPoint()).y();
            return !scrolling() &&
                   (bar->value() == top || (bar->value() == bar->maximum() && top > bar->value()));
        };
        QTRY_VERIFY_WITH_TIMEOUT(uninstaller->programs().has_value(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!shell->switcher()->entering() && page->scrolled() && inView(), 10000);
        QVERIFY(bar->value() > 0);

        // A longer page keeps the card at the top until the user scrolls.
        uninstaller->setShowAll(true);
        QTRY_VERIFY_WITH_TIMEOUT(inView(), 5000);
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        const int mine = bar->value();
        QVERIFY(!page->following());
        uninstaller->setShowAll(false);
        QCoreApplication::processEvents();
        QTRY_VERIFY(!scrolling());
        QCOMPARE(bar->value(), std::min(mine, bar->maximum()));
    }
};

TALVIX_TEST_MAIN(SwitchedPagesTest)
#include "switched_pages_test.moc"
