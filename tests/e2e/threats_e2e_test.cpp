// Threats through the whole app: a scan finds the test file, the threats page fixes it, the
// quarantine page restores it, and the threats page then lists it as trusted.

#include "app/app_shell.h"
#include "app/talvix_app.h"
#include "core/engine/engine_client.h"
#include "core/engine/status_controller.h"
#include "features/quarantine/quarantine_list.h"
#include "features/quarantine/quarantine_page.h"
#include "features/threats/threat_list.h"
#include "features/threats/threat_sections.h"
#include "features/threats/threats_page.h"
#include "kit/modal_overlay.h"
#include "support/app_under_test.h"
#include "support/demo_engine_process.h"
#include "support/fake_engine_server.h"
#include "support/test_main.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using namespace talvix;
using namespace talvix::test;

// The slot is one chain in which each stage needs what the one before left behind: the scan leaves
// an open threat, quarantining it empties its row, restoring empties the quarantine and leaves a
// trusted entry. The results come back through the event loop, so a stage waits for the page or
// the status before the next one clicks.
class ThreatsEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void scanQuarantineRestoreTrust() {
        // Declared before the app, so it is running when the app starts and is destroyed after it.
        DemoEngineProcess engine(engineOnAppPort(3, nullptr, 0));
        QVERIFY2(engine.started(), qPrintable(engine.error()));

        AppUnderTest run;
        QVERIFY(run.shell);
        AppShell* shell = run.shell;

        QJsonObject scan;
        scan["kind"] = "quick";
        QCOMPARE(engine.post("/scans", scan).status, 200);
        QVERIFY(engine.advance(600));
        // The scan was started at the engine and not through the app, so this waits until the
        // app's own status has heard of the threat. The first operand is needed because the status
        // may still be empty.
        QTRY_VERIFY_WITH_TIMEOUT(shell->status().status() && shell->status().status()->threatsOpen >= 1,
                                 15000);

        shell->select(7);
        ThreatsPage* threats = pageOf<ThreatsPage>(shell);
        QVERIFY(threats);
        QTRY_VERIFY_WITH_TIMEOUT(threats->threats() && !threats->threats()->isEmpty(), 15000);
        // The row is found by its path, as the list may hold other threats. Without a match the
        // index stays -1 and the check below stops the test before it is used.
        int eicar = -1;
        for (int i = 0; i < threats->threats()->size(); ++i) {
            if (threats->threats()->at(i)["path"].toString().endsWith("\\eicar.com"))
                eicar = i;
        }
        QVERIFY(eicar >= 0);
        // Taken before the click so that the wait can ask for exactly one row fewer: from 3
        // threats it waits for 2.
        const int before = int(threats->threats()->size());
        QRect fix;
        // Retried because the row may have no rectangle yet; the assignment inside the condition
        // keeps the last one for the click.
        QTRY_VERIFY(!(fix = threats->list()->controlRect(eicar, RowControl::fix)).isEmpty());
        QTest::mouseClick(threats->list()->viewport(), Qt::LeftButton, {}, fix.center());
        QTRY_VERIFY_WITH_TIMEOUT(threats->running() == 0 && threats->threats()->size() == before - 1, 15000);
        QCOMPARE(threats->history().first()["status"].toString(), QString("quarantined"));
        // The status is updated apart from the page's list, so it gets a wait of its own.
        QTRY_COMPARE_WITH_TIMEOUT(shell->status().status()->quarantineCount, qint64(1), 5000);

        shell->select(8);
        QuarantinePage* quarantine = pageOf<QuarantinePage>(shell);
        QVERIFY(quarantine);
        QTRY_VERIFY_WITH_TIMEOUT(quarantine->items() && quarantine->items()->size() == 1, 15000);
        QVERIFY(quarantine->items()->first().originalPath.endsWith("\\eicar.com"));
        QRect menuBox;
        QTRY_VERIFY(!(menuBox = quarantine->list()->menuRect(0)).isEmpty());
        QTest::mouseClick(quarantine->list()->viewport(), Qt::LeftButton, {}, menuBox.center());
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = quarantine->findChild<QMenu*>("quarantineMenu")));
        // Picked by position: the test relies on the first action being the one that opens the
        // dialog with the Restore button.
        menu->actions().first()->trigger();
        ModalOverlay* overlay = nullptr;
        QTRY_VERIFY((overlay = run.window.findChild<ModalOverlay*>()));
        QPushButton* restore = nullptr;
        for (QPushButton* b : overlay->findChildren<QPushButton*>()) {
            if (b->text() == "Restore")
                restore = b;
        }
        QVERIFY(restore);
        QTest::mouseClick(restore, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(quarantine->running() == 0 && quarantine->items()->isEmpty(), 15000);

        shell->select(7);
        // Looked up again after the page switch instead of relying on the pointer from the first
        // visit.
        threats = pageOf<ThreatsPage>(shell);
        QVERIFY(threats);
        QTRY_VERIFY_WITH_TIMEOUT(threats->threats() && threats->running() == 0, 15000);
        QCOMPARE(threats->trusted().size(), 1);
        const QList<SectionRow*> rows = threats->sections()->trustedRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first()->title(), QString("eicar.com"));
        delete run.app;
    }
};

TALVIX_TEST_MAIN(ThreatsEndToEndTest)
#include "threats_e2e_test.moc"
