// The app against the demo engine, by keyboard only: Tab and Backtab through every page at the
// smallest and the first window size in both themes, where each focused control shows its ring,
// stays in view, and comes in reading order.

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
                    settleLayout(400); // the page's first answers and its entrance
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
        // Open findings of the keyboard issue, until they are fixed: a list taller than its shown
        // part is checked whole rather than by its focused row, and the dashboard's Backtab.
        const QList<KnownFinding> known{
            {QStringLiteral("keyboard E: list checked whole"),
             QRegularExpression(QStringLiteral("out of view: .*(ProgramListView|UpdateList)"))},
            {QStringLiteral("keyboard E: dashboard Backtab"),
             QRegularExpression(QStringLiteral("Backtab from QToolButton#refresh"))},
        };
        found = withoutKnown(found, known);
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
        delete run.app;
    }
};

QTEST_MAIN(TabWalkE2eTest)
#include "tab_walk_e2e_test.moc"
