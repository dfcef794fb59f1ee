// Leaving a page while its requests are on their way: every page against an engine whose every
// answer comes late, each of its actions pressed (confirmed where asked), then the page left at
// once, after 50 ms or after 500 ms. Once the late answers have come, nothing was written to
// the crash log; a sanitizer build also reports any touch of a deleted page.
#include "app/app_shell.h"
#include "app/page_switcher.h"
#include "app/talvix_app.h"
#include "core/async.h"
#include "core/crash_log.h"
#include "core/engine/engine_client.h"
#include "core/engine/status_controller.h"
#include "core/platform/shell_links.h"
#include "core/theme/theme_controller.h"
#include "features/account/account_service.h"
#include "kit/file_dialogs.h"
#include "kit/modal_overlay.h"
#include "support/demo_engine_process.h"
#include "support/fake_engine_server.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QAbstractButton>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <memory>

using namespace talvix;
using namespace talvix::test;

namespace {

QList<int> pages() {
    return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, AppShell::kSettingsPage};
}

QByteArray crashLog(const TestHome& home) {
    QFile file(home.file("app-errors.log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class LeavePagesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<DemoEngineProcess> m_engine;
    std::unique_ptr<QWidget> m_window;
    TalvixAntivirusApp* m_app = nullptr;
    std::unique_ptr<ScopedFileDialogHook> m_dialogs;

    AppShell* shell() const { return m_app->shell(); }

    // The open dialog's answer that goes ahead (anything but a way out); false when none is open.
    bool confirmOpenDialog() {
        for (ModalOverlay* overlay : m_window->findChildren<ModalOverlay*>()) {
            if (overlay->closed())
                continue;
            for (QAbstractButton* b : overlay->findChildren<QAbstractButton*>()) {
                const QString text = b->text();
                if (b->isVisible() && b->isEnabled() && !text.isEmpty() && text != "Cancel" &&
                    text != "Keep them" && text != "Not now" && text != "Close") {
                    b->click();
                    return true;
                }
            }
            overlay->close(0);
            return true;
        }
        return false;
    }

    // Presses every action of the page shown now, as a quick user would, without waiting for
    // any answer.
    void pressEveryAction() {
        QWidget* page = shell()->pageView();
        QList<QPointer<QAbstractButton>> buttons;
        for (QAbstractButton* b : page->findChildren<QAbstractButton*>())
            buttons << b;
        for (const QPointer<QAbstractButton>& b : buttons) {
            if (!b || !b->isVisible() || !b->isEnabled() || b->isCheckable())
                continue;
            b->click();
            QCoreApplication::processEvents();
            // A question asked is answered; one asked by that answer too.
            for (int i = 0; i < 3 && confirmOpenDialog(); ++i)
                QCoreApplication::processEvents();
            if (shell()->pageView() != page)
                return; // the action itself moved on to another page
        }
    }

private slots:
    void initTestCase() {
        m_home = std::make_unique<TestHome>();
        CrashLog::resetForTests();
        m_engine = std::make_unique<DemoEngineProcess>(0, 5);
        QVERIFY2(m_engine->started(), qPrintable(m_engine->error()));
        // No file dialog and no browser: every choice is cancelled, every link only noted.
        m_dialogs = std::make_unique<ScopedFileDialogHook>(
            [](const FileDialogRequest&, FileDialogAnswer answer) { answer({}); });
        recordLinksForTests([](const QString&) {});
        ThemeController* theme = ThemeController::loadNow(qApp);
        AccountService* account = awaitTask(AccountService::load(qApp));
        EngineClient::TestOptions options;
        options.port = m_engine->port();
        m_window = std::make_unique<QWidget>();
        m_window->resize(1240, 800);
        m_app = new TalvixAntivirusApp(*theme, *account, m_window.get(), EngineClient::forTests(options));
        m_window->show();
        QVERIFY(QTest::qWaitFor([&] { return shell()->status().status().has_value(); }, 20000));
    }
    void cleanupTestCase() {
        m_window.reset();
        m_dialogs.reset();
        recordLinksForTests({});
        m_engine.reset();
        m_home.reset();
    }

    void nothingTouchesALeftPage_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("leaveAfterMs");
        for (int page : pages())
            for (int ms : {0, 50, 500})
                QTest::addRow("page %d, left after %d ms", page, ms) << page << ms;
    }
    void nothingTouchesALeftPage() {
        QFETCH(int, page);
        QFETCH(int, leaveAfterMs);
        const int elsewhere = page == 0 ? AppShell::kSettingsPage : 0;
        // The page's first reads answer in time, so its actions are there to press.
        QVERIFY(m_engine->clearFaults());
        shell()->select(page);
        QVERIFY(QTest::qWaitFor([&] { return !shell()->switcher()->entering(); }, 10000));
        QTest::qWait(300); // as a user looks before pressing
        QVERIFY(m_engine->fault({{"path", "*"}, {"mode", "slow"}, {"delay_ms", 400}}));
        pressEveryAction();
        // How long the user stays is the point of the row.
        if (leaveAfterMs > 0)
            QTest::qWait(leaveAfterMs);
        shell()->select(elsewhere);
        // The late answers come; one more exchange after them says they have.
        QVERIFY(m_engine->clearFaults());
        QTest::qWait(450);
        bool probed = false;
        spawn([](EngineClient* client, bool* probed) -> QCoro::Task<> {
            co_await client->statusJson();
            *probed = true;
        }(&shell()->client(), &probed));
        QTRY_VERIFY_WITH_TIMEOUT(probed, 30000);
        QCoreApplication::processEvents();
        QCOMPARE(QString::fromUtf8(crashLog(*m_home)), QString());
    }
};

TALVIX_TEST_MAIN(LeavePagesTest)
#include "leave_pages_test.moc"
