// The engine polls of the pages stop while the window is minimised and read once on its return; a
// window merely left for another program goes on reading.

#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/scan_controller.h"
#include "core/engine/status_controller.h"
#include "features/cleanup/file_finder_card.h"
#include "features/cleanup/junk_scan_progress.h"
#include "features/performance/app_updater.h"
#include "features/recovery/drive_check_card.h"
#include "features/recovery/recovery_page.h"
#include "features/scan/scan_page.h"
#include "features/smarthome/smart_home_page.h"
#include "kit/pause_when_hidden.h"
#include "support/demo_engine_process.h"
#include "support/fake_engine_server.h"
#include "support/test_main.h"

#include <QTest>
#include <QVBoxLayout>
#include <atomic>
#include <memory>

using namespace talvix;
using namespace talvix::test;

namespace {

class StillWakeTimer : public WakeTimer {
public:
    void start(int) override { m_active = true; }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

private:
    bool m_active = false;
};

} // namespace

class HiddenPollsTest : public QObject {
    Q_OBJECT

private slots:
    void minimisedWindowAsksNothing_data() {
        QTest::addColumn<QString>("poll");
        for (const char* poll : {"recovery drives and search", "junk scan progress", "app updater jobs",
                                 "finder", "drive check", "smart home", "scan page drives"})
            QTest::newRow(poll) << QString(poll);
    }
    void minimisedWindowAsksNothing() {
        QFETCH(QString, poll);
        DemoEngineProcess engine(0, 5); // its clock stands still: every job keeps running
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        // Every request the client sends passes here once.
        std::atomic<int> sent{0};
        EngineClient::TestOptions options;
        options.port = engine.port();
        options.adjustLimit = [&sent](std::chrono::milliseconds limit) {
            ++sent;
            return limit;
        };
        auto client = EngineClient::forTests(options);
        StatusController status(*client); // never booted: it reads nothing itself
        ScanController scans(*client);
        scans.setPollIntervalForTests(600000);

        QWidget window;
        window.resize(1240, 900);
        auto* layout = new QVBoxLayout(&window);
        window.show();
        auto* wake = new StillWakeTimer;
        PauseWhenHidden gate(std::unique_ptr<WakeTimer>(wake), false);
        gate.watch(&window);
        gate.focus();

        QWidget* view = nullptr;
        if (poll == "recovery drives and search") {
            QCOMPARE(engine.post("/recovery/scan", {{"drive", "E"}, {"deep", true}}).status, 200);
            view = new RecoveryPage(status);
        } else if (poll == "junk scan progress") {
            view = new cleanup::JunkScanProgress(
                client.get(), [](const QString&) { return QStringLiteral("description"); });
        } else if (poll == "app updater jobs") {
            QCOMPARE(engine.post("/apps/updates/Fabrikam.Paint%26Draw").status, 200);
            auto* updater = new AppUpdater(client.get());
            view = updater;
        } else if (poll == "finder") {
            QCOMPARE(engine.post("/speed/disk/large").status, 200);
            view = new cleanup::FileFinderCard(client.get());
        } else if (poll == "drive check") {
            QCOMPARE(engine.post("/recovery/repair", {{"drive", "E"}}).status, 200);
            view = new DriveCheckCard(client.get(), std::nullopt);
        } else if (poll == "smart home") {
            QCOMPARE(engine.post("/demo/scenario/engine-scanning").status, 200);
            view = new SmartHomePage(status);
        } else {
            view = new ScanPage(scans);
        }
        layout->addWidget(view);
        if (auto* updater = qobject_cast<AppUpdater*>(view))
            spawn(updater->load(false));

        // Polling: reads keep coming.
        QTRY_VERIFY_WITH_TIMEOUT(sent.load() > 0, 10000);
        const int early = sent.load();
        QTRY_VERIFY_WITH_TIMEOUT(sent.load() > early + 1, 20000);

        // Left for another program (no animation runs then), the window still reads.
        wake->stop();
        gate.blur();
        QVERIFY(!gate.animationsEnabled());
        const int blurred = sent.load();
        QTRY_VERIFY_WITH_TIMEOUT(sent.load() > blurred, 20000);

        window.showMinimized();
        QVERIFY(!gate.onScreen());
        QTest::qWait(500); // a read on its way may still go out as a second attempt
        const int minimised = sent.load();
        QTest::qWait(5000);
        QCOMPARE(sent.load(), minimised);

        // Back: one read at once, not a period later.
        window.showNormal();
        QVERIFY(gate.onScreen());
        QVERIFY(sent.load() > minimised);
        delete view;
    }
};

TALVIX_TEST_MAIN(HiddenPollsTest)
#include "hidden_polls_test.moc"
