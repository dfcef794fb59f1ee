// The start-up sequence: defaults without "ui.json", a failing window set-up that is only
// logged, the licence notice, and the window showing the shell in every case.

#include "app/app_shell.h"
#include "app/talvix_app.h"
#include "core/engine/engine_client.h"
#include "core/licence_notices.h"
#include "core/theme/theme_controller.h"
#include "support/fake_engine_server.h"
#include "support/test_home.h"

#include <QFile>
#include <QTest>
#include <stdexcept>

using namespace talvix;
using namespace talvix::test;

namespace {

QString errorLog(const TestHome& home) {
    QFile file(home.file("app-errors.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class StartUpTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakeEngineServer> m_engine;

    StartUpOptions options(std::function<QCoro::Task<>(QWidget*)> setUp) {
        StartUpOptions o;
        o.setUpWindow = std::move(setUp);
        // No engine is started by these tests: the fake one answers every request.
        const quint16 port = m_engine->port();
        o.makeClient = [port] {
            EngineClient::TestOptions t;
            t.port = port;
            return EngineClient::forTests(t);
        };
        return o;
    }

private slots:
    void init() {
        m_home = std::make_unique<TestHome>();
        m_engine = std::make_unique<FakeEngineServer>();
        QVERIFY(m_engine->listen());
        clearLicenceNoticesForTests();
    }
    void cleanup() {
        m_engine.reset();
        m_home.reset();
    }

    void missingThemeFileGivesDarkWithTheMascot() {
        QWidget window;
        TalvixAntivirusApp* app = awaitTask(startTalvix(&window, options([](QWidget* w) -> QCoro::Task<> {
            w->show();
            co_return;
        })));
        QVERIFY(app);
        QCOMPARE(app->theme().mode(), ThemeMode::Dark);
        QVERIFY(app->theme().mascot());
        QVERIFY(app->shell());
        QVERIFY(app->shell()->isVisible());
        QCOMPARE(window.windowTitle(), QString("Talvix Antivirus"));
        QVERIFY(errorLog(*m_home).isEmpty());
    }

    void failingWindowSetUpIsLoggedAndTheShellShows() {
        QWidget window;
        TalvixAntivirusApp* app = awaitTask(startTalvix(&window, options([](QWidget*) -> QCoro::Task<> {
            throw std::runtime_error("no window manager");
            co_return;
        })));
        QVERIFY(app && app->shell());
        QVERIFY(window.isVisible());
        QVERIFY(app->shell()->isVisible());
        const QString log = errorLog(*m_home);
        QCOMPARE(log.count(" window: "), 1);
        QVERIFY(log.contains("no window manager"));
    }

    void licenceNoticeListsTheStalkerwareIndicators() {
        QWidget window;
        awaitTask(startTalvix(&window, options([](QWidget*) -> QCoro::Task<> { co_return; })));
        const QList<LicenceNotice> notices = licenceNotices();
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0].package, QString("Stalkerware Indicators (Echap)"));
        QCOMPARE(notices[0].paragraphs.size(), 1);
        const QString text = notices[0].paragraphs[0];
        QVERIFY(text.startsWith("Talvix's list of known stalkerware apps comes from the Stalkerware "
                                "Indicators project by Echap ("));
        QVERIFY(
            text.contains("), licensed under the Creative Commons Attribution 4.0 International licence ("));
        QVERIFY(text.endsWith("Only package and app names are used."));
    }
};

QTEST_MAIN(StartUpTest)
#include "start_up_test.moc"
