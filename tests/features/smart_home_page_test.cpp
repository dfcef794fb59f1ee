// The Smart Home page against the demo engine, its clock stepped by hand: the first load and its
// retries, the re-poll while the engine scans, choosing, approving and forgetting networks, the
// monitor switch, answers that come late, and every card as a user sees it.

#include "card_test_support.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/status_controller.h"
#include "features/smarthome/device_list.h"
#include "features/smarthome/home_monitor_card.h"
#include "features/smarthome/network_picker.h"
#include "features/smarthome/smart_home_page.h"
#include "features/smarthome/wifi_analyzer.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/engine_poll.h"
#include "kit/feature_card.h"
#include "kit/modal_overlay.h"
#include "kit/permissions_panel.h"
#include "kit/talvix_switch.h"
#include "kit/toast.h"
#include "support/demo_engine_process.h"
#include "support/fake_engine_server.h"
#include "support/layout_check.h"
#include "support/test_main.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace talvix;
using namespace talvix::smarthome;
using namespace talvix::test;

namespace {

// Drives a real page object against a separate engine process over HTTP. A SmartHomePageRig ties
// the two together: start() launches the engine and builds the client, status controller and
// window, and open() then puts the page into that window. Tests act through clicks or the page's
// coroutines, and check both what the page shows and what the engine reports. For scans the order
// matters: wait until the engine has the scan, advance its clock, then wait for the page to take
// the answer. Faults must likewise be set before the request they are meant for.
constexpr int kRetryMs = 150;
// Also the unit of the quiet periods: after the last expected load the tests wait three of these,
// 600 ms, so that a stray re-poll would show in the load counter.
constexpr int kRepollMs = 200;
// What an engine answer may take on a loaded machine under the sanitizers: waits end with the
// answer, this only bounds a hang.
constexpr int kEngineMs = 30000;

// Members are destroyed in reverse order, so the window and the page in it go before the status
// controller and client they work with, and the engine goes last. The page pointer owns nothing:
// the window does, and the QPointer turns null when a test deletes the page.
struct SmartHomePageRig {
    std::unique_ptr<DemoEngineProcess> engine;
    std::unique_ptr<EngineClient> client;
    std::unique_ptr<StatusController> status;
    std::unique_ptr<QWidget> window;
    QPointer<SmartHomePage> page;
    std::unique_ptr<QSignalSpy> toasts;

    // Stops at the first step that fails and returns false, so callers wrap it in QVERIFY. A
    // scenario is posted before the client exists, which means the page's first answers already
    // come from it. An empty one leaves the engine as it started.
    bool start(const QByteArray& scenario = {}, quint64 seed = 5) {
        engine = std::make_unique<DemoEngineProcess>(0, seed);
        if (!engine->started())
            return false;
        if (!scenario.isEmpty() && engine->post("/demo/scenario/" + scenario).status != 200)
            return false;
        EngineClient::TestOptions options;
        options.port = engine->port();
        // Answers true for whichever port it is asked about, so the result does not depend on the
        // port this run's engine was given.
        options.listenerTrusted = [](quint16) { return true; };
        client = EngineClient::forTests(options);
        status = std::make_unique<StatusController>(*client);
        window = std::make_unique<QWidget>();
        window->resize(1240, 800);
        // Constructing the layout with the window as its parent installs it and hands over
        // ownership, so window->layout() is valid on the next line and the bare new needs no
        // delete.
        new QVBoxLayout(window.get());
        window->layout()->setContentsMargins(0, 0, 0, 0);
        // The spy listens to the window's host and exists before any page does. It therefore
        // catches toasts from the very first load, and still catches those that arrive after a
        // test has deleted the page.
        toasts = std::make_unique<QSignalSpy>(ToastHost::of(window.get()), &ToastHost::shown);
        return true;
    }
    // Call after start(), and after setting any fault meant for the first load. The page is
    // created without a parent and becomes the window's child through addWidget. The window has to
    // be shown because several tests check visibility and real sizes.
    SmartHomePage* open() {
        page = new SmartHomePage(*status);
        window->layout()->addWidget(page);
        window->show();
        return page;
    }
    bool ready() const {
        // The page pointer is tested on each pass because the wait runs the event loop, during
        // which the page could be deleted.
        return QTest::qWaitFor([&] { return page && page->ready(); }, kEngineMs);
    }
    // Whether the engine has the scan: its clock must not move before, or the scan waits on.
    bool engineScanning() const {
        // Asks the engine over and over rather than the page, whose scanning() can already be true
        // while the request is still on its way.
        return QTest::qWaitFor([&] { return engine->get("/home/devices").object()["scanning"].toBool(); },
                               30000);
    }
    // Makes the next count requests to the path answer 503. Without a method the fault carries no
    // "method" key at all; name one when the page also reads the same path, or the read could use
    // the fault up.
    bool failNext(const QString& path, int count = 1, const QString& method = {}) const {
        QJsonObject fault{{"path", path}, {"mode", "error"}, {"count", count}, {"status", 503}};
        if (!method.isEmpty())
            fault.insert("method", method);
        return engine->fault(fault);
    }
    // Every fault set has met its request.
    bool faultsTaken() const {
        // A fault leaves the engine's list once its count is used up, so an empty list proves the
        // request has arrived, though its answer may still be held. With a very large count this
        // would just run into the time limit.
        return QTest::qWaitFor(
            [&] { return engine->get("/demo/fault").object()["faults"].toArray().isEmpty(); }, kEngineMs);
    }
    bool slowNext(const QString& path, int ms) const {
        // The count of 1 delays a single request, so a second one sent to the same path meanwhile
        // can overtake it. That is how the tests get answers out of order.
        return engine->fault({{"path", path}, {"mode", "slow"}, {"count", 1}, {"delay_ms", ms}});
    }
    // A spy keeps each signal as a list of its arguments: the message is read from position 0
    // here, and lastTitle reads the title from position 2.
    QStringList toastMessages() const {
        QStringList out;
        for (const QList<QVariant>& args : *toasts)
            out << args.at(0).toString();
        return out;
    }
    QString lastTitle() const { return toasts->isEmpty() ? QString() : toasts->last().at(2).toString(); }
    ModalOverlay* dialog() const {
        // A closed overlay can still be among the window's children, so closed ones are passed
        // over. Null means no dialog is open, which lets callers wait with QTRY_VERIFY.
        for (ModalOverlay* overlay : window->findChildren<ModalOverlay*>())
            if (!overlay->closed())
                return overlay;
        return nullptr;
    }
    // Returns the first network of that kind the PC is not connected to, as the engine lists it. A
    // network without "connected" counts as not connected. With no match the object is empty and
    // its id reads as an empty string.
    QJsonObject networkOf(const QString& kind) const {
        for (const QJsonValue& v : engine->get("/home/networks").object()["networks"].toArray())
            if (v.toObject()["kind"] == kind && !v.toObject()["connected"].toBool())
                return v.toObject();
        return {};
    }
    // Waits for one action of the page to end.
    bool settle(int ms = kEngineMs) const {
        // The spy starts listening only here, so a signal sent earlier is missed and the wait runs
        // to its limit. Call it straight after starting or answering the action, before anything
        // else runs the event loop.
        QSignalSpy ended(page, &SmartHomePage::actionEnded);
        return ended.wait(ms);
    }
};

// Also false when nothing is selected or the selected id is no longer in the list: an empty
// optional equals no id.
bool selectedIsHome(const SmartHomePage* page) {
    for (const KnownNetwork& n : page->networks())
        if (n.id == page->selectedId())
            return n.home;
    return false;
}

// The cards' shadows reach beyond the widgets that hold them: the fault filed for every page.
QStringList withoutShadowFindings(const QStringList& found) {
    // The pattern is kept narrow: it matches only a BackLayer directly inside one of the four
    // named widgets that reaches out of its parent. An overflow of another widget, or another kind
    // of finding, still fails the test.
    static const QList<KnownFinding> known{
        {"a card's shadow is cut by the widget that wraps its panel",
         QRegularExpression(
             "overflow: .*/(HomeMonitorCard|WifiAnalyzer|FeatureCard|GlassPanel)/BackLayer at .* "
             "reaches outside its parent ")},
    };
    return withoutKnown(found, known);
}

QStringList labelTexts(const QWidget* root) {
    // Pending events are handled first so that texts set just before are in place.
    // isVisibleTo(root) then leaves out labels hidden inside root, without needing root itself to
    // be on screen.
    QCoreApplication::processEvents();
    QStringList out;
    for (const QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisibleTo(root))
            out << l->text();
    return out;
}

} // namespace

// Qt Test runs each slot in order, once per row where a _data slot exists. Tests that need the
// engine build their own rig, so a network approved in one is not approved in the next. Only the
// shortened delays and the theme are shared across tests.
class SmartHomePageTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test and sets the delays for the whole class of pages, so it has
    // to come before any page is opened.
    void initTestCase() { SmartHomePage::setDelaysForTests(kRetryMs, kRepollMs); }
    // Runs after each test and each data row, even a failed one, so a theme changed during one
    // test does not reach the next.
    void cleanup() { AppTheme::instance().setDark(true, false); }

    // The page's constants share their names with the short ones at the top of this file, hence
    // the qualified names. It checks that the delays a user gets are untouched by what
    // initTestCase set.
    void usualDelays() {
        QCOMPARE(SmartHomePage::kRetryMs, 3000);
        QCOMPARE(SmartHomePage::kRepollMs, 4000);
    }

    void firstLoadRetriesLaterFailuresAreSilent() {
        SmartHomePageRig rig;
        QVERIFY(rig.start());
        // Two faults for three loads: the first load and its first retry fail, the second retry
        // succeeds, which gives the count of 3 checked below.
        QVERIFY(rig.failNext("/home/wifi", 2));
        SmartHomePage* page = rig.open();
        // Nothing runs the event loop between this wait and rig.ready(), so the page cannot start
        // a retry while the text is being checked.
        QTRY_VERIFY_WITH_TIMEOUT(page->error().has_value(), kEngineMs);
        QVERIFY(page->loadingText().endsWith(" Trying again…"));
        QVERIFY(!page->ready());
        QVERIFY(rig.ready());
        QCOMPARE(page->loadsStarted(), 3);
        QVERIFY(!page->error());
        QVERIFY(!page->retryTimer()->isActive());
        QCOMPARE(page->monitor()->kind(), MonitorCardKind::consent);
        QCOMPARE(page->monitor()->consentHeading(), "Is Miller Home your network?");
        QCOMPARE(page->monitor()->card()->status(), std::optional<QString>("Waiting for your answer"));

        // A later failure keeps what is shown, says nothing and is not retried.
        QVERIFY(rig.failNext("/home/networks"));
        const int before = page->loadsStarted();
        awaitTask(page->load());
        QVERIFY(page->ready());
        QCOMPARE(page->networks().size(), 3);
        QVERIFY(!page->retryTimer()->isActive());
        // Three retry periods, 450 ms, are enough for a wrongly armed retry to fire. The counter
        // may have grown only by the load the test itself started.
        QTest::qWait(kRetryMs * 3);
        QCOMPARE(page->loadsStarted(), before + 1);
        QVERIFY(rig.toasts->isEmpty());
    }

    // While the first load keeps failing, its sentence and "Trying again…" show whole, on as many
    // lines as the width takes.
    void theFailureSentenceShowsWhole_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 480;
        QTest::newRow("wide") << 1240;
    }
    void theFailureSentenceShowsWhole() {
        QFETCH(int, width);
        SmartHomePageRig rig;
        QVERIFY(rig.start());
        // So many faults that no load succeeds during the test: the error stays up and the label
        // cannot vanish while it is measured.
        QVERIFY(rig.failNext("/home/wifi", 1000000));
        SmartHomePage* page = rig.open();
        rig.window->resize(width, 700);
        QTRY_VERIFY_WITH_TIMEOUT(page->error().has_value(), kEngineMs);
        auto* sentence = page->findChild<QLabel*>("loadingText");
        QVERIFY(sentence);
        QTRY_VERIFY(sentence->isVisible() && sentence->width() > 0);
        // heightForWidth gives the height the wrapped text needs at the label's present width, so
        // anything less means cut lines. It is a lambda so that the retrying check measures again
        // while the layout settles.
        const auto whole = [&] { return sentence->height() >= sentence->heightForWidth(sentence->width()); };
        QTRY_VERIFY2(whole(), qPrintable(QStringLiteral("%1 px high, needs %2 at %3")
                                             .arg(sentence->height())
                                             .arg(sentence->heightForWidth(sentence->width()))
                                             .arg(sentence->width())));
        // In the 480 px window the text must really wrap. Without this the row could pass with a
        // sentence that fits on one line and prove nothing about wrapping.
        if (width < 600)
            QVERIFY(sentence->height() >= 2 * sentence->fontMetrics().lineSpacing());
        // Holds in the 1240 px row too: the sentence stays in a column of at most 520 px instead
        // of stretching with the window.
        QVERIFY(sentence->width() <= 520);
    }

    void repollsWhileTheEngineScansAndStopsWithThePage() {
        SmartHomePageRig rig;
        QVERIFY(rig.start("engine-scanning"));
        SmartHomePage* page = rig.open();
        QVERIFY(rig.ready());
        QCOMPARE(page->monitor()->kind(), MonitorCardKind::live);
        QCOMPARE(page->monitor()->card()->status(), std::optional<QString>("Scanning your home network…"));
        QVERIFY(page->monitor()->scanButton()->busy());
        // One timer, re-armed by each answer while "scanning" lasts (between its firing and the
        // answer it is not running).
        QTRY_VERIFY_WITH_TIMEOUT(page->repollTimer()->isActive(), kEngineMs);
        const int first = page->loadsStarted();
        // Two further loads are needed as proof: a timer that fired once and was not armed again
        // would give only one.
        QTRY_VERIFY_WITH_TIMEOUT(page->loadsStarted() >= first + 2, kEngineMs);
        // An armed timer means the last answer still said "scanning", so the clock is moved while
        // the page is waiting between two polls.
        QTRY_VERIFY_WITH_TIMEOUT(page->repollTimer()->isActive(), kEngineMs);
        QVERIFY(rig.engine->advance(21));
        QTRY_VERIFY_WITH_TIMEOUT(page->devices() && page->devices()->result, kEngineMs);
        QTRY_VERIFY_WITH_TIMEOUT(!page->repollTimer()->isActive(), kEngineMs);
        QCOMPARE(page->monitor()->card()->status(),
                 std::optional<QString>("3 devices have a risky service open"));
        const int settled = page->loadsStarted();
        QTest::qWait(kRepollMs * 3);
        QCOMPARE(page->loadsStarted(), settled);

        // Scanning again: the page goes while a re-poll is due, and nothing runs after it.
        QCOMPARE(rig.engine->post("/demo/scenario/engine-scanning").status, 200);
        awaitTask(page->load());
        QVERIFY(page->repollTimer()->isActive());
        // Deleted with the timer armed and the event loop then kept running for 600 ms, so a
        // callback into the destroyed page would have time to fire.
        delete page;
        QTest::qWait(kRepollMs * 3);
        QVERIFY(rig.toasts->isEmpty());
    }

    void approvingTheNetworkInUseScans() {
        SmartHomePageRig rig;
        QVERIFY(rig.start());
        SmartHomePage* page = rig.open();
        QVERIFY(rig.ready());
        CardButton* yes = page->monitor()->approveButton();
        QVERIFY(yes);
        QCOMPARE(yes->text(), "Yes, it's my network");
        // A real click, so the button's connection is tested along with approve(). Approving the
        // network in use goes on to a scan without another press.
        yes->click();
        QTRY_VERIFY_WITH_TIMEOUT(page->scanning(), kEngineMs);
        QTRY_VERIFY_WITH_TIMEOUT(page->monitor()->approveButton() || page->monitor()->scanButton(),
                                 kEngineMs);
        QVERIFY(rig.engineScanning());
        QVERIFY(rig.engine->advance(6));
        QTRY_VERIFY_WITH_TIMEOUT(!page->scanning(), kEngineMs);
        QCOMPARE(rig.toastMessages().last(), "Found 8 devices on your home network.");
        QCOMPARE(page->monitor()->kind(), MonitorCardKind::live);
        QCOMPARE(page->monitor()->newChip(), "1 new");
        QCOMPARE(page->monitor()->lastScan(), "Last scan just now");
        DeviceListView* list = page->monitor()->deviceList();
        QCOMPARE(list->deviceModel()->rowCount(), 8);
        QVERIFY(list->isVisibleTo(page));
        // The list must be as tall as its rows, because the page does the scrolling and rows
        // beyond the list's own height would be hidden.
        QVERIFY(list->height() >= list->contentHeight());
        // The router's settings open; the printer's public link gets no button.
        const HomeDevice& router = list->deviceModel()->device(0);
        QCOMPARE(DeviceRowDelegate::settingsText(router, router.issues[0]), "Open router settings");
        const HomeDevice& printer = list->deviceModel()->device(4);
        QCOMPARE(DeviceRowDelegate::settingsText(printer, printer.issues[0]), QString());
        QVERIFY(list->controlRect(4, 0, IssueControl::settings).isEmpty());
        QVERIFY(!list->controlRect(0, 0, IssueControl::settings).isEmpty());

        // "How to fix" unfolds the steps; two issues on one port fold together.
        const int folded = list->height();
        const QRect fold = list->controlRect(2, 0, IssueControl::fold);
        QVERIFY(!fold.isEmpty());
        // controlRect works in the list's coordinates but the click goes to the viewport, so the
        // point is mapped. Unmapped, it would land beside the control if the viewport is offset
        // within the list.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->viewport()->mapFrom(list, fold.center()));
        QTRY_VERIFY(page->openIssues().contains("192.168.1.40:554"));
        // Issues are keyed by address and port, so the two on port 554 share one key. One click
        // therefore leaves one open entry yet unfolds both, with 2 and 3 steps.
        QCOMPARE(page->openIssues().size(), 1);
        QTRY_VERIFY(list->height() > folded);
        const DeviceRowGeometry g =
            list->rowDelegate()->geometry(list->deviceModel()->device(2), list->rowDelegate()->rowWidth());
        QCOMPARE(g.issues[0].steps.size(), 2);
        QCOMPARE(g.issues[1].steps.size(), 3);
        page->toggleIssue("192.168.1.40:554");
        QTRY_COMPARE(list->height(), folded);
    }

    // "Yes, it's my network" pressed twice while the approval is on its way approves once.
    void aDoubleApprovalSendsOne() {
        SmartHomePageRig rig;
        QVERIFY(rig.start());
        SmartHomePage* page = rig.open();
        QVERIFY(rig.ready());
        const QJsonObject cafe = rig.networkOf("wifi");
        // The café network is not the one in use, so its approval ends with a toast and starts no
        // scan that would need the clock.
        awaitTask(page->select(cafe["id"].toString()));
        const RequestCount approvals{*rig.engine, "/home/networks/approve", "POST"};
        QVERIFY(approvals.start());
        // Started back to back with no event loop in between, so the second call begins before an
        // answer to the first can be handled.
        spawn(page->approve());
        spawn(page->approve());
        QVERIFY(rig.settle());
        QCOMPARE(approvals.counted(), 1);
        QCOMPARE(rig.lastTitle(), cafe["name"].toString() + " is marked as your network");
    }

    // Two scans on their way (an approval's and a press of "Scan now"): the busy look lasts until
    // the last of them has ended, not the first.
    void overlappingScansStayBusyUntilTheLast() {
        SmartHomePageRig rig;
        QVERIFY(rig.start());
        // Approved at the engine before the page opens, so the page starts with a home network and
        // no scan of its own under way.
        QVERIFY(rig.engine
                    ->post("/home/networks/approve",
                           {{"id", rig.engine->get("/home/networks").object()["current"].toString()}})
                    .status == 200);
        SmartHomePage* page = rig.open();
        QVERIFY(rig.ready());
        // The first scan is held by the engine until the fault is cleared.
        QVERIFY(
            rig.engine->fault({{"path", "/home/scan"}, {"method", "POST"}, {"mode", "hang"}, {"count", 1}}));
        bool firstEnded = false;
        // Page and flag are parameters rather than captures: parameters are copied into the
        // coroutine frame, captures stay in the lambda object. The flags are locals of the test
        // and have to outlive the tasks that write to them.
        const auto run = [](SmartHomePage* page, bool* ended) -> QCoro::Task<> {
            co_await page->scan();
            *ended = true;
        };
        spawn(run(page, &firstEnded));
        // The second scan may start only once the first has used up the single "hang" fault;
        // otherwise the wrong one could be held.
        QVERIFY(rig.faultsTaken());
        bool secondEnded = false;
        spawn(run(page, &secondEnded));
        QVERIFY(rig.engineScanning());
        QVERIFY(rig.engine->advance(6));
        QTRY_VERIFY_WITH_TIMEOUT(secondEnded, kEngineMs);
        QVERIFY(!firstEnded);
        QVERIFY(page->scanning());
        QVERIFY(page->monitor()->scanButton()->busy());

        QCOMPARE(rig.engine->post("/demo/fault/clear").status, 200);
        // Clearing the fault lets the held request go on, so the engine begins another scan and
        // needs its clock moved a second time.
        QVERIFY(rig.engineScanning());
        QVERIFY(rig.engine->advance(6));
        QTRY_VERIFY_WITH_TIMEOUT(firstEnded, kEngineMs);
        QVERIFY(!page->scanning());
        QVERIFY(!page->monitor()->scanButton()->busy());
    }

    // A load's failure that comes after a newer load's answer changes nothing.
    void aLateLoadFailureIsDropped() {
        SmartHomePageRig rig;
        QVERIFY(rig.start());
        SmartHomePage* page = rig.open();
        QVERIFY(rig.ready());
        QVERIFY(rig.engine->fault({{"path", "/home/wifi"},
                                   {"method", "GET"},
                                   {"mode", "error"},
                                   {"status", 503},
                                   {"delay_ms", 1500},
                                   {"count", 1}}));
        bool oldEnded = false;
        bool newEnded = false;
        const auto run = [](SmartHomePage* page, bool* ended) -> QCoro::Task<> {
            co_await page->load();
            *ended = true;
        };
        spawn(run(page, &oldEnded));
        // Makes sure the older load has met the fault. Its 503 is held for 1500 ms, which leaves
        // the newer load time to finish first.
        QVERIFY(rig.faultsTaken());
        spawn(run(page, &newEnded));
        QTRY_VERIFY_WITH_TIMEOUT(newEnded && oldEnded, kEngineMs);
        QVERIFY(page->ready());
        QCOMPARE(page->error(), std::optional<QString>());
    }

    void approvingAnotherNetworkAndForgetting() {
        SmartHomePageRig rig;
        QVERIFY(rig.start());
        SmartHomePage* page = rig.open();
        QVERIFY(rig.ready());
        const QJsonObject cafe = rig.networkOf("wifi");
        awaitTask(page->select(cafe["id"].toString()));
        QCOMPARE(page->monitor()->kind(), MonitorCardKind::consent);
        QCOMPARE(page->monitor()->card()->status(), std::optional<QString>("Not connected"));
        // The menu belongs to approved networks: disabled here, enabled after the approval below.
        QVERIFY(!page->picker()->moreButton()->isEnabled());
        awaitTask(page->approve());
        QCOMPARE(rig.lastTitle(), cafe["name"].toString() + " is marked as your network");
        QCOMPARE(rig.toastMessages().last(), "Talvix will check its devices next time you connect to it.");
        QVERIFY(!page->scanning());
        QCOMPARE(page->selectedId(), std::optional<QString>(cafe["id"].toString()));
        QCOMPARE(page->monitor()->kind(), MonitorCardKind::live);
        QVERIFY(!page->monitor()->scanButton()->isVisibleTo(page)); // a scan covers the network in use only
        QVERIFY(page->picker()->moreButton()->isEnabled());

        // Forget asks first; cancelling sends nothing.
        spawn(page->forget());
        QTRY_VERIFY(rig.dialog());
        QVERIFY(
            labelTexts(rig.dialog()->content()).contains("Stop watching " + cafe["name"].toString() + "?"));
        rig.dialog()->close(0);
        QVERIFY(rig.settle());
        // Still marked as home after the cancel, which is what the next forget() needs to ask
        // about again.
        QVERIFY(selectedIsHome(page));
        spawn(page->forget());
        QTRY_VERIFY(rig.dialog());
        QPushButton* stop = nullptr;
        for (QPushButton* b : rig.dialog()->content()->findChildren<QPushButton*>())
            if (b->text() == "Stop watching")
                stop = b;
        QVERIFY(stop);
        stop->click();
        QVERIFY(rig.settle());
        QCOMPARE(rig.toastMessages().last(), "Talvix no longer watches " + cafe["name"].toString() + ".");
        QVERIFY(!selectedIsHome(page));
        QCOMPARE(page->monitor()->kind(), MonitorCardKind::consent);

        // The wired network: seen last time, off the PC.
        const QJsonObject wired = rig.networkOf("wired");
        awaitTask(page->select(wired["id"].toString()));
        QCOMPARE(page->monitor()->kind(), MonitorCardKind::stored);
        QCOMPARE(page->monitor()->card()->description(),
                 "Devices seen on Home office last time. Connect to it to scan it again.");
        QVERIFY(page->monitor()->card()->status()->startsWith("3 devices · last seen 3 days ago"));
    }

    void aRefusedMonitorChangeKeepsTheSwitch() {
        SmartHomePageRig rig;
        QVERIFY(rig.start());
        SmartHomePage* page = rig.open();
        QVERIFY(rig.ready());
        TalvixSwitch* sw = page->monitor()->monitorSwitch();
        QTRY_VERIFY(sw->isVisibleTo(page));
        QCOMPARE(sw->value(), false);
        // Limited to PUT so that a read of the settings cannot use up the fault meant for the
        // change.
        QVERIFY(rig.failNext("/settings", 1, "PUT"));
        awaitTask(page->setMonitor(true));
        QCOMPARE(ToastHost::of(rig.window.get())->current()->kind(), ToastKind::error);
        QCOMPARE(page->homeMonitor(), std::optional<bool>(false));
        // Takes the switch from the card again instead of using the earlier pointer, which would
        // dangle if an update had rebuilt it.
        QCOMPARE(page->monitor()->monitorSwitch()->value(), false);
        awaitTask(page->setMonitor(true));
        QCOMPARE(rig.toastMessages().last(), "Home network monitor on. You will hear about new devices.");
        QCOMPARE(page->monitor()->monitorSwitch()->value(), true);
        // Read from the engine, to show the change was stored and not just drawn.
        QCOMPARE(rig.engine->get("/settings").object()["home_monitor"], true);
    }

    void lateAnswersAreDropped() {
        SmartHomePageRig rig;
        QVERIFY(rig.start());
        SmartHomePage* page = rig.open();
        QVERIFY(rig.ready());
        const QString wired = rig.networkOf("wired")["id"].toString();
        const QString cafe = rig.networkOf("wifi")["id"].toString();
        // The first pick's answer comes after the second's: the second stays.
        QVERIFY(rig.slowNext("/home/devices", 600));
        bool firstEnded = false;
        const auto pick = [](SmartHomePage* page, QString id, bool* ended) -> QCoro::Task<> {
            co_await page->select(id);
            *ended = true;
        };
        spawn(pick(page, wired, &firstEnded));
        QVERIFY(rig.faultsTaken()); // the engine holds the first pick's answer
        awaitTask(page->select(cafe));
        // The checks below mean something only after the late answer has come in; made earlier,
        // they would pass before it had a chance to overwrite the selection.
        QTRY_VERIFY_WITH_TIMEOUT(firstEnded, kEngineMs);
        QCOMPARE(page->selectedId(), std::optional<QString>(cafe));
        QVERIFY(page->devices() && !page->devices()->result);
        QCOMPARE(page->monitor()->kind(), MonitorCardKind::consent);

        // A scan's answer after the user picked another network: only its toast.
        awaitTask(page->select(*page->currentId()));
        QVERIFY(rig.engine->post("/home/networks/approve", {{"id", *page->currentId()}}).status == 200);
        // The approval went straight to the engine, so the page has to load again to learn of it
        // before scanning.
        awaitTask(page->load());
        spawn(page->scan());
        QVERIFY(rig.engineScanning());
        awaitTask(page->select(wired));
        QVERIFY(rig.engine->advance(6));
        QTRY_VERIFY_WITH_TIMEOUT(!page->scanning(), kEngineMs);
        QCOMPARE(rig.toastMessages().last(), "Found 8 devices on your home network.");
        QCOMPARE(page->selectedId(), std::optional<QString>(wired));
        QVERIFY(page->devices()->stored);
        // Three devices are the stored ones of the wired network. Had the scan's answer been taken
        // over, there would be 8.
        QCOMPARE(page->devices()->result->devices.size(), 3);
    }

    void leavingMidScanOnlyToasts() {
        SmartHomePageRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.engine
                    ->post("/home/networks/approve",
                           {{"id", rig.engine->get("/home/networks").object()["current"].toString()}})
                    .status == 200);
        SmartHomePage* page = rig.open();
        QVERIFY(rig.ready());
        spawn(page->scan());
        QVERIFY(rig.engineScanning());
        // Deletes the page while its scan is waiting. The coroutine must then do without the page,
        // yet still report through the window's toast host.
        delete page;
        QVERIFY(rig.engine->advance(6));
        QTRY_VERIFY_WITH_TIMEOUT(rig.toastMessages().contains("Found 8 devices on your home network."),
                                 30000);
        QCOMPARE(rig.toasts->size(), 1);
    }

    void everyCardAsAUserSeesIt_data() {
        QTest::addColumn<QByteArray>("scenario");
        QTest::addColumn<int>("state"); // 0 as loaded, 1 scanned, 2 stored network, 3 forget dialog
        QTest::newRow("question") << QByteArray() << 0;
        QTest::newRow("devices") << QByteArray() << 1;
        QTest::newRow("stored") << QByteArray() << 2;
        QTest::newRow("forget dialog") << QByteArray() << 3;
        QTest::newRow("engine scanning") << QByteArray("engine-scanning") << 0;
        QTest::newRow("macOS location") << QByteArray("mac-location") << 0;
        QTest::newRow("on the cable") << QByteArray("wifi-cable") << 0;
    }
    void everyCardAsAUserSeesIt() {
        QFETCH(QByteArray, scenario);
        QFETCH(int, state);
        SmartHomePageRig rig;
        QVERIFY(rig.start(scenario));
        SmartHomePage* page = rig.open();
        QVERIFY(rig.ready());
        if (state == 1) {
            QVERIFY(rig.engine->post("/home/networks/approve", {{"id", *page->currentId()}}).status == 200);
            spawn(page->scan());
            QVERIFY(rig.engineScanning());
            QVERIFY(rig.engine->advance(6));
            QTRY_VERIFY_WITH_TIMEOUT(!page->scanning(), kEngineMs);
            // Unfolds two issues so that the layout check also covers the rows with their steps
            // shown.
            for (const char* key : {"192.168.1.1:23", "192.168.1.40:554"})
                page->toggleIssue(key);
        } else if (state >= 2) {
            awaitTask(page->select(rig.networkOf("wired")["id"].toString()));
        }
        QWidget* root = page;
        if (state == 3) {
            spawn(page->forget());
            QTRY_VERIFY(rig.dialog());
            root = rig.dialog()->content();
        }
        // The dialog gets 350 ms to settle, the page 250 ms. The root is handed over as a
        // callback, which the check can call whenever it needs the widget.
        const QStringList found = withoutShadowFindings(layoutFindingsEverywhere(
            rig.window.get(), [&] { return root; }, [state] { settleLayout(state == 3 ? 350 : 250); }));
        // Printed one by one before the verdict, since the QVERIFY2 message only points to this
        // list.
        for (const QString& line : found)
            qWarning().noquote() << line;
        QVERIFY2(found.isEmpty(), "the layout check found faults (listed above)");
        if (state == 3)
            return;
        // Each action keeps the scroll position and the focus.
        page->scrollArea()->verticalScrollBar()->setValue(page->scrollArea()->verticalScrollBar()->maximum() /
                                                          2);
        // The callback lets an action finish: a first wait for its request to reach the engine, a
        // clock step for a scan it may have started, and a second wait for the page to show the
        // answer.
        const QStringList moved = actionFindings(page, [&] {
            QTest::qWait(300);
            rig.engine->advance(6);
            QTest::qWait(400);
        });
        for (const QString& line : moved)
            qWarning().noquote() << line;
        QVERIFY2(moved.isEmpty(), "an action moved the user's place (listed above)");
    }
};

TALVIX_TEST_MAIN(SmartHomePageTest)
#include "smart_home_page_test.moc"
