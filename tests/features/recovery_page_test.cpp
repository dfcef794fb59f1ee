// The recovery page against the demo engine: the drive chips, the selection across reads, and
// leaving while a search runs and the drives read hangs.

#include "card_test_support.h"
#include "core/async.h"
#include "core/engine/status_controller.h"
#include "features/recovery/drive_check_card.h"
#include "features/recovery/earlier_versions_card.h"
#include "features/recovery/file_repair_card.h"
#include "features/recovery/recover_files_card.h"
#include "features/recovery/recovery_page.h"
#include "features/recovery/recovery_texts.h"
#include "features/recovery/usb_virus_card.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/feature_card.h"
#include "support/test_main.h"

#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace talvix;
using namespace talvix::recovery;
using namespace talvix::test;

// Every test gets a freshly started demo engine from init() and builds its own page on it, so
// scenarios and planned failures can be set before the page makes its first read. Each finished
// read of the drives is awaited through loadedDrives, and further reads are started by hand with
// spawn(page->load()).
class RecoveryPageTest : public QObject {
    Q_OBJECT

    CardRig m_rig;

private slots:
    void initTestCase() { AppTheme::instance().setDark(true, false); }
    // If the engine doesn't start, Qt Test skips the test function but still runs cleanup().
    void init() { QVERIFY(m_rig.start()); }
    void cleanup() { m_rig.cleanup(); }

    // 16 px between the cards, under the two-card row too, in two columns and in one.
    void cardsStand16PxApart_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("two columns") << 1240;
        QTest::newRow("one column") << 700;
    }
    void cardsStand16PxApart() {
        QFETCH(int, width);
        StatusController status(*m_rig.client);
        auto* page = m_rig.show(new RecoveryPage(status));
        m_rig.window->resize(width, 900);
        QSignalSpy loaded(page, &RecoveryPage::loadedDrives);
        QVERIFY(loaded.wait(5000));
        QWidget* content = page->scrollArea()->widget();
        // Positions are taken within the scrolled content, so they don't depend on how far the
        // page is scrolled.
        const auto top = [&](QWidget* w) { return w->mapTo(content, QPoint()).y(); };
        const auto bottom = [&](QWidget* w) { return top(w) + w->height(); };
        // The cards that follow one another down the page. The USB card is left out: it stands
        // beside the drive check in two columns, and in one column it is not between any of these.
        const QList<QWidget*> column{page->driveCheck(), page->recoverFiles(), page->versions(),
                                     page->fileRepair()};
        // Only the first gap is awaited, because the layout still settles after the drives arrive.
        // The loop below starts at 1 since this gap has been checked.
        QTRY_VERIFY(top(page->recoverFiles()) - bottom(page->driveCheck()) == 16);
        for (int i = 1; i + 1 < column.size(); ++i)
            QCOMPARE(top(column[i + 1]) - bottom(column[i]), 16);
        // The USB card ends level with the drive check only when they share a row: at 1240 this
        // must be true, at 700 it must be false.
        QCOMPARE(bottom(page->usb()) == bottom(page->driveCheck()), width >= 1000);
    }

    void chipsAndTheSelectionAcrossReads() {
        StatusController status(*m_rig.client);
        auto* page = m_rig.show(new RecoveryPage(status));
        QCOMPARE(page->emptyText()->text(), QStringLiteral("Looking for drives…"));
        QSignalSpy loaded(page, &RecoveryPage::loadedDrives);
        QVERIFY(loaded.wait(5000));
        QVERIFY(page->polling());
        QCOMPARE(page->chips().size(), 4);
        QVERIFY(!page->emptyPanel()->isVisibleTo(page));
        QCOMPARE(page->chips()[1]->title(), QStringLiteral("Backup (E:)"));
        QCOMPARE(page->chips()[2]->detail(), QStringLiteral("Windows can't read it"));
        // Nothing has been tapped: the page chooses the first drive itself.
        QCOMPARE(page->selected(), QStringLiteral("C:\\"));
        QVERIFY(page->chips()[0]->selected());
        QCOMPARE(page->driveCheck()->button()->text(), QStringLiteral("Check at next restart"));

        // A tap chooses; the choice survives the next read and moves when its drive goes.
        QPointer<DriveChoice> e = page->chips()[1];
        e->tap();
        QCOMPARE(page->selected(), QStringLiteral("E:\\"));
        QVERIFY(e->selected() && !page->chips()[0]->selected());
        QCOMPARE(page->driveCheck()->button()->text(), QStringLiteral("Check and repair"));
        QCOMPARE(page->usb()->card()->status(), QStringLiteral("Not checked yet"));
        spawn(page->load());
        QVERIFY(loaded.wait(5000));
        QCOMPARE(page->selected(), QStringLiteral("E:\\"));
        QVERIFY(m_rig.scenario("unplug-e"));
        spawn(page->load());
        QVERIFY(loaded.wait(5000));
        QCOMPARE(page->chips().size(), 3);
        // The chosen drive is gone, so the choice falls back to the first one left, and does not
        // stay on a drive that no longer has a chip.
        QCOMPARE(page->selected(), QStringLiteral("C:\\"));
        QVERIFY(page->chips()[0]->selected());
        QVERIFY(m_rig.scenario("no-drives"));
        spawn(page->load());
        QVERIFY(loaded.wait(5000));
        QVERIFY(page->chips().isEmpty());
        QVERIFY(!page->selected());
        QVERIFY(page->emptyPanel()->isVisibleTo(page));
        QCOMPARE(page->emptyText()->text(), kNoDrives);
        // The cards stay, with no drive.
        QVERIFY(!page->driveCheck()->button()->isEnabled());
        QVERIFY(!page->recoverFiles()->searchButton()->isEnabled());
        QVERIFY(!page->usb()->checkButton()->isEnabled());
    }

    // A failing engine leaves the page as it was.
    void aFailedReadChangesNothing() {
        QVERIFY(m_rig.failNext("/recovery/drives", 2));
        StatusController status(*m_rig.client);
        auto* page = m_rig.show(new RecoveryPage(status));
        // Nothing is expected to arrive here, so the test can only let time pass. A failed read
        // must leave the opening text and must not be shown as "no drives".
        QTest::qWait(600);
        QVERIFY(!page->loaded());
        QCOMPARE(page->emptyText()->text(), QStringLiteral("Looking for drives…"));
        QSignalSpy loaded(page, &RecoveryPage::loadedDrives);
        spawn(page->load());
        QVERIFY(loaded.wait(5000));
        // The last chip, not the first, so a choice wrongly reset by the failed read below would
        // be seen as a jump to C.
        page->chips()[3]->tap();
        QVERIFY(m_rig.failNext("/recovery/drives", 1));
        spawn(page->load());
        QTest::qWait(500);
        QCOMPARE(page->chips().size(), 4);
        QCOMPARE(page->selected(), QStringLiteral("G:\\"));
        QCOMPARE(page->recoverFiles()->card()->status(), QStringLiteral("Can't be searched"));
    }

    // Leaving while a search runs and the drives read hangs: nothing runs or speaks afterwards.
    void leavingWhileASearchRuns() {
        // Started at the engine before the page exists, so the page has to find the running search
        // by itself.
        QVERIFY(m_rig.engine->post("/recovery/scan", {{"drive", "E"}, {"deep", true}}).status == 200);
        StatusController status(*m_rig.client);
        QSignalSpy toasts(ToastHost::of(m_rig.window.get()), &ToastHost::shown);
        auto* page = m_rig.show(new RecoveryPage(status));
        QSignalSpy loaded(page, &RecoveryPage::loadedDrives);
        QVERIFY(loaded.wait(5000));
        QSignalSpy refreshed(page->recoverFiles(), &RecoverFilesCard::refreshed);
        QVERIFY(refreshed.wait(5000));
        QVERIFY(page->recoverFiles()->search().running());
        QVERIFY(page->recoverFiles()->polling());
        QVERIFY(m_rig.engine->fault({{"path", "/recovery/drives"}, {"mode", "hang"}}));
        spawn(page->load());
        // Gives the read time to reach the engine and hang there, so that the page is deleted with
        // its request still open.
        QTest::qWait(300);
        delete page;
        QVERIFY(m_rig.engine->clearFaults());
        // Lets the search move on after the page is gone: this is when a card left behind would
        // show a toast.
        QVERIFY(m_rig.engine->advance(40));
        QTest::qWait(1500);
        QCOMPARE(toasts.size(), 0);
        // The window outlives the page, so a timer that was left running under it would be found
        // here.
        const QList<QTimer*> timers = m_rig.window->findChildren<QTimer*>();
        QVERIFY(std::none_of(timers.begin(), timers.end(), [](QTimer* t) { return t->isActive(); }));
    }
};

TALVIX_TEST_MAIN(RecoveryPageTest)
#include "recovery_page_test.moc"
