// A scan through the whole app: the scan page starts a Smart Scan, follows it to the end and
// shows the threats it found; leaving the page while its requests wait changes nothing.

#include "app/app_shell.h"
#include "app/talvix_app.h"
#include "core/engine/engine_client.h"
#include "core/engine/scan_controller.h"
#include "core/engine/status_controller.h"
#include "features/scan/recent_scans.h"
#include "features/scan/scan_page.h"
#include "features/scan/scan_parts.h"
#include "kit/glass_panel.h"
#include "kit/gradient_button.h"
#include "support/app_under_test.h"
#include "support/demo_engine_process.h"
#include "support/fake_engine_server.h"
#include "support/test_main.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTest>

using namespace talvix;
using namespace talvix::test;

class ScanEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void smartScanToTheEndAndAwayWhileWaiting() {
        DemoEngineProcess engine(engineOnAppPort(4, nullptr, 0));
        QVERIFY2(engine.started(), qPrintable(engine.error()));

        AppUnderTest run;
        QVERIFY(run.ready(15000));
        AppShell* shell = run.shell;

        shell->select(1);
        ScanPage* page = pageOf<ScanPage>(shell);
        QVERIFY(page);
        GradientButton* smart = page->cardViews().first()->button();
        QTRY_VERIFY(smart->isVisible() && smart->active());
        QTest::mouseClick(smart, Qt::LeftButton, {}, smart->rect().center());
        QTRY_VERIFY_WITH_TIMEOUT(shell->scan().running(), 10000);
        QVERIFY(page->progress());
        QCOMPARE(page->progress()->headline(), QStringLiteral("Scanning your computer"));

        // The engine's clock moves on; the 1 s polls see the scan through.
        QVERIFY(engine.advance(600));
        QTRY_VERIFY_WITH_TIMEOUT(!shell->scan().running(), 10000);
        const ScanRecord done = *shell->scan().record();
        QCOMPARE(done.status, QStringLiteral("completed"));
        QVERIFY(done.threatsFound >= 1);
        QCOMPARE(page->progress()->headline(),
                 QString::number(done.threatsFound) + QStringLiteral(" threats found"));
        QVERIFY(page->threatsPanel()->isVisible());
        bool eicar = false;
        for (const Threat& t : page->threatList()->threats()->threats()) {
            eicar = eicar || t.threatName == QLatin1String("EICAR-Test-File");
        }
        QVERIFY(eicar);
        QTRY_VERIFY_WITH_TIMEOUT(shell->status().status()->threatsOpen >= 1, 10000);
        // Listed among the recent scans (the engine's own daily scan may have started since).
        const auto listed = [&] {
            const auto& scans = page->recentScans()->scans();
            return scans && std::any_of(scans->begin(), scans->end(),
                                        [&](const ScanRecord& r) { return r.id == done.id; });
        };
        QTRY_VERIFY(listed());

        // Away from the page while its drive list and recent scans wait for the engine.
        QVERIFY(engine.fault(QJsonObject{{"path", "/devices/external"}, {"mode", "hang"}}));
        QVERIFY(engine.fault(QJsonObject{{"path", "/scans"}, {"mode", "hang"}, {"method", "GET"}}));
        shell->scan().clear(); // "New scan": the page reads both again
        QTest::qWait(300);
        QPointer<ScanPage> left = page;
        shell->select(0);
        QTRY_VERIFY(!left);
        QVERIFY(engine.clearFaults());
        QTest::qWait(500); // the held answers come in for a page that is gone
        QVERIFY(!shell->scan().record());
        QVERIFY(!shell->scan().error());

        shell->select(1);
        page = pageOf<ScanPage>(shell);
        QVERIFY(page);
        QTRY_VERIFY(page->cards()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!page->drives().isEmpty(), 10000);
        delete run.app;
    }
};

TALVIX_TEST_MAIN(ScanEndToEndTest)
#include "scan_e2e_test.moc"
