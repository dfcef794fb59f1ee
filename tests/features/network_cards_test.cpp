// The Wi-Fi card and the network monitor: their sentences and lines, both cards against the
// demo engine in its network scenarios, and a page left while its reads are on the way.

#include "card_test_support.h"
#include "core/async.h"
#include "core/engine/status_controller.h"
#include "features/internet/connections_panel.h"
#include "features/internet/internet_common.h"
#include "features/internet/internet_security_page.h"
#include "features/internet/network_texts.h"
#include "features/internet/wifi_panel.h"
#include "kit/app_theme.h"
#include "kit/spinner.h"
#include "support/layout_check.h"
#include "support/test_main.h"

#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>

// Two layers of tests meet here. The first feeds hand-written JSON and app lists straight into the
// text functions and the two panels, with no engine involved. The second calls start, which brings
// up the demo engine in m_rig and a status controller in m_status, then shows an
// InternetSecurityPage and, in most cases, waits for its loaded signal before reading the cards.
// Those two members are the shared state, and cleanup takes them down after each test. The
// metatype declaration is what lets a NetworkApp travel as a column in a test data table.
Q_DECLARE_METATYPE(talvix::NetworkApp)

using namespace talvix;
using namespace talvix::internet;
using namespace talvix::test;

namespace {

QJsonObject networkCardsJson(const char* text) {
    return QJsonDocument::fromJson(text).object();
}

// The number in the second field is taken from the list itself, so it cannot disagree with the
// remotes: five addresses give 5.
NetworkApp app(const QString& name, const QStringList& remotes, const QStringList& malicious = {}) {
    return NetworkApp{name, qint64(remotes.size()), remotes, malicious};
}

QList<NetworkApp> apps(int n) {
    QList<NetworkApp> out;
    for (int i = 0; i < n; ++i)
        out.append(app(QStringLiteral("App %1").arg(i), {QStringLiteral("10.0.0.%1:443").arg(i)}));
    return out;
}

// The label is found by its object name, so the row must contain an ElidedLabel called appRemotes;
// renaming it in the panel breaks the tests that read rows.
QString subtitle(QWidget* row) {
    return row->findChild<ElidedLabel*>(QStringLiteral("appRemotes"))->text();
}

} // namespace

class NetworkCardsTest : public QObject {
    Q_OBJECT
    CardRig m_rig;
    // Pages keep listening to this controller, so it must outlive them. Being declared after
    // m_rig, it is also destroyed before the rig and the client it refers to.
    std::unique_ptr<StatusController> m_status;

    // The demo engine, with a first status read.
    bool start(const QString& scenario = {}) {
        // The scenario is set before the controller exists, so the first status read already
        // reflects it. An empty name skips the call and leaves the engine in its starting state.
        if (!m_rig.start() || (!scenario.isEmpty() && !m_rig.scenario(scenario.toUtf8())))
            return false;
        m_status = std::make_unique<StatusController>(*m_rig.client);
        // Blocks until the read has finished; without the wait, the check on the next line would
        // run before an answer could arrive.
        QCoro::waitFor(m_status->refresh());
        return m_status->status().has_value();
    }

private slots:
    void initTestCase() { AppTheme::instance().setDark(true, false); }
    // The page goes before the status controller it listens to, and that before the client.
    void cleanup() {
        m_rig.window.reset();
        m_status.reset();
        m_rig.cleanup();
    }

    void wifiSentences_data() {
        // An empty answer stands for no state at all, which is different from a JSON object with
        // fields missing. The colour is a word here and is turned into a ColorRole by the test.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("line");
        QTest::newRow("safe with cipher")
            << R"({"supported":true,"connected":true,"safe":true,"ssid":"Home-5G",
                   "authentication":"WPA2-Personal","cipher":"CCMP"})"
            << "safe"
            << "Home-5G"
            << "Secure: WPA2-Personal with CCMP encryption.";
        // An empty cipher drops the "with ..." part, so the sentence goes from the authentication
        // straight to "encryption".
        QTest::newRow("empty cipher") << R"({"supported":true,"connected":true,"safe":true,"ssid":"Home",
                                              "authentication":"WPA2-Personal","cipher":""})"
                                      << "safe"
                                      << "Home"
                                      << "Secure: WPA2-Personal encryption.";
        // A cipher alone is not enough to be named: without an authentication the sentence falls
        // back to the general one.
        QTest::newRow("no authentication")
            << R"({"supported":true,"connected":true,"safe":true,"ssid":"Home","cipher":"CCMP"})"
            << "safe"
            << "Home"
            << "Secure: this network is encrypted.";
        // The problem text is placed after "This network ", so it has to read as the rest of a
        // sentence that starts that way.
        QTest::newRow("not safe")
            << R"({"supported":true,"connected":true,"safe":false,"ssid":"Cafe","problem":"uses old WEP encryption"})"
            << "danger"
            << "Cafe"
            << "This network uses old WEP encryption. Avoid banking and passwords here, or use a VPN.";
        QTest::newRow("not safe, no problem")
            << R"({"supported":true,"connected":true,"safe":false,"problem":null})"
            << "danger"
            << "Your Wi-Fi network"
            << "This network isn't secure. Avoid banking and passwords here, "
               "or use a VPN.";
        // An empty ssid is treated like a missing one, while the encryption details are still
        // shown.
        QTest::newRow("empty name") << R"({"supported":true,"connected":true,"safe":true,"ssid":"",
                                            "authentication":"WPA3-Personal","cipher":"GCMP"})"
                                    << "safe"
                                    << "Your Wi-Fi network"
                                    << "Secure: WPA3-Personal with GCMP encryption.";
        // Being disconnected outranks the safe flag, so the card is neutral although safe is true.
        QTest::newRow("not connected") << R"({"supported":true,"connected":false,"safe":true})"
                                       << "neutral"
                                       << ""
                                       << "Not connected to Wi-Fi (wired or offline).";
        // Lack of support outranks everything else in the answer: neither the unsafe flag nor the
        // ssid "X" reaches the card.
        QTest::newRow("unsupported") << R"({"supported":false,"connected":true,"safe":false,"ssid":"X"})"
                                     << "neutral"
                                     << ""
                                     << "Wi-Fi checks aren't available on this computer.";
        // Only a real JSON boolean counts; the string "yes" is read as not supported.
        QTest::newRow("supported of another type") << R"({"supported":"yes","connected":true,"safe":true})"
                                                   << "neutral"
                                                   << ""
                                                   << "Wi-Fi checks aren't available on this computer.";
        QTest::newRow("before the first load") << ""
                                               << "neutral"
                                               << ""
                                               << "Checking...";
    }
    void wifiSentences() {
        QFETCH(QString, answer);
        QFETCH(QString, colour);
        const QHash<QString, ColorRole> roles{{"safe", &ShieldColors::safe},
                                              {"danger", &ShieldColors::danger},
                                              {"neutral", &ShieldColors::neutral}};
        // Stays empty when the row has no answer, which is how the card's look before the first
        // load is tested.
        std::optional<WifiState> state;
        if (!answer.isEmpty())
            state = WifiState::fromJson(networkCardsJson(answer.toUtf8()));
        const WifiLook look = wifiLook(state);
        QCOMPARE(look.color, roles.value(colour));
        QTEST(look.name, "name");
        QTEST(look.line, "line");

        // The card shows the same, the name only when there is one.
        WifiPanel panel;
        panel.setWifi(state);
        QCOMPARE(panel.header()->color(), roles.value(colour));
        QTEST(panel.line()->text(), "line");
        // The panel is never shown in this test, so isVisible would be false for every child.
        // isVisibleTo asks whether the label would appear if the panel did.
        QCOMPARE(panel.name()->isVisibleTo(&panel), !look.name.isEmpty());
    }

    void monitorLines_data() {
        QTest::addColumn<int>("bad");
        QTest::addColumn<bool>("listLoaded");
        QTest::addColumn<QString>("line");
        QTest::newRow("none bad, list loaded")
            << 0 << true << "Apps connected to the internet right now. None talk to known botnet servers.";
        // Without a list nothing can be said about botnet servers, so the second sentence is left
        // out rather than claiming that none were found.
        QTest::newRow("none bad, no list") << 0 << false << "Apps connected to the internet right now.";
        QTest::newRow("one bad") << 1 << true
                                 << "1 app(s) are talking to known botnet servers. Scan your PC now.";
        // A bad app is reported even when the list is not loaded: the count decides first, and the
        // list flag matters only when the count is 0.
        QTest::newRow("bad without a list")
            << 3 << false << "3 app(s) are talking to known botnet servers. Scan your PC now.";
    }
    void monitorLines() {
        QFETCH(int, bad);
        QFETCH(bool, listLoaded);
        QTEST(monitorLine(bad, listLoaded), "line");
        QCOMPARE(monitorColor(bad), bad == 0 ? &ShieldColors::safe : &ShieldColors::danger);
    }

    void subtitles_data() {
        QTest::addColumn<NetworkApp>("app");
        QTest::addColumn<QString>("subtitle");
        // The first three remotes are joined by three spaces and the other two are dropped without
        // a mark.
        QTest::newRow("five remotes, three shown")
            << app("Chrome", {"1.1.1.1:443", "2.2.2.2:443", "3.3.3.3:443", "4.4.4.4:443", "5.5.5.5:443"})
            << "1.1.1.1:443   2.2.2.2:443   3.3.3.3:443";
        QTest::newRow("one remote") << app("Zoom", {"170.114.52.2:443"}) << "170.114.52.2:443";
        QTest::newRow("no remote") << app("Idle", {}) << "";
        QTest::newRow("botnet") << app("invoice_viewer.exe",
                                       {"185.220.101.47:8080", "8.8.8.8:53", "45.155.205.233:443"},
                                       {"185.220.101.47:8080", "45.155.205.233:443"})
                                << "Botnet server 185.220.101.47:8080, 45.155.205.233:443";
    }
    void subtitles() {
        QFETCH(NetworkApp, app);
        QTEST(appSubtitle(app), "subtitle");
    }

    // 14 apps show a count and 10 rows; a bad app turns the card and its row to danger; the rows
    // are refilled in place; an empty list is safe and rowless.
    void theMonitorShowsTheFirstTenApps() {
        ConnectionsPanel panel;
        panel.setBotnetListLoaded(true);
        // Before any app list has been set there is no count, so an unknown number is not shown as
        // zero.
        QVERIFY(!panel.count()->isVisibleTo(&panel));
        panel.setLoading(true);
        QVERIFY(panel.progress()->isVisibleTo(&panel));
        QVERIFY(panel.rows().isEmpty());

        // More than kShownApps, so the count must come from the whole list and not from the rows:
        // 14 in the text, 10 below it.
        QList<NetworkApp> list = apps(14);
        panel.setApps(list);
        panel.setLoading(false);
        QVERIFY(!panel.progress()->isVisibleTo(&panel));
        QVERIFY(panel.count()->isVisibleTo(&panel));
        QCOMPARE(panel.count()->text(), QStringLiteral("14 apps online"));
        QCOMPARE(panel.rows().size(), kShownApps);
        QCOMPARE(panel.header()->color(), &ShieldColors::safe);
        QCOMPARE(subtitle(panel.rows().first()), QStringLiteral("10.0.0.0:443"));

        // Kept to compare by address after the next setApps: the same pointer means the row widget
        // was reused, not rebuilt.
        QWidget* first = panel.rows().first();
        // Index 1 lies among the shown rows, and the bad app is expected in that same row
        // afterwards. The list still has 14 entries.
        list[1] = app("bad.exe", {"6.6.6.6:80", "7.7.7.7:80"}, {"6.6.6.6:80", "7.7.7.7:80"});
        panel.setApps(list);
        QCOMPARE(panel.rows().first(), first);
        QCOMPARE(panel.header()->color(), &ShieldColors::danger);
        QCOMPARE(panel.line()->text(),
                 QStringLiteral("1 app(s) are talking to known botnet servers. Scan your PC now."));
        QCOMPARE(subtitle(panel.rows().at(1)), QStringLiteral("Botnet server 6.6.6.6:80, 7.7.7.7:80"));

        // A later load still running keeps the rows and shows no bar: the apps are known.
        panel.setLoading(true);
        QVERIFY(!panel.progress()->isVisibleTo(&panel));
        // An empty list is a known answer, unlike no list at all, so the count reads 0.
        panel.setApps(QList<NetworkApp>{});
        QCOMPARE(panel.count()->text(), QStringLiteral("0 apps online"));
        QCOMPARE(panel.header()->color(), &ShieldColors::safe);
        QVERIFY(panel.rows().isEmpty());
    }

    // Both cards through the demo engine's scenarios, read by the page.
    void bothCardsFollowTheEngine_data() {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("wifiLine");
        QTest::addColumn<int>("apps");
        QTest::addColumn<int>("bad");
        QTest::newRow("calm") << ""
                              << "Secure: WPA2-Personal with CCMP encryption." << 14 << 0;
        QTest::newRow("open-wifi") << "open-wifi"
                                   << "This network is open: anyone nearby can see what you send. Avoid "
                                      "banking and passwords here, or use a VPN."
                                   << 14 << 0;
        QTest::newRow("no-wifi") << "no-wifi"
                                 << "Not connected to Wi-Fi (wired or offline)." << 14 << 0;
        QTest::newRow("botnet") << "botnet"
                                << "Secure: WPA2-Personal with CCMP encryption." << 15 << 1;
    }
    void bothCardsFollowTheEngine() {
        QFETCH(QString, scenario);
        QFETCH(int, apps);
        QFETCH(int, bad);
        QVERIFY(start(scenario));
        // The monitor's line is compared below with the wording for a loaded list, which only
        // holds if the engine reports known bad addresses.
        QVERIFY(m_status->status()->web.badIps > 0);
        auto* page = new InternetSecurityPage(*m_status);
        // The spy is attached before the page is shown, so that no signal sent after that point is
        // missed.
        QSignalSpy loaded(page, &InternetSecurityPage::loaded);
        m_rig.show(page);
        QVERIFY(loaded.wait(5000));

        QTEST(page->wifiPanel()->line()->text(), "wifiLine");
        QCOMPARE(page->wifiPanel()->name()->isVisibleTo(page->wifiPanel()), scenario != "no-wifi");
        ConnectionsPanel* monitor = page->connectionsPanel();
        QVERIFY(page->appsOnline());
        QCOMPARE(page->appsOnline()->size(), apps);
        // Checks every app the engine sent, including those beyond the ten rows.
        for (const NetworkApp& a : *page->appsOnline())
            QVERIFY(a.remotes.size() >= 1 && a.remotes.size() <= 6);
        QCOMPARE(monitor->count()->text(), QStringLiteral("%1 apps online").arg(apps));
        QCOMPARE(monitor->rows().size(), kShownApps);
        QCOMPARE(badApps(page->appsOnline()), bad);
        // Compared with the function's own result, as its literal sentences are already fixed by
        // monitorLines.
        QCOMPARE(monitor->line()->text(), monitorLine(bad, true));
        if (bad) {
            QCOMPARE(monitor->header()->color(), &ShieldColors::danger);
            // The bad app's place in the list is not assumed, only that it is among the ten shown
            // out of 15.
            QStringList subtitles;
            for (QWidget* row : monitor->rows())
                subtitles << subtitle(row);
            QVERIFY(subtitles.contains("Botnet server 185.220.101.47:8080, 45.155.205.233:443"));
        }
    }

    // The reads are on the way when the page goes: nothing is shown, nothing crashes.
    void leavingThePageMidReadIsQuiet() {
        QVERIFY(start());
        // Each read is held back once for 600 ms. The page is deleted after about 100 ms, and the
        // 1000 ms wait that follows outlasts the delay, so both answers come due when the page no
        // longer exists.
        for (const char* path : {"/network/wifi", "/network/connections"})
            QVERIFY(m_rig.engine->fault({{"path", path}, {"mode", "slow"}, {"delay_ms", 600}, {"count", 1}}));
        // Watches the window's toast host, not the page's, because it has to go on counting after
        // the page is deleted.
        QSignalSpy toasts(ToastHost::of(m_rig.window.get()), &ToastHost::shown);
        auto* page = new InternetSecurityPage(*m_status);
        m_rig.show(page);
        QTest::qWait(100);
        QVERIFY(page->connectionsPanel()->progress()->isVisibleTo(page->connectionsPanel()));
        QPointer<InternetSecurityPage> gone(page);
        delete page;
        QTest::qWait(1000);
        QVERIFY(!gone);
        QCOMPARE(toasts.count(), 0);
    }

    // The whole page with both cards in their other states, at every size in both themes (the calm
    // state is checked with the other pages).
    void theCardsLayOutCleanlyInEachState_data() {
        QTest::addColumn<QString>("scenario");
        for (const char* scenario : {"open-wifi", "no-wifi", "botnet"})
            QTest::newRow(scenario) << QString(scenario);
    }
    void theCardsLayOutCleanlyInEachState() {
        QFETCH(QString, scenario);
        QVERIFY(start(scenario));
        auto* page = new InternetSecurityPage(*m_status);
        QSignalSpy loaded(page, &InternetSecurityPage::loaded);
        m_rig.show(page);
        QVERIFY(loaded.wait(5000));
        const QStringList found = layoutFindingsEverywhere(m_rig.window.get(), [&] { return page; });
        // The findings are printed one by one first, since the failure message itself is a fixed
        // text.
        for (const QString& line : found)
            qWarning().noquote() << line;
        QVERIFY2(found.isEmpty(), "the layout check found faults (listed above)");
    }

    // A failed first read: the bar goes, no rows, no count; the Wi-Fi card keeps checking.
    void aFailedFirstReadLeavesTheCardsWaiting() {
        QVERIFY(start());
        // Both failures are set up before the page is shown, so that they hit its first reads.
        QVERIFY(m_rig.failNext("/network/connections"));
        QVERIFY(m_rig.failNext("/network/wifi"));
        auto* page = new InternetSecurityPage(*m_status);
        QSignalSpy loaded(page, &InternetSecurityPage::loaded);
        m_rig.show(page);
        // The signal is expected even though both reads fail: loaded means the attempt is over,
        // not that data came.
        QVERIFY(loaded.wait(5000));
        ConnectionsPanel* monitor = page->connectionsPanel();
        QVERIFY(!monitor->progress()->isVisibleTo(monitor));
        QVERIFY(monitor->rows().isEmpty());
        QVERIFY(!monitor->count()->isVisibleTo(monitor));
        QCOMPARE(page->wifiPanel()->line()->text(), QStringLiteral("Checking..."));
    }
};

TALVIX_TEST_MAIN(NetworkCardsTest)
#include "network_cards_test.moc"
