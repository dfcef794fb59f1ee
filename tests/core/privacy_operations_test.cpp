// The engine client's privacy operations against the demo engine: the guard reads, the actions
// and their refusals, the waited leak check and shred.

#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "support/demo_engine_process.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <optional>
#include <variant>

using namespace talvix;

namespace {

// Builds a client for one engine's port. Each test starts an engine of its own and checks that it
// started before coming here, so no saved setting or ended session passes from one test to the
// next.
std::unique_ptr<EngineClient> privacyOperationsClientFor(const test::DemoEngineProcess& engine) {
    EngineClient::TestOptions options;
    options.port = engine.port();
    return EngineClient::forTests(options);
}

// The task's value, or the status of the EngineException it failed with (0 without one).
template <typename T> std::variant<T, int> outcome(QCoro::Task<T> task) {
    // Stays empty until the coroutine below has stored a value or a status, so "not answered yet"
    // differs from every finished result. T can be neither void nor int: a variant cannot hold
    // void, and std::get<int> needs int to occur once.
    std::optional<std::variant<T, int>> result;
    // The task and the target come in as parameters, not captures: captures live in the lambda
    // object, which is gone after this statement, while parameters are kept in the coroutine's
    // frame across the co_await. A QCoro task starts at once and runs on after its handle is
    // dropped, so the returned Task needs no name.
    auto run = [](QCoro::Task<T> t, std::optional<std::variant<T, int>>& out) -> QCoro::Task<> {
        try {
            out = co_await std::move(t);
        } catch (const EngineException& e) {
            // A failure without an HTTP status becomes 0 and still sits at index 1, so it cannot
            // be taken for a success.
            out = e.statusCode().value_or(0);
        }
    }(std::move(task), result);
    // Waiting this way keeps the event loop turning, which the network answers need. After 20 s
    // the result is -1, which is neither an HTTP status nor the 0 above.
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 20000))
        return -1;
    return *result;
}

// Unwraps a success. On a failure std::get throws, so the status is logged first and the reason
// can still be found in the test output.
template <typename T> T valueOf(std::variant<T, int> result) {
    if (const int* status = std::get_if<int>(&result))
        qWarning("failed with %d", *status);
    return std::get<T>(result);
}

// Turns a success into 200, so a comparison with 422 or 404 that fails prints two plain numbers.
template <typename T> int refusal(std::variant<T, int> result) {
    return result.index() == 1 ? std::get<int>(result) : 200;
}

} // namespace

class PrivacyOperationsTest : public QObject {
    Q_OBJECT

private slots:
    void guardSwitchesSaveAndRefuse() {
        test::DemoEngineProcess engine(0, 5);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        auto client = privacyOperationsClientFor(engine);
        QJsonObject settings = valueOf(outcome(client->settings()));
        // A switch that was never saved is missing from the settings, not false. Checking this
        // first shows that the false read back below comes from the save.
        QVERIFY(!settings.contains("camera_mic_alerts"));
        QVERIFY(outcome(client->saveSettings({{"camera_mic_alerts", false}})).index() == 0);
        QCOMPARE(valueOf(outcome(client->settings()))["camera_mic_alerts"], QJsonValue(false));
        // Text in place of a switch is refused with 422, and the read after it shows that the
        // refused value was not stored.
        QCOMPARE(refusal(outcome(client->saveSettings({{"remote_access_alarm", "yes"}}))), 422);
        QVERIFY(!valueOf(outcome(client->settings())).contains("remote_access_alarm"));
    }

    void remoteToolsEndThenClose() {
        test::DemoEngineProcess engine(0, 5);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        QCOMPARE(engine.post("/demo/scenario/remote-session").status, 200);
        auto client = privacyOperationsClientFor(engine);
        QList<RemoteTool> tools = valueOf(outcome(client->remoteTools()));
        QCOMPARE(tools.size(), 1);
        QVERIFY(tools[0].inSession());
        // Copied out because the list is replaced by later reads, while the same pid is needed for
        // all three calls.
        const qint64 pid = tools[0].pid;
        // The same call works in two steps: the first ends the session and leaves the tool listed,
        // the second removes the tool, and a third finds nothing and gets 404.
        QVERIFY(outcome(client->endRemoteTool(pid)).index() == 0);
        tools = valueOf(outcome(client->remoteTools()));
        QCOMPARE(tools.size(), 1);
        QVERIFY(!tools[0].inSession());
        QVERIFY(outcome(client->endRemoteTool(pid)).index() == 0);
        QVERIFY(valueOf(outcome(client->remoteTools())).isEmpty());
        QCOMPARE(refusal(outcome(client->endRemoteTool(pid))), 404);
    }

    void guardReportsRead() {
        test::DemoEngineProcess engine(0, 5);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        auto client = privacyOperationsClientFor(engine);
        const QList<DeviceUse> uses = valueOf(outcome(client->deviceUse()));
        QCOMPARE(uses.size(), 8);
        QVERIFY(uses[0].inUse());
        // Together with the check above, this pins that the one use still going on is listed
        // first.
        QCOMPARE(std::count_if(uses.begin(), uses.end(), [](const DeviceUse& u) { return u.inUse(); }), 1);
        const QList<BrowserExtension> extensions = valueOf(outcome(client->browserExtensions()));
        QCOMPARE(extensions.size(), 7);
        // Browser and id come from the list just read, so the engine knows the pair; the made-up
        // id on the next line gets 404.
        QVERIFY(outcome(client->openExtension(extensions[2].browser, extensions[2].id)).index() == 0);
        QCOMPARE(refusal(outcome(client->openExtension("Chrome", "gone"))), 404);
    }

    void scamCheck() {
        test::DemoEngineProcess engine(0, 5);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        auto client = privacyOperationsClientFor(engine);
        const QJsonObject answer = valueOf(
            outcome(client->checkMessage("  Your KYC expires today, update at https://kyc-help.top  ")));
        QCOMPARE(answer["verdict"], QJsonValue("scam"));
        QCOMPARE(answer["links"].toArray()[0].toObject()["domain"], QJsonValue("kyc-help.top"));
    }

    // The leak check and the shred answer after 1-3 s of the engine's clock (here the real one).
    void leakCheckAndShred() {
        // The first argument is 1 here and 0 in the other tests, because these two answers need
        // the engine's clock to move by itself.
        test::DemoEngineProcess engine(1, 5);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        auto client = privacyOperationsClientFor(engine);
        QCOMPARE(valueOf(outcome(client->dataLeaks())).size(), 2);
        const QJsonObject report = valueOf(outcome(client->checkDataLeaks("ravi@example.in")));
        QCOMPARE(report["email"], QJsonValue("ravi@example.in"));
        QVERIFY(report["breaches"].isArray());
        // The list held two reports before the check; the new one has to come first.
        QCOMPARE(valueOf(outcome(client->dataLeaks())).first()["email"], QJsonValue("ravi@example.in"));
        QCOMPARE(refusal(outcome(client->checkDataLeaks("ravi"))), 422);
        QVERIFY(outcome(client->forgetDataLeaks("ravi@example.in")).index() == 0);
        QCOMPARE(refusal(outcome(client->forgetDataLeaks("ravi@example.in"))), 404);

        // One call carries three paths and still succeeds as a whole: the outcome of each path is
        // in the answer, here one shredded, one failed and one refused.
        const QJsonObject shred = valueOf(outcome(
            client->shred({"C:\\Users\\Sam\\old-inuse.txt", "C:\\Windows", "C:\\Users\\Sam\\a.pdf"})));
        QCOMPARE(shred["shredded"].toInteger(), 1);
        QCOMPARE(shred["failed"].toArray().size(), 1);
        QCOMPARE(shred["refused"].toArray().size(), 1);
    }

    void trustRead() {
        test::DemoEngineProcess engine(0, 5);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        auto client = privacyOperationsClientFor(engine);
        const QJsonObject trust = valueOf(outcome(client->trust()));
        QCOMPARE(trust["connections"].toArray().size(), 4);
    }
};

TALVIX_TEST_GUILESS_MAIN(PrivacyOperationsTest)
#include "privacy_operations_test.moc"
