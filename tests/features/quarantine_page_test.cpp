// The quarantine page against the demo engine: counts, restore (asked first), delete (not
// asked), refused actions, and the entrance that stops staggering after ten rows.

#include "core/engine/engine_client.h"
#include "features/quarantine/quarantine_list.h"
#include "features/quarantine/quarantine_page.h"
#include "kit/modal_overlay.h"
#include "kit/pressable.h"
#include "kit/toast.h"
#include "support/demo_engine_process.h"
#include "support/fake_engine_server.h"
#include "support/tab_walk.h"
#include "support/test_main.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace talvix;
using namespace talvix::test;

namespace {

// Drives the quarantine page by clicks and keys against a demo engine process, then compares what
// the page shows with what the engine itself lists. A test fills the engine with quarantined(),
// calls open(), acts, and waits in settle() before it checks the toast, the count and the lists.
// Faults are set ahead of the request they are meant to hit, which for a failing first load is
// before open(). The client is declared before the window, so the page in the window is destroyed
// while its client still exists.
struct QuarantinePageRig {
    DemoEngineProcess engine{0, 7};
    std::unique_ptr<EngineClient> client;
    QWidget window;
    QuarantinePage* page = nullptr;

    QuarantinePageRig() {
        EngineClient::TestOptions options;
        options.port = engine.port();
        client = EngineClient::forTests(options);
        window.resize(1000, 800);
        new QVBoxLayout(&window);
    }
    // `count` files found and quarantined.
    bool quarantined(int count) {
        if (count == 0)
            return true;
        QJsonArray paths;
        // Each file gets its own folder, from C:\q0 up; restore() expects that first path in its
        // question.
        for (int i = 0; i < count; ++i)
            paths.append(QString("C:\\q%1\\eicar.com").arg(i));
        QJsonObject body;
        body["kind"] = "custom";
        body["paths"] = paths;
        if (engine.post("/scans", body).status != 200 || !engine.advance(60))
            return false;
        // The list is read once, before the loop, so quarantining a threat does not disturb the
        // walk over the others.
        for (const QJsonValue& t : list("/threats")) {
            if (engine.post("/threats/" + t.toObject()["id"].toString().toUtf8() + "/quarantine").status !=
                200)
                return false;
        }
        // Catches a scan that found fewer threats than there were files, which the loop above
        // would pass over.
        return list("/quarantine").size() == count;
    }
    // A body that is not a JSON array gives an empty list rather than an error.
    QJsonArray list(const QByteArray& path) const {
        return QJsonDocument::fromJson(engine.get(path).body).array();
    }
    // Call after quarantined(), so that the first load already finds the files. The window owns
    // the page.
    bool open() {
        page = new QuarantinePage(*client, &window);
        window.layout()->addWidget(page);
        window.show();
        return QTest::qWaitForWindowExposed(&window) && settle();
    }
    // With nothing running this returns at once, so it belongs after the action that starts a
    // request. It gives false after 15 seconds.
    bool settle() {
        return QTest::qWaitFor([this] { return page->running() == 0; }, 15000);
    }
    // The menu button is found by a rectangle inside the list, not as a widget, so this waits for
    // that rectangle and clicks its centre in the viewport. Null if no menu turns up in time.
    QMenu* menuOf(int item) {
        QRect box;
        (void)QTest::qWaitFor([&] { return !(box = page->list()->menuRect(item)).isEmpty(); });
        QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, box.center());
        QMenu* menu = nullptr;
        (void)QTest::qWaitFor([&] { return (menu = page->findChild<QMenu*>("quarantineMenu")) != nullptr; });
        return menu;
    }
    ToastCard* toast() { return ToastHost::of(&window)->current(); }
};

QPushButton* buttonIn(QWidget* root, const QString& text) {
    for (QPushButton* b : root->findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

} // namespace

class QuarantinePageTest : public QObject {
    Q_OBJECT

private slots:
    // Enter on a page button, as the app has it once its theme is installed.
    void initTestCase() { pressButtonsByEnter(); }

    void counts_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << 0 << "0 items";
        QTest::newRow("one") << 1 << "1 item";
        QTest::newRow("two") << 2 << "2 items";
    }
    void counts() {
        QFETCH(int, count);
        QFETCH(QString, text);
        QuarantinePageRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        QVERIFY(rig.quarantined(count));
        QVERIFY(rig.open());
        QCOMPARE(rig.page->countLabel()->text(), text);
        QVERIFY(rig.page->refreshButton()->isVisible());
        QCOMPARE(rig.page->emptyPanel()->isVisible(), count == 0);
        // An empty quarantine still has a list, of size 0; after a failed load items() is null
        // instead.
        QCOMPARE(rig.page->items()->size(), count);
    }

    // Restore asks first; only its action sends. The file comes back trusted.
    void restore_data() {
        // Two of the answers are button texts clicked in the question; the lower-case one stands
        // for the Escape key.
        QTest::addColumn<QString>("answer");
        QTest::newRow("restore") << "Restore";
        QTest::newRow("cancel") << "Cancel";
        QTest::newRow("escape") << "escape";
    }
    void restore() {
        QFETCH(QString, answer);
        QuarantinePageRig rig;
        QVERIFY(rig.engine.started());
        QVERIFY(rig.quarantined(1));
        QVERIFY(rig.open());
        QMenu* menu = rig.menuOf(0);
        QVERIFY(menu);
        // Pins the menu's order, restore at 0 and delete at 1, which the other tests index without
        // looking at the texts.
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions()[1]->text(), QString("Delete for good"));
        menu->actions()[0]->trigger();
        ModalOverlay* overlay = nullptr;
        QTRY_VERIFY((overlay = rig.window.findChild<ModalOverlay*>()));
        const QList<QLabel*> labels = overlay->findChildren<QLabel*>();
        // The labels come in the order of the overlay's children: the title first, then the text.
        QCOMPARE(labels[0]->text(), QString("Restore this file?"));
        QCOMPARE(labels[1]->text(),
                 QString("EICAR-Test-File will go back to\nC:\\q0\\eicar.com\n\nOnly restore files you "
                         "trust. Talvix will stop detecting this file."));
        if (answer == "escape")
            QTest::keyClick(overlay, Qt::Key_Escape);
        else
            QTest::mouseClick(buttonIn(overlay, answer), Qt::LeftButton);
        // After Cancel or Escape nothing should be running, so this returns at once, and the
        // engine's own lists show below that nothing changed.
        QVERIFY(rig.settle());
        if (answer == "Restore") {
            QCOMPARE(rig.toast()->message(), QString("File restored."));
            QCOMPARE(rig.page->countLabel()->text(), QString("0 items"));
            QCOMPARE(rig.list("/trusted").size(), 1);
        } else {
            QVERIFY(!rig.toast());
            QCOMPARE(rig.list("/quarantine").size(), 1);
            QVERIFY(rig.list("/trusted").isEmpty());
        }
    }

    void deleteGoesAtOnce() {
        QuarantinePageRig rig;
        QVERIFY(rig.engine.started());
        QVERIFY(rig.quarantined(2));
        QVERIFY(rig.open());
        rig.menuOf(1)->actions()[1]->trigger();
        // Restoring opens a question; deleting must not, so no overlay may be there straight after
        // the trigger.
        QVERIFY(!rig.window.findChild<ModalOverlay*>());
        QVERIFY(rig.settle());
        QCOMPARE(rig.toast()->message(), QString("Deleted for good."));
        QCOMPARE(rig.page->countLabel()->text(), QString("1 item"));
        QCOMPARE(rig.list("/quarantine").size(), 1);
    }

    // By the keyboard alone: Tab reaches the list, Down moves to an item, Space opens its menu,
    // and "Delete for good" picked there leaves the focus on the list, on the item now in the
    // deleted one's place (whose Space opens a menu, deleting nothing), the list where it was
    // scrolled; the last item gone, Refresh takes the focus.
    void deleteByKeyboard_data() {
        // Item 9 is the tenth of twelve: far enough down to need scrolling, and with two items
        // after it, so index 9 still exists among the eleven left.
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("item");
        QTest::newRow("one of twelve, scrolled down") << 12 << 9;
        QTest::newRow("the last one") << 1 << 0;
    }
    void deleteByKeyboard() {
        QFETCH(int, count);
        QFETCH(int, item);
        QuarantinePageRig rig;
        QVERIFY(rig.engine.started());
        QVERIFY(rig.quarantined(count));
        QVERIFY(rig.open());
        // QApplication::focusWidget(), compared below, names a widget of the active window, so
        // this window has to be active first.
        QApplication::setActiveWindow(&rig.window);
        QuarantineListView* list = rig.page->list();
        QTRY_VERIFY(!list->entering());
        // The list's ring shows on its item's menu button, in view, after Refresh.
        const QStringList walked = tabWalkFindings(rig.page);
        QVERIFY2(walked.isEmpty(), qPrintable(walked.join('\n')));
        // Wherever the walk above left the focus, the key presses start from Refresh.
        rig.page->refreshButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(rig.page->refreshButton(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
        QCOMPARE(list->focusItem(), 0);
        for (int i = 0; i < item; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->focusItem(), item);
        // Moving down must have scrolled the item's menu button into view.
        QVERIFY(list->viewport()->rect().contains(list->menuRect(item)));
        const int scrolled = list->verticalScrollBar()->value();
        // One item cannot scroll. Twelve must have, or comparing with this value after the
        // deletion would show nothing.
        QVERIFY(count == 1 || scrolled > 0);
        // Kept as an id because after the deletion index 9 holds another item, the one that was at
        // 10.
        const QString id = rig.page->items()->at(item).id;

        QTest::keyClick(list, Qt::Key_Space);
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = rig.page->findChild<QMenu*>("quarantineMenu")));
        menu->setActiveAction(menu->actions()[1]);
        QTest::keyClick(menu, Qt::Key_Return);
        QVERIFY(rig.settle());
        // The window's own focus: the offscreen platform leaves no window active once a pop-up
        // has closed, where a desktop gives the window its activation back.
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QCOMPARE(rig.toast()->message(), QString("Deleted for good."));
        QCOMPARE(rig.page->items()->size(), count - 1);
        for (const QuarantineItem& left : *rig.page->items())
            QVERIFY(left.id != id);
        if (count == 1) {
            QCOMPARE(rig.window.focusWidget(), static_cast<QWidget*>(rig.page->refreshButton()));
            return;
        }
        QCOMPARE(rig.window.focusWidget(), static_cast<QWidget*>(list));
        QCOMPARE(list->focusItem(), item);
        QCOMPARE(list->verticalScrollBar()->value(), scrolled);
        // One more Space asks what to do; it deletes nothing.
        QApplication::setActiveWindow(&rig.window);
        QTest::keyClick(list, Qt::Key_Space);
        // The earlier menu could still exist as a hidden child, so finding one is not enough; it
        // must be visible.
        QTRY_VERIFY((menu = rig.page->findChild<QMenu*>("quarantineMenu")) && menu->isVisible());
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY(rig.settle());
        QCOMPARE(rig.list("/quarantine").size(), count - 1);
    }

    // A refused action shows the pipeline's sentence and the list is read again all the same.
    void aRefusedActionReloads() {
        QuarantinePageRig rig;
        QVERIFY(rig.engine.started());
        QVERIFY(rig.quarantined(1));
        QVERIFY(rig.open());
        const QString id = rig.page->items()->first().id;
        QJsonObject fault;
        // Path and method together limit the fault to deleting this item; reading the list still
        // works.
        fault["path"] = "/quarantine/" + id;
        fault["method"] = "DELETE";
        fault["mode"] = "error";
        fault["status"] = 409;
        // Two refusals: the direct call below uses up the first to learn the expected sentence,
        // and the menu's delete meets the second.
        fault["count"] = 2;
        QVERIFY(rig.engine.fault(fault));
        const std::optional<EngineException> sentence = failureOf(rig.client->deleteQuarantined(id));
        QVERIFY(sentence);
        rig.menuOf(0)->actions()[1]->trigger();
        QVERIFY(rig.settle());
        QCOMPARE(rig.toast()->kind(), ToastKind::error);
        QCOMPARE(rig.toast()->message(), sentence->message());
        QCOMPARE(rig.page->items()->size(), 1);
    }

    // A failed load replaces the list with its sentence.
    void aFailedLoadShowsItsSentence() {
        QuarantinePageRig rig;
        QVERIFY(rig.engine.started());
        QJsonObject fault;
        fault["path"] = "/quarantine";
        fault["mode"] = "malformed";
        // Set before open(), so the page's very first read gets the broken answer.
        QVERIFY(rig.engine.fault(fault));
        QVERIFY(rig.open());
        QVERIFY(!rig.page->items());
        QVERIFY(rig.page->errorLabel()->isVisible());
        QCOMPARE(rig.page->errorLabel()->text(), kCouldNotUnderstand);
        QVERIFY(!rig.page->refreshButton()->isVisible());
    }

    // Refresh keeps the old list on screen while it reads.
    void refreshKeepsTheListMeanwhile() {
        QuarantinePageRig rig;
        QVERIFY(rig.engine.started());
        QVERIFY(rig.quarantined(1));
        QVERIFY(rig.open());
        QJsonObject fault;
        fault["path"] = "/quarantine";
        fault["mode"] = "slow";
        // The delay leaves time to look at the page in mid-read: the checks after the click run
        // without waiting, and the list must still be there with its old count.
        fault["delay_ms"] = 600;
        fault["count"] = 1;
        QVERIFY(rig.engine.fault(fault));
        QTest::mouseClick(rig.page->refreshButton(), Qt::LeftButton);
        QVERIFY(rig.page->loading());
        QVERIFY(rig.page->list()->isVisible());
        QCOMPARE(rig.page->countLabel()->text(), QString("1 item"));
        QVERIFY(rig.settle());
        QVERIFY(rig.page->list()->isVisible());
    }

    // Each row waits 40 longer than the one before, up to row 10: 9 gives 360, 10 gives 400, and
    // 499 stays at 400 where plain multiplication would give 19960.
    void theEntranceStaggerStopsAtTenRows_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("delay");
        QTest::newRow("first") << 0 << 0;
        QTest::newRow("second") << 1 << 40;
        QTest::newRow("tenth") << 9 << 360;
        QTest::newRow("eleventh") << 10 << 400;
        QTest::newRow("five hundredth") << 499 << 400;
    }
    void theEntranceStaggerStopsAtTenRows() {
        QFETCH(int, row);
        QFETCH(int, delay);
        // The delay is a static calculation, so no engine or page is needed.
        QCOMPARE(QuarantineRowDelegate::delayOf(row), delay);
    }
};

TALVIX_TEST_MAIN(QuarantinePageTest)
#include "quarantine_page_test.moc"
