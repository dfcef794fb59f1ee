// The app against the demo engine, by keyboard only: Tab and Backtab through every page at the
// smallest and the first window size in both themes, where each focused control shows its ring,
// stays in view (a list by its focused row), comes in reading order, and each button goes down
// under Space.

#include "app/app_shell.h"
#include "core/async.h"
#include "core/theme/theme_controller.h"
#include "features/cleanup/program_list.h"
#include "features/cleanup/uninstaller_card.h"
#include "features/help/help_dialogs.h"
#include "kit/app_theme.h"
#include "kit/entry_field.h"
#include "kit/modal_overlay.h"
#include "support/app_under_test.h"
#include "support/layout_check.h"
#include "support/tab_walk.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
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

// Until the page's answers have come: no card button busy, no dialog open, and the Tab order and
// the page's scroll the same over two looks.
void settlePage(QWidget* window, QWidget* view) {
    const QPointer<QWidget> page(view);
    (void)settleBusyButtons(view, 20000);
    (void)QTest::qWaitFor([window] { return !openOverlay(window); }, 10000);
    QList<QWidget*> before;
    QList<int> scrolled;
    for (int look = 0; look < 20 && page; ++look) {
        settleLayout(250);
        if (!page)
            return; // a press led to another page, which took this one down
        const QList<QWidget*> now = tabChainOf(view);
        QList<int> at;
        for (auto* area : view->findChildren<QAbstractScrollArea*>())
            at << area->verticalScrollBar()->value();
        if (look > 0 && now == before && at == scrolled)
            return;
        before = now;
        scrolled = at;
    }
}

// Types `text` in the uninstaller's search field in place of what it holds.
void searchFor(UninstallerCard* card, const QString& text) {
    QLineEdit* line = card->searchField()->line();
    if (line->text() == text)
        return;
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClicks(line, text);
    settleLayout(100);
}

// The button that leaves the dialog as it found the page, when it has one.
QString leaveButtonOf(ModalOverlay* overlay) {
    for (auto* b : overlay->content()->findChildren<QPushButton*>())
        for (const char* text : {"Cancel", "Keep them", "Close", "Done", "Not now"})
            if (b->isVisible() && b->isEnabled() && b->text() == QLatin1String(text))
                return b->text();
    return {};
}

QString focusedText() {
    auto* b = qobject_cast<QPushButton*>(QApplication::focusWidget());
    return b ? b->text() : QString();
}

// Every page of the sidebar, and the account page.
QList<int> shellPages() {
    QList<int> pages;
    for (int i = 0; i <= AppShell::kSettingsPage; ++i)
        if (!AppShell::titleFor(i).isEmpty())
            pages << i;
    pages << AppShell::kAccountPage;
    return pages;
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
        const QList<int> pages = shellPages();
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

    // Each page's buttons whose press changes nothing lasting, pressed with Space as the keyboard
    // reaches them, in the smaller window: after each the focus and the scroll stay where they
    // were, or, when the button went, the focus is on no remove or delete control.
    void everyPageAfterAnAction() {
        TestHome home;
        EngineEndsWithTest endsEngine(home);
        AppUnderTest run({1000, 660});
        QVERIFY(run.ready());
        const QList<int> pages = shellPages();
        QStringList found;
        for (int page : pages) {
            QStringList pressed;
            // A press that leads to another page ends the walk there; the page is opened again and
            // the walk goes on with the buttons not yet pressed.
            for (int visit = 0; visit < 5; ++visit) {
                run.shell->select(page);
                QTRY_VERIFY(run.shell->pageView());
                QWidget* view = run.shell->pageView();
                const auto settle = [&run, page = QPointer<QWidget>(view)] {
                    if (page)
                        settlePage(&run.window, page);
                };
                settle();
                QStringList lines;
                const bool done = afterActionFindings(view, settle, pressed, lines);
                for (const QString& line : lines)
                    found << QStringLiteral("page %1: %2").arg(page).arg(line);
                if (done)
                    break;
            }
            qInfo("page %d: pressed %s", page, qPrintable(pressed.join(QStringLiteral(", "))));
        }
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
        // The uninstaller's leftovers, as a user finds them: "Uninstall" on a program's line and
        // its question answered, then "Find leftovers" on the same line until the program's own
        // uninstaller (a few seconds of the engine's) has finished. Later rounds find them again.
        // Found by its name in the search field, as a user looks for it (the "uninstall" opener
        // empties the field again). An uninstalled program is gone from the list the page reads
        // on the next visit, so each round takes the next one.
        const auto leftovers = [&run](QWidget* view) {
            auto* card = view->findChild<UninstallerCard*>();
            if (!card || !card->isVisible() || !card->programs())
                return false;
            cleanup::ProgramListModel* model = card->listModel();
            QString id;
            for (const auto& [seed, name] :
                 {std::pair{"Spotify", "Spotify"}, std::pair{"Zoom & Chat", "Zoom Workplace"},
                  std::pair{"Google Chrome", "Google Chrome"}, std::pair{"VLC media player", "VLC"},
                  std::pair{"Mozilla Firefox 128.0 (x64 en-US)", "Mozilla Firefox"}}) {
                searchFor(card, QString::fromLatin1(name));
                if (model->itemOf(QString::fromLatin1(seed)) >= 0) {
                    id = QString::fromLatin1(seed);
                    break;
                }
            }
            if (id.isEmpty())
                return false;
            const auto press = [&](cleanup::ProgramAction action) {
                const int item = model->itemOf(id);
                const QRect at = item < 0 ? QRect() : card->list()->actionRect(item, action);
                if (at.isEmpty() || model->busy(id))
                    return false;
                QTest::mouseClick(card->list()->viewport(), Qt::LeftButton, {}, at.center());
                return true;
            };
            if (press(cleanup::ProgramAction::uninstall)) {
                ModalOverlay* question = nullptr;
                if (!QTest::qWaitFor([&] { return (question = openOverlay(&run.window)); }, 10000))
                    return false;
                QTest::qWait(ModalOverlay::kDurationMs + 50);
                for (auto* b : question->content()->findChildren<QPushButton*>())
                    if (b->text() == QLatin1String("Uninstall"))
                        b->click();
                if (!QTest::qWaitFor([&] { return !openOverlay(&run.window) && !model->busy(id); }, 10000))
                    return false;
            }
            // Until its uninstaller ends the engine answers that it is still installed.
            return QTest::qWaitFor(
                [&] {
                    if (openOverlay(&run.window))
                        return true;
                    if (press(cleanup::ProgramAction::findLeftovers))
                        (void)QTest::qWaitFor([&] { return openOverlay(&run.window) || !model->busy(id); },
                                              10000);
                    return openOverlay(&run.window) != nullptr ||
                           (QTest::qWait(500), openOverlay(&run.window) != nullptr);
                },
                20000);
        };
        const QList<Opener> openers{
            // The rules come with the Talvix firewall, which a fresh engine does not have yet.
            {QStringLiteral("add rule"), 2,
             [click](QWidget* view) {
                 if (click(QStringLiteral("Add rule"))(view))
                     return true;
                 (void)click(QStringLiteral("Create Talvix Firewall"))(view);
                 return false;
             }},
            {QStringLiteral("extension steps"), 2,
             [](QWidget* view) {
                 for (auto* chip : view->findChildren<QPushButton*>())
                     if (chip->objectName().startsWith(QLatin1String("chip:")) && chip->isVisible() &&
                         chip->isEnabled()) {
                         chip->click();
                         return true;
                     }
                 return false;
             }},
            {QStringLiteral("leftovers"), 5, leftovers},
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
                 auto* card = view->findChild<UninstallerCard*>();
                 if (!list || !list->isVisible() || !card)
                     return false;
                 searchFor(card, {});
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
        int round = 0;
        for (const QSize size : {QSize(1240, 800), QSize(1000, 660)}) {
            run.window.resize(size);
            for (const bool dark : {true, false}) {
                ++round;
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
                    // It opens on one of its controls: what the user types or presses goes there.
                    if (QWidget* at = QApplication::focusWidget();
                        !at || !overlay->content()->isAncestorOf(at) || !(at->focusPolicy() & Qt::TabFocus))
                        found << where + QStringLiteral("opens with the focus on %1")
                                             .arg(at ? QString::fromLatin1(at->metaObject()->className()) +
                                                           u' ' + at->objectName()
                                                     : QStringLiteral("nothing"));
                    for (const QString& line : tabWalkFindings(overlay->content()))
                        found << where + line;
                    // Every other round the dialog is left by Tab to the button that leaves it
                    // unchanged and Enter, else by Escape.
                    if (const QString leave = leaveButtonOf(overlay); !leave.isEmpty() && (round % 2)) {
                        for (int tab = 0; tab < 40 && focusedText() != leave; ++tab)
                            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                        if (focusedText() != leave)
                            found << where + QStringLiteral("Tab does not reach \"%1\"").arg(leave);
                        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                        if (!QTest::qWaitFor([&] { return !openOverlay(&run.window); }, 5000))
                            found << where + QStringLiteral("Enter on \"%1\" did not close it").arg(leave);
                    }
                    if (openOverlay(&run.window)) {
                        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                        if (!QTest::qWaitFor([&] { return !openOverlay(&run.window); }, 5000))
                            found << where + QStringLiteral("Escape did not close it");
                    }
                    QTRY_VERIFY_WITH_TIMEOUT(!openOverlay(&run.window), 10000);
                }
            }
        }
        awaitTask(run.shell->theme().set(ThemeMode::Dark));
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
        delete run.app;
    }
};

TALVIX_TEST_MAIN(TabWalkE2eTest)
#include "tab_walk_e2e_test.moc"
