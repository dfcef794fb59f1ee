// The dashboard page against the demo engine (main texts, tiles, switches, cards appearing and
// going, update in place) and against the fake engine (the action runner's order of requests and
// its failures).

#include "core/crash_log.h"
#include "core/engine/engine_client.h"
#include "core/engine/status_controller.h"
#include "features/dashboard/dashboard_page.h"
#include "features/dashboard/dashboard_tiles.h"
#include "features/dashboard/guards_card.h"
#include "features/dashboard/paragraph.h"
#include "features/dashboard/ransomware_alert_card.h"
#include "features/dashboard/status_hero.h"
#include "kit/app_theme.h"
#include "kit/entrance_fade.h"
#include "kit/gradient_button.h"
#include "kit/talvix_switch.h"
#include "kit/toast.h"
#include "support/demo_engine_process.h"
#include "support/fake_engine_server.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <stdexcept>

using namespace talvix;
using namespace talvix::test;

namespace {

// A page on a controller that has read the status once, shown in a window of its own.
struct PageRig {
    // These three are declared in the order they depend on each other: the controller holds the
    // client, and the page inside the window works on the controller.
    std::unique_ptr<EngineClient> client;
    std::unique_ptr<StatusController> status;
    std::unique_ptr<QWidget> window;
    // A child of the window. A test that deletes it early must set this to null, because the
    // destructor deletes it again otherwise.
    DashboardPage* page = nullptr;
    // What the page's three callbacks reported, in the order of the calls: scan kinds here, page
    // indexes and the internet count below.
    QStringList scans;
    QList<int> pages;
    int internet = 0;

    void open(quint16 port, int width = 1300) {
        // The order matters. The status is read before the page is built, so the page's first
        // build already has a status, or none when the engine answered with an error. The window
        // comes before the page because it is the page's parent.
        EngineClient::TestOptions options;
        options.port = port;
        options.listenerTrusted = [](quint16) { return true; };
        client = EngineClient::forTests(options);
        status = std::make_unique<StatusController>(*client);
        awaitTask(status->refresh());
        window = std::make_unique<QWidget>();
        window->resize(width, 900);
        // The callbacks capture this rig, so the rig has to stay where it is for as long as the
        // page lives.
        page = new DashboardPage(
            *status, [this](QString kind) { scans << kind; }, [this] { ++internet; },
            [this](int index) { pages << index; }, window.get());
        page->resize(width, 900);
        window->show();
        // Lets the show and layout events run, so that sizes such as the height of the facts strip
        // can be checked straight away.
        QCoreApplication::processEvents();
    }
    // A card that is already leaving counts as no toast. The text is therefore empty both before
    // the first toast and while an old one is on its way out.
    QString toast() const {
        ToastCard* card = ToastHost::of(window.get())->current();
        return card && !card->leaving() ? card->message() : QString();
    }
    // Needs a current card. Call it only after toast() has returned a text.
    ToastKind toastKind() const { return ToastHost::of(window.get())->current()->kind(); }
    // Waits for the page's action to end (its status refresh included).
    bool settle() const {
        // The spy counts from here on, so settle() must be called right after the action is
        // started. An end signalled earlier would be missed, and the wait would run its full 10
        // seconds and return false.
        QSignalSpy ended(page, &DashboardPage::actionEnded);
        return ended.wait(10000);
    }
    // Looks the tile up afresh by its exact title. Null means either that the page has no grid, as
    // when there is no status, or that no tile has that title.
    FeatureTile* tile(const QString& title) const {
        if (!page->grid())
            return nullptr;
        for (FeatureTile* t : page->grid()->tiles())
            if (t->data().title == title)
                return t;
        return nullptr;
    }
    // Takes things down in the reverse order of open(), so nothing outlives what it refers to.
    // Deleting the page first also takes it out of the window's children, so the window does not
    // delete it a second time.
    ~PageRig() {
        delete page;
        window.reset();
        status.reset();
        client.reset();
    }
};

[[maybe_unused]] QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A status document with everything on and current, for the fake engine.
[[maybe_unused]] QJsonObject goodStatus() {
    // Tests start from this and replace single keys to get the state they need. The time of the
    // last update is taken at the call, so the database counts as fresh on whatever day the test
    // runs.
    return QJsonObject{
        {"version", "4.2.1"},
        {"signatures", 8500000},
        {"yara_enabled", true},
        {"yara_rules", 4800},
        {"realtime", QJsonObject{{"running", true}, {"paths", QJsonArray{"C:\\A", "C:\\B"}}}},
        {"ransomware_shield",
         QJsonObject{{"running", true}, {"folders", QJsonArray{"C:\\D"}}, {"alerts", QJsonArray{}}}},
        {"last_update", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
        {"database_stale", false},
        {"threats_open", 0},
        {"quarantine_count", 0},
    };
}

} // namespace

// Each test builds its own engine and its own PageRig, so no protection state carries over from
// one to the next. Where the demo engine is used, the texts come from a working status. Where the
// fake one is used, the test decides each answer and can read back which requests were sent.
class DashboardPageTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and every data row.
    void init() { CrashLog::resetForTests(); }

    void showsThePageAgainstTheDemoEngine() {
        // Declared before the rig, so it is destroyed after it: page, controller and client are
        // gone before their engine stops.
        DemoEngineProcess engine(0, 5);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        PageRig rig;
        rig.open(engine.port());
        DashboardPage* page = rig.page;
        QCOMPARE(page->hero()->headlineView()->text(), QString("You are protected"));
        QCOMPARE(page->hero()->primaryButton()->label(), QString("Run Smart Scan"));
        QVERIFY(page->facts() && page->facts()->height() > 0);
        QVERIFY(page->guardsCard());
        QVERIFY(page->weeklyCard());
        QVERIFY(page->advisorCard());
        QVERIFY(!page->banner());
        QVERIFY(!page->alertCard());
        QStringList titles;
        for (FeatureTile* tile : page->grid()->tiles())
            titles << tile->data().title;
        // Comparing the whole list checks the order of the tiles as well as their presence. A new
        // tile has to be added here at its place.
        QCOMPARE(titles, (QStringList{"Real-time protection", "Ransomware shield", "Ransomware rollback",
                                      "USB auto-scan", "Virus database", "Scheduled scan", "Quarantine",
                                      "Web protection", "Wi-Fi & firewall", "Password breach check",
                                      "Privacy guard", "Smart Home"}));
        QCOMPARE(rig.tile("Real-time protection")->data().subtitle,
                 QString("Checking new files in 4 folders"));
        QCOMPARE(rig.tile("Ransomware shield")->data().subtitle, QString("Guarding 4 folders"));
        QVERIFY(rig.tile("Virus database")->data().subtitle.contains(" rules, "));
        QVERIFY(rig.tile("Scheduled scan")->data().subtitle.startsWith("Next quick scan "));
        // Holds for the rig's default width of 1300.
        QCOMPARE(rig.page->grid()->columns(), 3);

        // The buttons that move on.
        page->hero()->fullScanButton()->click();
        rig.tile("Scheduled scan")->actionButton()->click();
        rig.tile("Privacy guard")->actionButton()->click();
        rig.tile("Smart Home")->actionButton()->click();
        rig.tile("Web protection")->actionButton()->click();
        // Five clicks have to leave five records: two scans, two page indexes and one internet
        // call. A button wired to the wrong callback, or firing twice, changes one of these.
        QCOMPARE(rig.scans, (QStringList{"full", "full"}));
        QCOMPARE(rig.pages, (QList<int>{3, 4}));
        QCOMPARE(rig.internet, 1);
    }

    // A switch runs through the runner: busy while it runs, its toast, then the new status in the
    // same widgets.
    void switchesUpdateInPlace() {
        DemoEngineProcess engine(0, 5);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        PageRig rig;
        rig.open(engine.port());
        // These pointers are kept to be compared by address after the action. A page that rebuilt
        // its widgets would show the same texts but at other addresses.
        FeatureTile* realtime = rig.tile("Real-time protection");
        const QList<FeatureTile*> tiles = rig.page->grid()->tiles();
        GuardsCard* guards = rig.page->guardsCard();
        FactsStrip* facts = rig.page->facts();

        realtime->toggle()->toggle();
        // Nothing has gone back to the event loop since the switch was flipped, so the engine's
        // answer cannot have been handled yet. All the checks down to settle() see the page in its
        // busy state.
        QVERIFY(rig.page->busy());
        // A switch runs without a name. An action such as "fix" gives one, which the runner test
        // checks.
        QVERIFY(!rig.page->what());
        for (FeatureTile* tile : tiles)
            QVERIFY(!tile->toggle()->active()); // every switch waits
        // The update button would start a second engine action and is locked. The scan button only
        // calls back to the owner of the page, so it stays usable.
        QVERIFY(!rig.tile("Virus database")->actionButton()->isEnabled());
        QVERIFY(rig.tile("Scheduled scan")->actionButton()->isEnabled());
        QVERIFY(!rig.page->hero()->pauseButton()->isVisibleTo(rig.page));
        QVERIFY(rig.settle());
        QTRY_COMPARE_WITH_TIMEOUT(rig.toast(), QString("Real-time protection off."), 3000);
        QVERIFY(!rig.page->busy());
        // The controller has the new state without a refresh from the test, because the runner
        // reads the status again before the action ends.
        QCOMPARE(rig.status->state().value(), ProtectionState::attention);
        QCOMPARE(realtime->data().value, std::optional<bool>(false));
        QCOMPARE(realtime->data().subtitle, QString("New files are not checked"));
        QCOMPARE(realtime->data().color(), shield().warning);
        QCOMPARE(rig.page->hero()->detailView()->text(), QString("Real-time protection is off."));
        // The same widgets in the same order: the new status was fed into them.
        QCOMPARE(rig.page->grid()->tiles(), tiles);
        QCOMPARE(rig.page->guardsCard(), guards);
        QCOMPARE(rig.page->facts(), facts);

        rig.tile("USB auto-scan")->toggle()->toggle();
        QVERIFY(rig.settle());
        QTRY_COMPARE_WITH_TIMEOUT(rig.toast(), QString("USB auto-scan off."), 3000);
        QCOMPARE(rig.tile("USB auto-scan")->data().subtitle, QString("Off"));
        // Asks the engine itself, so the switch is known to have changed the stored setting and
        // not just the text of the tile.
        QCOMPARE(engine.get("/settings").object().value("usb_autoscan"), QJsonValue(false));

        rig.tile("Web protection")->toggle()->toggle();
        QVERIFY(rig.settle());
        QTRY_COMPARE_WITH_TIMEOUT(rig.toast(), QString("Web protection off."), 3000);
        QCOMPARE(rig.tile("Web protection")->data().subtitle,
                 QString("Phishing and malware sites are not blocked"));

        rig.tile("Ransomware shield")->toggle()->toggle();
        QVERIFY(rig.settle());
        QTRY_COMPARE_WITH_TIMEOUT(rig.toast(), QString("Ransomware shield off."), 3000);
        // Nothing was switched back on, so real-time, USB and web protection are off here too.
        // Real-time protection alone gave "attention" above; with the shield off as well the state
        // drops to "off".
        QCOMPARE(rig.status->state().value(), ProtectionState::off);
    }

    void pauseAndResume() {
        DemoEngineProcess engine(0, 5);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        PageRig rig;
        rig.open(engine.port());
        // Picks the 15-minute choice directly, without opening a menu.
        rig.page->hero()->pauseButton()->choose(15);
        QVERIFY(rig.settle());
        QTRY_COMPARE_WITH_TIMEOUT(rig.toast(), QString("Protection is paused for 15 minutes."), 3000);
        QCOMPARE(rig.page->hero()->headlineView()->text(), QString("Protection is paused"));
        QCOMPARE(rig.page->hero()->badgeShown(), QString("PAUSED"));
        QVERIFY(rig.page->hero()->detailView()->text().contains("They come back on automatically at "));
        QCOMPARE(rig.page->hero()->primaryButton()->label(), QString("Resume protection"));
        // While paused, the primary button is the one that resumes, so the pause button has
        // nothing to offer and is hidden.
        QVERIFY(!rig.page->hero()->pauseButton()->isVisibleTo(rig.page));

        // Pressed by keyboard, so focus and key handling of the button are covered too. A key sent
        // to a button without focus would not stand for what a user can do.
        rig.page->hero()->primaryButton()->setFocus();
        QTest::keyClick(rig.page->hero()->primaryButton(), Qt::Key_Space);
        QVERIFY(rig.settle());
        QTRY_COMPARE_WITH_TIMEOUT(rig.toast(), QString("Protection is back on."), 3000);
        QCOMPARE(rig.page->hero()->headlineView()->text(), QString("You are protected"));

        // A value of -1 means a pause without an end, which shows in the toast here and in the
        // engine's status below.
        rig.page->hero()->pauseButton()->choose(-1);
        QVERIFY(rig.settle());
        QTRY_COMPARE_WITH_TIMEOUT(rig.toast(), QString("Protection is paused until you resume it."), 3000);
        // A default QJsonValue is null, while a missing key reads as undefined, and the two are
        // not equal. So the engine must send "until" with an explicit null.
        QCOMPARE(engine.get("/status").object().value("pause").toObject().value("until"), QJsonValue());
    }

    // The alert card exists only while the status holds alerts, and is fed in place meanwhile.
    void alertCardComesAndGoes() {
        DemoEngineProcess engine(0, 5);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        PageRig rig;
        rig.open(engine.port());
        QVERIFY(!rig.page->alertCard());
        QCOMPARE(engine.post("/demo/scenario/ransomware").status, 200);
        // The engine has the alert since the post, but the page learns of it only through this
        // refresh.
        awaitTask(rig.status->refresh());
        ShieldAlertCard* card = rig.page->alertCard();
        QVERIFY(card);
        QCOMPARE(card->alerts().size(), 1);
        QVERIFY(!rig.page->banner()); // no open threats: no banner
        QCOMPARE(
            rig.page->hero()->detailView()->text(),
            QString("Talvix's ransomware shield noticed something. See what happened and what to do below."));
        QVERIFY(rig.tile("Ransomware shield")->data().subtitle.endsWith(" - 1 alerts"));
        // Restoring from the hero waits until the alerts are dealt with.
        QVERIFY(!rig.page->hero()->inputs().onRestore);

        QCOMPARE(engine.post("/demo/scenario/ransomware").status, 200);
        awaitTask(rig.status->refresh());
        // The second alert goes into the card that is already there, so the pointer stays the same
        // while its list grows from 1 to 2.
        QCOMPARE(rig.page->alertCard(), card);
        QCOMPARE(card->alerts().size(), 2);

        QCOMPARE(engine.post("/protection/alerts/dismiss").status, 200);
        awaitTask(rig.status->refresh());
        // Polled, since the card may go a little later than the refresh that brought the empty
        // list.
        QTRY_VERIFY(!rig.page->alertCard());
    }

    // Threats found, then dealt with while the banner still fades in, and found again.
    void bannerComesAndGoes() {
        TestHome home;
        // The token file is written and closed before the rig opens, so its content is on disk
        // when the client sends its first request.
        QFile token(home.file("api.token"));
        QVERIFY(token.open(QIODevice::WriteOnly));
        token.write("t");
        token.close();
        // The handler below captures this object by reference. Changing a key here changes the
        // next answer to /status, with no need to set the handler again.
        QJsonObject status = goodStatus();
        FakeEngineServer fake;
        QVERIFY(fake.listen());
        // Everything but the status gets an empty object with a success code, so the cards' own
        // reads do not fail.
        fake.setHandler([&](const RecordedRequest& r) {
            return FakeAnswer::json(r.target == "/status" ? status : QJsonObject{});
        });
        PageRig rig;
        rig.open(fake.port());
        QVERIFY(!rig.page->banner());
        QWidget* box = nullptr;
        // The second round shows that a banner can come back after one was removed in the middle
        // of its entrance.
        for (int round = 0; round < 2; ++round) {
            status["threats_open"] = 3;
            awaitTask(rig.status->refresh());
            QVERIFY(rig.page->banner());
            QCOMPARE(rig.page->banner()->count(), 3);
            // The container two levels above the banner, which stays when the banner goes. It is
            // fetched while the banner exists, because there is no way to reach it from the page
            // afterwards.
            box = rig.page->banner()->parentWidget()->parentWidget();
            // The check comes right after the refresh, so the entrance is still running: exactly
            // one fade, for the one banner.
            QCOMPARE(box->findChildren<EntranceFade*>().size(), 1);
            status["threats_open"] = 0;
            awaitTask(rig.status->refresh());
            QVERIFY(!rig.page->banner());
            // The fade has to go together with the banner. One left behind would go on working on
            // a widget that is no longer there.
            QVERIFY(box->findChildren<EntranceFade*>().isEmpty());
        }
        // The entrances that were under way end with nothing left to show.
        QTest::qWait(EntranceFade::kDurationMs + 200);
    }

    void remoteSessionFromTheHero() {
        DemoEngineProcess engine(0, 5);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        PageRig rig;
        rig.open(engine.port());
        QCOMPARE(engine.post("/demo/scenario/remote-session").status, 200);
        // The scenario changes the engine only, so the page is brought up to date by hand before
        // the hero is checked.
        awaitTask(rig.status->refresh());
        QCOMPARE(rig.page->hero()->primaryButton()->label(), QString("End remote session"));
        QVERIFY(
            rig.page->hero()->detailView()->text().startsWith("AnyDesk is letting someone control this PC"));
        QCOMPARE(rig.tile("Privacy guard")->data().subtitle,
                 QString("Someone is controlling this PC remotely"));
        rig.page->hero()->primaryButton()->setFocus();
        QTest::keyClick(rig.page->hero()->primaryButton(), Qt::Key_Space);
        QVERIFY(rig.settle());
        QTRY_COMPARE_WITH_TIMEOUT(rig.toast(),
                                  QString("Remote session ended. Nobody can control this PC now."), 3000);
        // The test has not refreshed since the key press. That the session is gone from the status
        // shows the runner's own refresh.
        QVERIFY(!rig.status->status()->remoteSession());
    }

    void withoutStatusOnlyTheTopShows() {
        TestHome home;
        FakeEngineServer fake;
        QVERIFY(fake.listen());
        // The status read in open() fails as well, so the page is built without ever having had a
        // status.
        fake.answerAll(FakeAnswer::json(QJsonObject{{"detail", "Engine is busy"}}, 503));
        QFile token(home.file("api.token"));
        QVERIFY(token.open(QIODevice::WriteOnly));
        token.write("t");
        token.close();
        PageRig rig;
        rig.open(fake.port());
        QVERIFY(!rig.status->status());
        QVERIFY(rig.page->hero());
        QVERIFY(rig.page->permissions());
        // Everything fed from the status is absent, not just hidden, so these accessors return
        // null and callers must check them.
        QVERIFY(!rig.page->grid());
        QVERIFY(!rig.page->facts());
        QVERIFY(!rig.page->guardsCard());
        QCOMPARE(rig.page->hero()->primaryButton()->label(), QString("Start protection"));
    }

    // The runner against the fake engine, which records the order of the requests.
    void runner_data() {
        // An empty failPath lets every request succeed. The requests column leaves out the closing
        // GET /status, which runner() adds to each row, and success decides which kind of toast is
        // expected.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QJsonObject>("status");
        QTest::addColumn<QString>("failPath");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("success");

        // Two things are wrong here while the shield still runs. The fix must start real-time
        // protection first, then update the database, and send nothing for the shield.
        QJsonObject stale = goodStatus();
        stale["realtime"] = QJsonObject{{"running", false}, {"paths", QJsonArray{}}};
        stale["database_stale"] = true;
        QTest::newRow("fix: real-time and database")
            << "fix" << stale << "" << QStringList{"POST /realtime/start", "POST /updates"}
            << "All protection is on." << true;
        QJsonObject shieldOff = goodStatus();
        shieldOff["ransomware_shield"] = QJsonObject{{"running", false}};
        QTest::newRow("fix: shield only") << "fix" << shieldOff << "" << QStringList{"POST /shield/start"}
                                          << "All protection is on." << true;
        // The same status as in the first row, but the first request is refused. The update is
        // then not sent, and the toast joins the engine's detail text and the code: "Engine is
        // busy" and 503.
        QTest::newRow("fix: engine refuses")
            << "fix" << stale << "/realtime/start" << QStringList{"POST /realtime/start"}
            << "Engine is busy (503)" << false;

        // Four tools, of which pid 2 has no peers and so is not in a session. Requests are
        // expected for 1, 3 and 4, in that order.
        QJsonObject remote = goodStatus();
        remote["remote_access"] = QJsonObject{
            {"tools", QJsonArray{QJsonObject{{"pid", 1}, {"name", "A"}, {"peers", QJsonArray{"p"}}},
                                 QJsonObject{{"pid", 2}, {"name", "B"}, {"peers", QJsonArray{}}},
                                 QJsonObject{{"pid", 3}, {"name", "C"}, {"peers", QJsonArray{"p"}}},
                                 QJsonObject{{"pid", 4}, {"name", "D"}, {"peers", QJsonArray{"p"}}}}}};
        QTest::newRow("end remote: all in session")
            << "remote" << remote << ""
            << QStringList{"POST /guard/remote/1/end", "POST /guard/remote/3/end", "POST /guard/remote/4/end"}
            << "Remote session ended. Nobody can control this PC now." << true;
        // The request for pid 3 fails, so pid 4 is left alone and no success is reported, although
        // the session of pid 1 has been ended.
        QTest::newRow("end remote: stops at the first failure")
            << "remote" << remote << "/guard/remote/3/end"
            << QStringList{"POST /guard/remote/1/end", "POST /guard/remote/3/end"} << "Engine is busy (503)"
            << false;

        // The fake engine answers with an empty object, so the request succeeds but names no
        // restored files. That is still shown as an error toast.
        QTest::newRow("restore: nothing restored")
            << "restore" << goodStatus() << "" << QStringList{"POST /protection/rollback/restore"}
            << "No damaged files needed restoring." << false;
        QTest::newRow("update") << "update" << goodStatus() << "" << QStringList{"POST /updates"}
                                << "Virus database updated." << true;
        // 60 minutes are worded as "1 hour", where 15 stay "15 minutes".
        QTest::newRow("pause 60") << "pause" << goodStatus() << "" << QStringList{"POST /protection/pause"}
                                  << "Protection is paused for 1 hour." << true;
    }
    void runner() {
        QFETCH(QString, action);
        QFETCH(QJsonObject, status);
        QFETCH(QString, failPath);
        QFETCH(QStringList, requests);
        QFETCH(QString, toast);
        QFETCH(bool, success);

        TestHome home;
        QFile token(home.file("api.token"));
        QVERIFY(token.open(QIODevice::WriteOnly));
        token.write("t");
        token.close();
        FakeEngineServer fake;
        QVERIFY(fake.listen());
        // Only an exact match of the target fails, so a row can let /guard/remote/1/end through
        // and refuse /guard/remote/3/end.
        fake.setHandler([&](const RecordedRequest& r) {
            if (r.target == "/status")
                return FakeAnswer::json(status);
            if (!failPath.isEmpty() && r.target == failPath.toUtf8())
                return FakeAnswer::json(QJsonObject{{"detail", "Engine is busy"}}, 503);
            return FakeAnswer::json(QJsonObject{});
        });
        PageRig rig;
        rig.open(fake.port());
        // Drops the requests made while the page opened, so that the list compared below starts
        // with the action's own.
        fake.clearRecords();
        // A copy, which keeps its values when the refresh at the end of the action gives the
        // controller a new status.
        const EngineStatus current = *rig.status->status();

        if (action == "fix")
            rig.page->hero()->inputs().onFix();
        else if (action == "remote")
            rig.page->endRemote(current);
        else if (action == "restore")
            rig.page->restoreFiles();
        else if (action == "update")
            rig.tile("Virus database")->actionButton()->click();
        else if (action == "pause")
            rig.page->hero()->pauseButton()->choose(60);
        // Still before any return to the event loop, so even a fake engine that answers at once
        // cannot have ended the action.
        QVERIFY(rig.page->busy());
        if (action == "fix") {
            QCOMPARE(rig.page->what(), std::optional<QString>("fix"));
            QVERIFY(rig.page->hero()->fixButton()->busy());
            QCOMPARE(rig.page->hero()->fixButton()->label(), QString("Fixing…"));
        }
        // The running update shows on the button that started it, by label and spinner. The last
        // check of this test expects the label to have gone back.
        if (action == "update") {
            QCOMPARE(rig.tile("Virus database")->data().actionLabel, QString("Updating…"));
            QVERIFY(rig.tile("Virus database")->actionButton()->spinning());
        }
        QVERIFY(rig.settle());

        QStringList sent;
        // The cards read their own documents meanwhile; the page's requests are these.
        for (const RecordedRequest& r : fake.requests())
            if (r.method == "POST" || r.target == "/status")
                sent << QString::fromUtf8(r.method + ' ' + r.target);
        // The status is read again after the action, whatever happened.
        QCOMPARE(sent, requests + QStringList{"GET /status"});
        QCOMPARE(rig.toast(), toast);
        // A failed action still ends in the usual way: its message is shown as an error and the
        // flags below are cleared, so the next action can start.
        QCOMPARE(rig.toastKind(), success ? ToastKind::success : ToastKind::error);
        QVERIFY(!rig.page->busy());
        QVERIFY(!rig.page->what());
        QCOMPARE(rig.tile("Virus database")->data().actionLabel, QString("Update now"));
    }

    // An error that is not the engine's: flags cleared and the status read, then it goes on.
    void runnerPassesOtherErrorsOn() {
        DemoEngineProcess engine(0, 5);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        PageRig rig;
        rig.open(engine.port());
        // Set after the page has opened, and for one request only, so it is the refresh following
        // the action that receives the 503.
        QVERIFY(
            engine.fault(QJsonObject{{"path", "/status"}, {"mode", "error"}, {"count", 1}, {"status", 503}}));
        bool thrown = false;
        try {
            // The lambda contains neither co_await nor co_return, so it is a plain function that
            // throws when called and never hands back a task. run() has to clean up in that case
            // too, before it passes the error to the caller.
            awaitTask(rig.page->run([]() -> QCoro::Task<> { throw std::runtime_error("bug"); }, "Done."));
        } catch (const std::runtime_error&) {
            thrown = true;
        }
        QVERIFY(thrown);
        QVERIFY(!rig.page->busy());
        // The failed status read shows: the refresh ran after the error.
        QVERIFY(!rig.status->status());
        // The code ties the error to the fault set above and not to the exception.
        QVERIFY(rig.status->error()->contains("(503)"));
        // The grid was there when the page opened. Losing the status takes it away again.
        QVERIFY(!rig.page->grid());
        // Neither "Done." nor an error text is shown: the caller gets the exception and has to
        // deal with it.
        QVERIFY(rig.toast().isEmpty());
    }

    // Leaving the page while an action runs: the toast still shows and nothing crashes.
    void leavingWhileAnActionRuns() {
        DemoEngineProcess engine(0, 5);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        PageRig rig;
        rig.open(engine.port());
        // The delay of 400 ms keeps the request under way while the page is deleted below.
        QVERIFY(engine.fault(QJsonObject{{"path", "/updates"}, {"mode", "slow"}, {"delay_ms", 400}}));
        rig.tile("Virus database")->actionButton()->click();
        delete rig.page;
        rig.page = nullptr;
        // settle() needs the page, so the toast itself is polled instead. It belongs to the
        // window's toast host and can therefore appear after the page is gone.
        QTRY_COMPARE_WITH_TIMEOUT(rig.toast(), QString("Virus database updated."), 5000);
    }
};

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
TALVIX_TEST_MAIN(DashboardPageTest)
#include "dashboard_page_test.moc"
