// Cards and pages deleted while their request is on its way (the page was left): when the late
// answer comes, nothing of the deleted widget is touched and nothing is written to the crash log.
// Each row holds one engine answer (the demo engine's "hang" fault), deletes the widget, then
// lets the answer through. A sanitizer build reports what a plain build may survive.
#include "card_test_support.h"
#include "core/async.h"
#include "core/crash_log.h"
#include "features/internet/extension_setup.h"
#include "features/performance/app_updater.h"
#include "features/performance/drives_card.h"
#include "features/recovery/recover_files_card.h"
#include "features/recovery/recovery_answers.h"
#include "features/smarthome/smart_home_page.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <functional>

using namespace talvix;
using namespace talvix::test;

namespace {

// Presses the row's action in the rig's window once the engine holds `path`; returns the widget
// to delete, or null when it could not get that far.
using Setup = std::function<QWidget*(PageRig& rig)>;

QPushButton* pressable(QWidget* root, const QString& text) {
    QPushButton* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            found = buttonWithText(root, text);
            return found && found->isEnabled();
        },
        10000);
    return found;
}

} // namespace

Q_DECLARE_METATYPE(Setup)

class GoneMidRequestTest : public QObject {
    Q_OBJECT
private slots:
    void theLateAnswerFindsNothingToTouch_data() {
        QTest::addColumn<QJsonObject>("hold");
        QTest::addColumn<Setup>("setup");

        QTest::newRow("recovery search status")
            << QJsonObject{{"path", "/recovery/*"}, {"method", "GET"}} << Setup([](PageRig& rig) -> QWidget* {
                   const recovery::DriveRecord drive = recovery::DriveRecord::fromJson(
                       QJsonDocument::fromJson(R"({"drive":"E:\\","label":"Backup","fs":"exFAT",
                           "kind":"removable","internal":false,"media":"USB flash drive","size":64000000000})")
                           .object());
                   auto* card = rig.show(new RecoverFilesCard(rig.client.get(), drive));
                   spawn(card->refresh());
                   return card;
               });
        QTest::newRow("drives rescan")
            << QJsonObject{{"path", "/speed/drives/rescan"}, {"method", "POST"}}
            << Setup([](PageRig& rig) -> QWidget* {
                   auto* card = rig.show(new DrivesCard(rig.client.get()));
                   QPushButton* rescan = pressable(card, "Look for ejected drives");
                   if (!rescan)
                       return nullptr;
                   rescan->click();
                   return card;
               });
        QTest::newRow("app updates batch")
            << QJsonObject{{"path", "/apps/updates/*"}, {"method", "POST"}}
            << Setup([](PageRig& rig) -> QWidget* {
                   auto* updater = rig.show(new AppUpdater(rig.client.get()));
                   spawn(updater->load(false));
                   QPushButton* all = pressable(updater, "Update all security fixes (2)");
                   if (!all)
                       return nullptr;
                   all->click();
                   return updater;
               });
        QTest::newRow("smart home forget")
            << QJsonObject{{"path", "/home/networks/forget"}, {"method", "POST"}}
            << Setup([](PageRig& rig) -> QWidget* {
                   SmartHomePage* page = rig.open(new SmartHomePage(*rig.status));
                   if (!page || !QTest::qWaitFor([&] { return page->ready(); }, 10000))
                       return nullptr;
                   spawn(page->forget());
                   if (!QTest::qWaitFor([&] { return rig.dialog() != nullptr; }, 10000))
                       return nullptr;
                   for (QPushButton* b : rig.dialog()->content()->findChildren<QPushButton*>())
                       if (b->text() == "Stop watching") {
                           b->click();
                           return page;
                       }
                   return nullptr;
               });
        QTest::newRow("extension set-up")
            << QJsonObject{{"path", "/web/extension"}, {"method", "GET"}}
            << Setup([](PageRig& rig) -> QWidget* {
                   return rig.show(new internet::ExtensionSetup(rig.client.get(), internet::StoreLinks{}));
               });
    }

    void theLateAnswerFindsNothingToTouch() {
        QFETCH(QJsonObject, hold);
        QFETCH(Setup, setup);
        TestHome home;
        CrashLog::resetForTests();
        PageRig rig;
        QVERIFY(rig.start());
        hold.insert("mode", "hang");
        hold.insert("count", 1);
        QVERIFY(rig.engine->fault(hold));
        QPointer<QWidget> widget = setup(rig);
        QVERIFY(widget);
        // The fault is used up once the request is held.
        QTRY_VERIFY_WITH_TIMEOUT(rig.engine->get("/demo/fault").object()["faults"].toArray().isEmpty(),
                                 30000);
        delete widget;
        QVERIFY(rig.engine->clearFaults());
        // One more exchange after the held one was let through: its answer has come by then.
        bool probed = false;
        spawn([](EngineClient* client, bool* probed) -> QCoro::Task<> {
            co_await client->statusJson();
            *probed = true;
        }(rig.client.get(), &probed));
        QTRY_VERIFY_WITH_TIMEOUT(probed, 30000);
        QCoreApplication::processEvents();
        QFile log(home.file("app-errors.log"));
        QVERIFY2(!log.exists() || (log.open(QIODevice::ReadOnly) && log.readAll().isEmpty()),
                 "the crash log has a record");
        rig.cleanup();
    }
};

TALVIX_TEST_MAIN(GoneMidRequestTest)
#include "gone_mid_request_test.moc"
