// The app against the demo engine, by keyboard only: Tab and Backtab through every page at the
// smallest and the first window size in both themes, where each focused control shows its ring,
// stays in view (a list by its focused row), comes in reading order, and each button goes down
// under Space.

#include "app/app_shell.h"
#include "core/async.h"
#include "core/theme/theme_controller.h"
#include "features/cleanup/program_list.h"
#include "features/help/help_dialogs.h"
#include "kit/app_theme.h"
#include "kit/modal_overlay.h"
#include "support/app_under_test.h"
#include "support/layout_check.h"
#include "support/tab_walk.h"
#include "support/test_home.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <functional>

using namespace talvix;
using namespace talvix::test;

namespace {

// The dialog open in the window; one closing does not count.
ModalOverlay* openOverlay(QWidget* window) {
    for (ModalOverlay* overlay : window->findChildren<ModalOverlay*>())
        if (!overlay->closed())
            return overlay;
    return nullptr;
}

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

    // The app's own dialogs by Tab and Backtab, opened as a user opens them, at both sizes in
    // both themes: each control shows its ring, lies in view, comes in reading order and goes
    // down under Space; Escape closes each.
    void everyDialogByTab() {
        TestHome home;
        EngineEndsWithTest endsEngine(home);
        AppUnderTest run({1240, 800});
        QVERIFY(run.ready());
        struct Opener {
            QString name;
            int page;
            std::function<bool(QWidget*)> open; // on the page's view
        };
        const auto click = [](const QString& text) {
            return [text](QWidget* view) {
                for (auto* b : view->window()->findChildren<QPushButton*>())
                    if (b->isVisible() && b->text() == text) {
                        b->click();
                        return true;
                    }
                return false;
            };
        };
        const QList<Opener> openers{
            {QStringLiteral("sign in"), AppShell::kAccountPage, click(QStringLiteral("Sign in"))},
            {QStringLiteral("scan time"), AppShell::kSettingsPage,
             [](QWidget* view) {
                 auto* chip = view->findChild<QPushButton*>(QStringLiteral("scanTimeChip"));
                 if (!chip || !chip->isVisible())
                     return false;
                 chip->click();
                 return true;
             }},
            {QStringLiteral("uninstall"), 5,
             [](QWidget* view) {
                 auto* list = view->findChild<cleanup::ProgramListView*>();
                 if (!list || !list->isVisible())
                     return false;
                 list->setFocus(Qt::TabFocusReason);
                 QTest::keyClick(list, Qt::Key_Space);
                 return true;
             }},
            {QStringLiteral("help"), 0,
             [&run](QWidget*) {
                 spawn(showHelp(run.shell));
                 return true;
             }},
            {QStringLiteral("about"), 0,
             [&run](QWidget*) {
                 spawn(showAbout(run.shell, QStringLiteral("5.2.0")));
                 return true;
             }},
        };
        QStringList found;
        for (const QSize size : {QSize(1240, 800), QSize(1000, 660)}) {
            run.window.resize(size);
            for (const bool dark : {true, false}) {
                awaitTask(run.shell->theme().set(dark ? ThemeMode::Dark : ThemeMode::Light));
                QTRY_COMPARE(AppTheme::instance().isDark(), dark);
                for (const Opener& opener : openers) {
                    run.shell->select(opener.page);
                    QTRY_VERIFY(run.shell->pageView());
                    const QString where = QStringLiteral("%1x%2 %3 %4: ")
                                              .arg(size.width())
                                              .arg(size.height())
                                              .arg(dark ? "dark" : "light", opener.name);
                    QVERIFY2(QTest::qWaitFor([&] { return opener.open(run.shell->pageView()); }, 10000),
                             qPrintable(where + "could not be opened"));
                    ModalOverlay* overlay = nullptr;
                    QTRY_VERIFY_WITH_TIMEOUT(
                        (overlay = openOverlay(&run.window)) && overlay->content()->isVisible() &&
                            overlay->content()->isAncestorOf(QApplication::focusWidget()),
                        10000);
                    settleLayout(ModalOverlay::kDurationMs + 200); // its entrance
                    for (const QString& line : tabWalkFindings(overlay->content()))
                        found << where + line;
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                    QTRY_VERIFY_WITH_TIMEOUT(!openOverlay(&run.window), 10000);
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
