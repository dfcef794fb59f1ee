// The app against the demo engine, end to end: the Cleanup page from the sidebar, a quick scan,
// one category unticked, the clean to "Freed …" and the refreshed list; and from the performance
// page's "Free up space", the switch animating, to the finder at the top, its duplicates' extra copies
// moved to the Recycle Bin.

#include "app/app_shell.h"
#include "app/page_switcher.h"
#include "app/talvix_app.h"
#include "core/engine/status_controller.h"
#include "features/card_test_support.h"
#include "features/cleanup/cleanup_page.h"
#include "features/cleanup/file_finder_card.h"
#include "features/cleanup/junk_card.h"
#include "features/performance/health_card.h"
#include "features/performance/performance_page.h"
#include "kit/card_button.h"
#include "kit/feature_card.h"
#include "kit/motion.h"
#include "kit/rocket_progress.h"
#include "kit/segmented_switch.h"
#include "kit/toast.h"
#include "kit/tri_state_check.h"
#include "support/app_under_test.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace talvix;
using namespace talvix::cleanup;
using namespace talvix::test;

namespace {

bool listed(const JunkCard* card, const QString& key) {
    const auto& list = card->categories();
    return list &&
           std::any_of(list->begin(), list->end(), [&](const JunkCategory& c) { return c.key == key; });
}

} // namespace

class CleanupE2eTest : public QObject {
    Q_OBJECT

private slots:
    void scanUntickCleanAndRefresh() {
        TestHome home;
        EngineEndsWithTest engineEnds(home);
        // The app starts its engine: the page's buttons work once it answers.
        AppUnderTest run;
        QVERIFY(run.ready());
        AppShell* shell = run.shell;
        shell->select(5);
        CleanupPage* page = pageOf<CleanupPage>(shell);
        QVERIFY(page && page->junk());
        JunkCard* card = page->junk();
        QCOMPARE(card->firstScanButton()->text(), QString("Quick scan"));
        QSignalSpy toasts(ToastHost::of(&run.window), &ToastHost::shown);
        card->firstScanButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!card->scanning(), 20000);
        QVERIFY2(card->categories().has_value(),
                 toasts.isEmpty() ? "no list" : qPrintable(toasts.first().first().toString()));
        QVERIFY(listed(card, "recycle") && listed(card, "temp"));

        // Keep the Recycle Bin: its check unticks it.
        CategoryRow* recycle = card->row("recycle");
        QVERIFY(recycle);
        QTest::mouseClick(recycle->check(), Qt::LeftButton);
        QCOMPARE(recycle->check()->state(), Qt::Unchecked);
        QVERIFY(card->cleanButton()->text().startsWith("Clean "));
        card->cleanButton()->click();
        RocketProgressDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = run.window.findChild<RocketProgressDialog*>()) != nullptr);
        QCOMPARE(dialog->heading(), QString("Cleaning your PC"));
        QTRY_COMPARE_WITH_TIMEOUT(dialog->heading(), QString("All done"), 20000);
        QVERIFY(dialog->summaryShown()->startsWith("Freed "));
        dialog->button()->click();
        QTRY_VERIFY(card->refreshing());
        QVERIFY(card->card()->status()->startsWith("Freed "));
        QTRY_VERIFY_WITH_TIMEOUT(!card->refreshing(), 20000);
        // The fresh list: the Recycle Bin is still there, the temporary files are gone, nothing
        // is ticked.
        QVERIFY(listed(card, "recycle"));
        QVERIFY(!listed(card, "temp"));
        QCOMPARE(card->selectedTotal(), 0);
        QCOMPARE(card->cleanButton()->text(), QString("Select what to clean"));
    }

    void freeUpSpaceThenMoveExtraCopies() {
        TestHome home;
        EngineEndsWithTest engineEnds(home);
        AppUnderTest run({1240, 800});
        QVERIFY(run.ready());
        // The window the user works in is active: the switch to the cleanup page animates.
        run.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&run.window));
        QTRY_VERIFY(Motion::instance().animate());
        AppShell* shell = run.shell;
        shell->select(6);
        PerformancePage* performance = pageOf<PerformancePage>(shell);
        QVERIFY(performance);
        QTRY_VERIFY_WITH_TIMEOUT(performance->health()->health().has_value(), 20000);
        QPushButton* free = nullptr;
        QTRY_VERIFY((free = buttonWithText(performance->health(), "Free up space")) != nullptr);
        free->click();
        QVERIFY(shell->switcher()->entering());
        CleanupPage* page = nullptr;
        QTRY_VERIFY((page = pageOf<CleanupPage>(shell)) != nullptr);
        auto* finder = qobject_cast<FileFinderCard*>(page->finder());
        QVERIFY(finder);
        QScrollBar* bar = page->scrollArea()->verticalScrollBar();
        QTRY_VERIFY_WITH_TIMEOUT(page->scrolled() && !shell->switcher()->entering(), 5000);
        const auto top = [&] { return finder->mapTo(page->scrollArea()->widget(), QPoint()).y(); };
        QTRY_VERIFY_WITH_TIMEOUT(bar->value() == std::min(top(), bar->maximum()), 10000);
        QVERIFY(bar->value() > 0);

        finder->modePicker()->segment("Duplicates")->tap();
        QCOMPARE(finder->mode(), QString("duplicates"));
        finder->searchButton()->click();
        QTRY_VERIFY(finder->job() && finder->job()->running());
        // The search takes 5-20 s of the engine's clock.
        QTRY_VERIFY_WITH_TIMEOUT(finder->job()->state == "done", 30000);
        const qsizetype sets = finder->job()->sets.size();
        QVERIFY(sets > 0);
        finder->pickButton()->click();
        QVERIFY(finder->chosen().size() >= sets);
        QSignalSpy toasts(ToastHost::of(&run.window), &ToastHost::shown);
        QSignalSpy ended(finder, &FileFinderCard::actionEnded);
        finder->moveButton()->click();
        QVERIFY(ended.wait(15000));
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first().at(2).toString(), QString("Files removed"));
        QVERIFY(toasts.first().at(0).toString().startsWith("Moved "));
        // Every set lost its extra copies; only the one with a copy in use is left.
        QCOMPARE(finder->job()->sets.size(), 1);
        QVERIFY(finder->chosen().isEmpty());
    }
};

TALVIX_TEST_MAIN(CleanupE2eTest)
#include "cleanup_e2e_test.moc"
