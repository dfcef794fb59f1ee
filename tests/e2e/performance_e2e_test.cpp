// The app against the demo engine, end to end: the Performance page from the sidebar, a quick
// boost to "All done", and one app updated until its row shows the check mark.

#include "app/app_shell.h"
#include "app/talvix_app.h"
#include "features/card_test_support.h"
#include "features/performance/app_updater.h"
#include "features/performance/health_card.h"
#include "features/performance/performance_page.h"
#include "features/performance/update_list.h"
#include "kit/rocket_progress.h"
#include "kit/toast.h"
#include "support/app_under_test.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace talvix;
using namespace talvix::test;

namespace {

// The app's row in the updater's shown list, or -1.
int updateRow(AppUpdater* updater, const QString& id) {
    // Pending events run first, so that changes already queued for the list are in place before it
    // is read.
    QCoreApplication::processEvents();
    // A hidden list gives -1 even if its model still holds the row, so only a row in the shown
    // list counts as found.
    return updater->list()->isVisibleTo(updater) ? updater->list()->rows()->rowOf(id) : -1;
}

// The index goes straight into row(), so the app must be listed: the test waits for an index of 0
// or more before its first call.
performance::RowEnd rowEnd(AppUpdater* updater, const QString& id) {
    return updater->list()->rows()->row(updateRow(updater, id)).end;
}

} // namespace

class PerformanceE2eTest : public QObject {
    Q_OBJECT

private slots:
    void boostAndUpdateOneApp() {
        TestHome home;
        AppUnderTest run;
        QVERIFY(run.shell);
        AppShell* shell = run.shell;
        shell->select(6);
        PerformancePage* page = pageOf<PerformancePage>(shell);
        QVERIFY(page);
        // Set up before the first action, so it collects the toasts of the boost as well as those
        // of the update.
        QSignalSpy toasts(ToastHost::of(&run.window), &ToastHost::shown);

        // The boost button belongs to the health card, which needs the engine's figures first;
        // this wait also covers the engine's start.
        QTRY_VERIFY_WITH_TIMEOUT(page->health()->health().has_value(), 20000);
        QPushButton* boost = buttonWithText(page->health(), "Quick boost");
        QVERIFY(boost);
        boost->click();
        RocketProgressDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = run.window.findChild<RocketProgressDialog*>()) != nullptr);
        QCOMPARE(dialog->heading(), QString("Boosting your PC"));
        QTRY_COMPARE_WITH_TIMEOUT(dialog->heading(), QString("All done"), 15000);
        QVERIFY(dialog->summaryShown()->startsWith("Freed "));
        dialog->button()->click();
        // Closing the dialog comes before the card is free again, and the update starts only after
        // that.
        QTRY_VERIFY(!page->health()->busy());

        QTRY_VERIFY_WITH_TIMEOUT(updateRow(page->updater(), "VideoLAN.VLC") >= 0, 10000);
        AppUpdater* updater = page->updater();
        QCOMPARE(rowEnd(updater, "VideoLAN.VLC"), performance::RowEnd::update);
        // The row is looked up again right before the click, as its index may have moved since the
        // wait.
        const QRect update = updater->list()->buttonRect(updateRow(updater, "VideoLAN.VLC"));
        QVERIFY(!update.isEmpty());
        QTest::mouseClick(updater->list()->viewport(), Qt::LeftButton, {}, update.center());
        // The order matters: the index is checked first, so rowEnd isn't called while the row is
        // missing.
        QTRY_VERIFY_WITH_TIMEOUT(updateRow(updater, "VideoLAN.VLC") >= 0 &&
                                     rowEnd(updater, "VideoLAN.VLC") == performance::RowEnd::updating,
                                 10000);
        // Looks through all toasts so far, since others may have come before. Argument 0 is the
        // message and argument 2 the title, and both must match.
        const auto updated = [&] {
            for (const QList<QVariant>& args : toasts)
                if (args.at(2).toString() == "Updated" &&
                    args.at(0).toString() == "VideoLAN.VLC is up to date.")
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(updated(), 30000);
        // Not polled: the row has to show its end state by the time the toast is out.
        QCOMPARE(rowEnd(updater, "VideoLAN.VLC"), performance::RowEnd::done);

        delete run.app;
        endEngine(home);
    }
};

TALVIX_TEST_MAIN(PerformanceE2eTest)
#include "performance_e2e_test.moc"
