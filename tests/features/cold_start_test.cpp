// Pages opened while the engine is not running yet: they ask nothing more while it stays away, and
// show their data within seconds of its first answer, as the status controller finds it.

#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_reach.h"
#include "core/engine/status_controller.h"
#include "core/theme/theme_controller.h"
#include "features/cleanup/cleanup_page.h"
#include "features/cleanup/uninstaller_card.h"
#include "features/dashboard/advisor_card.h"
#include "features/dashboard/dashboard_page.h"
#include "features/dashboard/startup_items_card.h"
#include "features/dashboard/weekly_report_card.h"
#include "features/internet/dns_panel.h"
#include "features/internet/internet_security_page.h"
#include "features/performance/app_updater.h"
#include "features/performance/drives_card.h"
#include "features/performance/health_card.h"
#include "features/performance/performance_page.h"
#include "features/performance/power_card.h"
#include "features/performance/speed_cards.h"
#include "features/privacy/data_leak_card.h"
#include "features/privacy/privacy_page.h"
#include "features/privacy/trust_card.h"
#include "features/quarantine/quarantine_page.h"
#include "features/settings/settings_page.h"
#include "features/smarthome/smart_home_page.h"
#include "kit/permissions_panel.h"
#include "support/demo_engine_process.h"
#include "support/fake_engine_server.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <memory>

using namespace talvix;
using namespace talvix::test;

namespace {

// Looks through all descendants of `page`, not just its direct children, and gives the first match
// or null. Predicates that use the result without a null check rely on the page having built that
// child before their first call.
template <class T> T* in(QWidget* page) {
    return page->findChild<T*>();
}

// A page of the table: how it is built, when it shows its data, and the reads it makes for it.
struct PageCase {
    // The page gets no parent here; the test's layout puts it into the window afterwards.
    std::function<QWidget*(StatusController&, ThemeController&)> make;
    // Polled again and again by the test, so it must only look at the page's state and never start
    // a read.
    std::function<bool(QWidget*)> shown;
    // Prefixes of request targets, not whole paths: "/speed/" matches "/speed/programs" as well as
    // "/speed/disk/".
    QStringList reads;
};

// Maps a row name of the test table to its page. A name without a branch of its own falls through
// to the cleanup page at the end, so a new row needs a branch here or it tests cleanup a second
// time.
PageCase pageCase(const QString& name) {
    if (name == "dashboard")
        return {[](StatusController& s, ThemeController&) -> QWidget* {
                    return new DashboardPage(
                        s, [](QString) {}, [] {}, [](int) {});
                },
                [](QWidget* p) {
                    const PermissionsPanel* permissions = in<PermissionsPanel>(p);
                    const StartupCard* startup = in<StartupCard>(p);
                    // The weekly report and the advisor come with the first status.
                    const WeeklyReportCard* weekly = in<WeeklyReportCard>(p);
                    const AdvisorCard* advisor = in<AdvisorCard>(p);
                    // Every card must have its data at once. One that stays empty keeps this
                    // false, even when the others have recovered.
                    return permissions && permissions->items() && !permissions->shownItems().isEmpty() &&
                           startup && !startup->recent().isEmpty() && weekly && weekly->report() && advisor &&
                           advisor->shown();
                },
                {"/permissions", "/guard/startup"}};
    if (name == "settings")
        return {[](StatusController& s, ThemeController& t) -> QWidget* {
                    return new SettingsPage(s.client(), t);
                },
                [](QWidget* p) {
                    const auto* page = static_cast<SettingsPage*>(p);
                    const QLabel* error = p->findChild<QLabel*>("settingsError");
                    // The error label must exist and be out of sight, so sections shown beside an
                    // error do not count as loaded.
                    return !page->sections().isEmpty() && error && !error->isVisible();
                },
                {"/settings", "/autostart", "/exclusions"}};
    if (name == "internet security")
        return {[](StatusController& s, ThemeController&) -> QWidget* { return new InternetSecurityPage(s); },
                [](QWidget* p) {
                    const auto* page = static_cast<InternetSecurityPage*>(p);
                    const auto* dns = in<internet::DnsPanel>(p);
                    return page->firewall() && page->wifi() && page->appsOnline() && dns && dns->state();
                },
                {"/network/", "/web/events"}};
    if (name == "performance")
        return {[](StatusController& s, ThemeController&) -> QWidget* {
                    return new PerformancePage(s, [](QString) {});
                },
                [](QWidget* p) {
                    // The five cards are used without null checks, so the page must have created
                    // them by the first call, which comes while nothing has been read yet.
                    return in<PowerCard>(p)->power() && in<DrivesCard>(p)->drives() &&
                           in<HealthCard>(p)->health() && in<SpeedCards>(p)->startup() &&
                           in<AppUpdater>(p)->updates();
                },
                {"/speed/", "/apps/", "/settings"}};
    if (name == "privacy")
        return {[](StatusController& s, ThemeController&) -> QWidget* { return new PrivacyPage(s); },
                [](QWidget* p) {
                    // An empty list of reports counts as not loaded, so the engine's data must
                    // hold at least one.
                    return static_cast<PrivacyPage*>(p)->complete() &&
                           !in<DataLeakCard>(p)->reports().isEmpty() && in<TrustCard>(p)->data();
                },
                {"/settings", "/guard/", "/privacy/", "/trust", "/web/extension"}};
    if (name == "quarantine")
        return {
            [](StatusController& s, ThemeController&) -> QWidget* { return new QuarantinePage(s.client()); },
            [](QWidget* p) {
                const auto* page = static_cast<QuarantinePage*>(p);
                // A list with an error still set does not pass: the error has to be gone too.
                return page->items() && !page->error();
            },
            {"/quarantine"}};
    if (name == "smart home")
        return {[](StatusController& s, ThemeController&) -> QWidget* { return new SmartHomePage(s); },
                [](QWidget* p) { return static_cast<SmartHomePage*>(p)->ready(); },
                {"/home/", "/settings"}};
    // The default, reached by "cleanup".
    return {
        [](StatusController& s, ThemeController&) -> QWidget* { return new CleanupPage(s, std::nullopt); },
        [](QWidget* p) { return in<UninstallerCard>(p)->programs().has_value(); },
        {"/speed/programs", "/speed/disk/"}};
}

} // namespace

class ColdStartTest : public QObject {
    Q_OBJECT

private slots:
    void pagesReadAgainOnceTheEngineAnswers_data() {
        QTest::addColumn<QString>("page");
        for (const char* page : {"dashboard", "settings", "internet security", "performance", "privacy",
                                 "quarantine", "smart home", "cleanup"})
            QTest::newRow(page) << QString(page);
    }
    void pagesReadAgainOnceTheEngineAnswers() {
        QFETCH(QString, page);
        const PageCase c = pageCase(page);
        TestHome home;
        // A key left by an earlier run, and a port where nothing answers: the engine is not running.
        QFile key(home.file("api.token"));
        QVERIFY(key.open(QIODevice::WriteOnly));
        key.write("left-over");
        key.close();
        // A listening server that drops each request, rather than a closed port, lets the test
        // count what the page asked for.
        FakeEngineServer away;
        QVERIFY(away.listen());
        away.answerAll(FakeAnswer::closeAfterRequest());
        const quint16 port = away.port();
        EngineClient::TestOptions options;
        options.port = port;
        // Accepts whatever listens on the port, since the fake server holds it first and the demo
        // engine later.
        options.listenerTrusted = [](quint16) { return true; };
        auto client = EngineClient::forTests(options);
        StatusController status(*client);
        // Has to finish before the page is built, so that the page starts with the engine already
        // known to be down.
        awaitTask(status.refresh());
        QVERIFY(status.error());
        QVERIFY(EngineReach::of(*client).down());

        // Declared after the client and the status controller, so on an early return from a failed
        // check the window and its page are destroyed before them.
        QWidget window;
        window.resize(1240, 900);
        auto* layout = new QVBoxLayout(&window);
        ThemeController* theme = ThemeController::loadNow(&window);
        QWidget* view = c.make(status, *theme);
        layout->addWidget(view);
        window.show();
        // Counts the page's own requests and leaves out others, such as those of the status
        // controller. The break counts a request once even if two prefixes match. For the
        // dashboard, "/permissions", "/guard/startup" and one unrelated target give 2.
        const auto pageReads = [&] {
            int n = 0;
            for (const RecordedRequest& r : away.requests())
                for (const QString& prefix : c.reads)
                    if (QString::fromUtf8(r.target).startsWith(prefix)) {
                        ++n;
                        break;
                    }
            return n;
        };
        // Without at least one read, the later check for no new reads would pass for a page that
        // never asks.
        QTRY_VERIFY_WITH_TIMEOUT(pageReads() > 0, 10000);
        QTest::qWait(1000); // the first reads run side by side
        const int firstReads = pageReads();
        // Longer than any retry's period: nothing is asked while the engine is known to be away.
        QTest::qWait(5000);
        QCOMPARE(pageReads(), firstReads);
        // Proves that the data seen at the end came from the real engine.
        QVERIFY(!c.shown(view));

        // The engine starts on its port with a key of its own; the status reads find it.
        away.close();
        DemoEngineProcess::Options engineOptions;
        // The client's port was fixed when it was made, so the engine must take over the same one,
        // which is why the fake server closes first.
        engineOptions.port = port;
        engineOptions.home = home.path();
        engineOptions.seed = 5;
        engineOptions.speed = 0;
        DemoEngineProcess engine(engineOptions);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        QTimer reads;
        // Stands in for regular status polling. The refresh is spawned, not awaited, so a tick
        // does not block the event loop.
        connect(&reads, &QTimer::timeout, &status, [&status] { spawn(status.refresh()); });
        reads.start(300);
        // Waits for the status first, so a slow engine start does not use up the page's own 8
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(status.status().has_value(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(c.shown(view), 8000);
        reads.stop();
        // The page goes while the engine, client and status controller are still alive; its
        // destructor also takes it out of the window, so it is not deleted twice.
        delete view;
    }
};

TALVIX_TEST_MAIN(ColdStartTest)
#include "cold_start_test.moc"
