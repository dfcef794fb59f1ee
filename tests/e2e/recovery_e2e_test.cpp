// The app against the demo engine, end to end: the Recovery page from the sidebar, a deep search
// of E: stopped early, and three of its files recovered to C: through the folder dialog.

#include "app/app_shell.h"
#include "app/talvix_app.h"
#include "features/recovery/found_list.h"
#include "features/recovery/recover_files_card.h"
#include "features/recovery/recovery_page.h"
#include "kit/card_button.h"
#include "kit/file_dialogs.h"
#include "kit/modal_overlay.h"
#include "kit/toast.h"
#include "support/app_under_test.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace talvix;
using namespace talvix::recovery;
using namespace talvix::test;

// Drives one recovery through the page's own controls, each step waiting on the state the step
// before it leads to: drive chosen, deep search confirmed, search running, cancelled, rows listed,
// files saved.
class RecoveryE2eTest : public QObject {
    Q_OBJECT

private slots:
    void deepSearchStopAndRecoverThree() {
        TestHome home;
        // Locals are destroyed in reverse order, so `run` goes first, then the dialog hook, then
        // this, all while `home` still exists.
        EngineEndsWithTest engineEnds(home);
        QStringList asked;
        // Answers each folder request at once with one path and notes its confirm text. `asked` is
        // declared earlier because the hook holds a reference to it.
        ScopedFileDialogHook dialogs([&](const FileDialogRequest& request, FileDialogAnswer answer) {
            asked << request.confirmText;
            answer({QStringLiteral(R"(C:\Users\Sam\Recovered)")});
        });
        AppUnderTest run;
        QVERIFY(run.shell);
        run.shell->select(9);
        RecoveryPage* page = pageOf<RecoveryPage>(run.shell);
        QVERIFY(page);
        // Attached before any action, since a spy records only the signals emitted after it is
        // made.
        QSignalSpy toasts(ToastHost::of(&run.window), &ToastHost::shown);
        QTRY_VERIFY_WITH_TIMEOUT(page->chips().size() >= 2, 20000);
        DriveChoice* e = nullptr;
        for (DriveChoice* chip : page->chips())
            if (chip->title() == QLatin1String("Backup (E:)"))
                e = chip;
        QVERIFY(e);
        e->tap();
        RecoverFilesCard* card = page->recoverFiles();
        QTRY_VERIFY(card->deepButton()->isEnabled());
        card->deepButton()->click();
        ModalOverlay* question = nullptr;
        // The assignment sits inside the condition so that each retry looks the overlay up again.
        QTRY_VERIFY((question = run.window.findChild<ModalOverlay*>()) != nullptr);
        QPushButton* search = nullptr;
        for (QPushButton* b : question->findChildren<QPushButton*>())
            if (b->text() == QLatin1String("Search"))
                search = b;
        QVERIFY(search);
        search->click();
        QTRY_VERIFY_WITH_TIMEOUT(card->search().running(), 10000);
        // Stopping only after more than 100 finds leaves the cancelled search with plenty to list;
        // the test needs at least four rows.
        QTRY_VERIFY_WITH_TIMEOUT(card->search().found > 100, 15000);
        card->stopButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(card->search().state, QStringLiteral("cancelled"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(card->model()->rows().size() > 3, 10000);
        // The check rects are used as viewport coordinates, so the clicks go to the viewport, on
        // rows 0, 1 and 2.
        for (int row = 0; row < 3; ++row)
            QTest::mouseClick(card->list()->viewport(), Qt::LeftButton, {},
                              card->list()->checkRect(row).center());
        QCOMPARE(card->model()->selection().size(), 3);
        QVERIFY(card->recoverButton()->text().startsWith("Recover 3 · "));
        card->recoverButton()->click();
        // Looks through all toasts so far, matching argument 2 and returning argument 0. It gives
        // an empty string until one matches, so the wait below can poll it.
        const auto recovered = [&] {
            for (const QList<QVariant>& args : toasts)
                if (args.at(2).toString() == QLatin1String("Files recovered"))
                    return args.at(0).toString();
            return QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!recovered().isEmpty(), 20000);
        QVERIFY(recovered().startsWith("3 files ("));
        QVERIFY(recovered().contains(R"(saved in C:\Users\Sam\Recovered)"));
        // Comparing the whole list also proves that the folder was asked for exactly once.
        QCOMPARE(asked, QStringList({"Save here"}));
    }
};

TALVIX_TEST_MAIN(RecoveryE2eTest)
#include "recovery_e2e_test.moc"
