// The app against the demo engine, end to end: the Cleanup page from the sidebar, a quick scan,
// one category unticked, the clean to "Freed …" and the refreshed list.

#include "app/app_shell.h"
#include "app/talvix_app.h"
#include "core/engine/status_controller.h"
#include "features/cleanup/cleanup_page.h"
#include "features/cleanup/junk_card.h"
#include "kit/card_button.h"
#include "kit/feature_card.h"
#include "kit/rocket_progress.h"
#include "kit/toast.h"
#include "kit/tri_state_check.h"
#include "support/app_under_test.h"
#include "support/test_home.h"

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
        QWidget window;
        window.resize(1400, 900);
        TalvixAntivirusApp* app = startAppUnderTest(&window);
        QVERIFY(app && app->shell());
        AppShell* shell = app->shell();
        // The app starts its engine: the page's buttons work once it answers.
        QTRY_VERIFY_WITH_TIMEOUT(shell->status().status().has_value(), 20000);
        shell->select(5);
        CleanupPage* page = pageOf<CleanupPage>(shell);
        QVERIFY(page && page->junk());
        JunkCard* card = page->junk();
        QCOMPARE(card->firstScanButton()->text(), QString("Quick scan"));
        QSignalSpy toasts(ToastHost::of(&window), &ToastHost::shown);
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
        QTRY_VERIFY((dialog = window.findChild<RocketProgressDialog*>()) != nullptr);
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
};

QTEST_MAIN(CleanupE2eTest)
#include "cleanup_e2e_test.moc"
