// The app against the demo engine, by keyboard only: Tab and Backtab through every page at the
// smallest and the first window size in both themes, where each focused control shows its ring,
// stays in view (a list by its focused row), comes in reading order, and each button goes down
// under Space.

#include "app/app_shell.h"
#include "core/theme/theme_controller.h"
#include "kit/app_theme.h"
#include "support/app_under_test.h"
#include "support/layout_check.h"
#include "support/tab_walk.h"
#include "support/test_home.h"

#include <QTest>

using namespace talvix;
using namespace talvix::test;

namespace {

// The shown controls below `root` in the window's Tab order.
QList<QWidget*> tabChainOf(QWidget* root) {
    QList<QWidget*> out;
    for (QWidget* w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain())
        if (root->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible())
            out << w;
    return out;
}

} // namespace

class TabWalkE2eTest : public QObject {
    Q_OBJECT

private slots:
    void everyPageByTab() {
        TestHome home;
        EngineEndsWithTest endsEngine(home);
        AppUnderTest run({1240, 800});
        QVERIFY(run.ready());
        QList<int> pages;
        for (int i = 0; i <= AppShell::kSettingsPage; ++i)
            if (!AppShell::titleFor(i).isEmpty())
                pages << i;
        pages << AppShell::kAccountPage;
        QStringList found;
        for (const QSize size : {QSize(1240, 800), QSize(1000, 660)}) {
            run.window.resize(size);
            for (const bool dark : {true, false}) {
                awaitTask(run.shell->theme().set(dark ? ThemeMode::Dark : ThemeMode::Light));
                QTRY_COMPARE(AppTheme::instance().isDark(), dark);
                for (int page : pages) {
                    run.shell->select(page);
                    QTRY_VERIFY(run.shell->pageView());
                    // The page's first answers and its entrance: on a loaded machine answers
                    // come late and build rows, so the walk waits until the controls in the
                    // Tab order stay the same for half a second.
                    QList<QWidget*> before;
                    for (int look = 0; look < 20; ++look) {
                        settleLayout(500);
                        const QList<QWidget*> now = tabChainOf(run.shell->pageView());
                        if (look > 0 && now == before)
                            break;
                        before = now;
                    }
                    const QString where = QStringLiteral("%1x%2 %3 page %4: ")
                                              .arg(size.width())
                                              .arg(size.height())
                                              .arg(dark ? "dark" : "light")
                                              .arg(page);
                    for (const QString& line : tabWalkFindings(run.shell->pageView()))
                        found << where + line;
                }
            }
        }
        awaitTask(run.shell->theme().set(ThemeMode::Dark));
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
        delete run.app;
    }
};

QTEST_MAIN(TabWalkE2eTest)
#include "tab_walk_e2e_test.moc"
