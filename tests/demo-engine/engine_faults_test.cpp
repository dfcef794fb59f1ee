// The demo engine's fault switch, and that /health keeps answering while another request is
// held up.

#include "support/demo_engine_process.h"
#include "support/test_main.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTcpSocket>
#include <QTest>

using namespace talvix::test;

// Faults are set through the engine's own switch, and ordinary requests then show what a client
// would see. One engine is started for the whole class and shared, so the clearing of faults after
// each test is what keeps one test from spoiling the next. Requests that are meant to stay open go
// out on raw sockets, which lets a test send others meanwhile and collect the held answer later.
// The test that stops the engine starts a second one, so the shared engine stays up.
class EngineFaultsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DemoEngineProcess> m_engine;

    // Sends the request and hands back the open socket without reading the answer, which
    // RawHttp::finish collects later. The caller owns the socket and must keep it until then. The
    // token header is written out here because the request is built by hand.
    std::unique_ptr<QTcpSocket> beginGet(const QByteArray& path) const {
        return RawHttp::begin(m_engine->port(),
                              RawHttp::request("GET", path, m_engine->port(),
                                               {{"Authorization", "Bearer " + m_engine->token().toUtf8()}}));
    }

private slots:
    void initTestCase() {
        m_engine = std::make_unique<DemoEngineProcess>(0, 5);
        QVERIFY2(m_engine->started(), qPrintable(m_engine->error()));
    }
    // Qt Test runs this after each test function and each data row, also after a failed one, so a
    // fault left by an early return does not reach the next test.
    void cleanup() { QVERIFY(m_engine->clearFaults()); }
    void cleanupTestCase() { m_engine.reset(); }

    // The rows leave out the path, which the test fills in, so that each fault falls on /status.
    // The status is the one the client must see, whether the fault names it or leaves it to the
    // mode.
    void spoiledAnswers_data() {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<int>("status");      // 0: no answer at all
        QTest::addColumn<QByteArray>("kind"); // "json", "detail", "broken", "empty" or "odd"
        QTest::newRow("error") << QJsonObject{{"mode", "error"}} << 500 << QByteArray("detail");
        QTest::newRow("error with status")
            << QJsonObject{{"mode", "error"}, {"status", 503}} << 503 << QByteArray("detail");
        // A status of 200 with a body that does not parse: the status alone does not tell a client
        // that the answer is usable.
        QTest::newRow("malformed") << QJsonObject{{"mode", "malformed"}} << 200 << QByteArray("broken");
        QTest::newRow("empty") << QJsonObject{{"mode", "empty"}} << 200 << QByteArray("empty");
        QTest::newRow("json") << QJsonObject{{"mode", "json"}, {"body", QJsonObject{{"shape", "odd"}}}} << 200
                              << QByteArray("odd");
        // The status can be combined with a mode other than "error": the body stays empty while
        // the code changes from 200 to 500.
        QTest::newRow("empty error") << QJsonObject{{"mode", "empty"}, {"status", 500}} << 500
                                     << QByteArray("empty");
        QTest::newRow("close") << QJsonObject{{"mode", "close"}} << 0 << QByteArray();
        // The fault is limited to POST, so the GET made by the test must get its normal answer.
        QTest::newRow("other method untouched")
            << QJsonObject{{"mode", "error"}, {"method", "POST"}} << 200 << QByteArray("json");
    }
    void spoiledAnswers() {
        QFETCH(QJsonObject, fault);
        QFETCH(int, status);
        QFETCH(QByteArray, kind);
        fault["path"] = "/status";
        QVERIFY(m_engine->fault(fault));
        const HttpReply reply = m_engine->get("/status");
        QCOMPARE(reply.status, status);
        // Tells a connection that was closed from an engine that stayed silent. In the "close" row
        // the status is 0 in either case, and this is what separates them.
        QVERIFY(!reply.timedOut);
        QJsonParseError error;
        // Parsed before the branches because several of them use the result. An empty body gives a
        // parse error and an empty document, not a crash. The "close" row matches no branch, so
        // only its status and the lack of a timeout are checked.
        const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &error);
        if (kind == "json") {
            QVERIFY(doc.object().contains("version"));
        } else if (kind == "detail") {
            QVERIFY(!reply.detail().isEmpty());
        } else if (kind == "broken") {
            QVERIFY(!reply.body.isEmpty());
            QVERIFY(error.error != QJsonParseError::NoError);
        } else if (kind == "empty") {
            QVERIFY(reply.body.isEmpty());
        } else if (kind == "odd") {
            QCOMPARE(doc.object(), (QJsonObject{{"shape", "odd"}}));
        }
        // Other paths are not touched.
        QCOMPARE(m_engine->get("/scans").status, 200);
        QCOMPARE(m_engine->get("/health").status, 200);
    }

    void countAndClear() {
        // A count of 2 spoils two answers and then lets go: 500, 500, 200.
        QVERIFY(m_engine->fault({{"path", "/status"}, {"mode", "error"}, {"count", 2}}));
        QCOMPARE(m_engine->get("/status").status, 500);
        QCOMPARE(m_engine->get("/status").status, 500);
        QCOMPARE(m_engine->get("/status").status, 200);

        // Without a count the fault does not wear off; it is still there at the third read and
        // goes when it is cleared.
        QVERIFY(m_engine->fault({{"path", "/status"}, {"mode", "error"}}));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(m_engine->get("/status").status, 500);
        }
        const HttpReply cleared = m_engine->post("/demo/fault/clear");
        // Two faults were set in this test but one is reported as cleared: the one whose count ran
        // out is no longer among them.
        QCOMPARE(cleared.object()["cleared"].toInt(), 1);
        QCOMPARE(m_engine->get("/status").status, 200);
    }

    void prefixAndSwitchItself() {
        // A fault over every path spares the switch itself, so a test can always clear it.
        QVERIFY(m_engine->fault({{"path", "/*"}, {"mode", "error"}}));
        QCOMPARE(m_engine->get("/status").status, 500);
        QCOMPARE(m_engine->get("/scans").status, 500);
        QCOMPARE(m_engine->get("/demo/fault").status, 200);
        QVERIFY(m_engine->clearFaults());

        // The pattern covers what lies below /scans/ and not /scans itself. So /scans still gives
        // 200, while /scans/abc gets the fault's 502.
        QVERIFY(m_engine->fault({{"path", "/scans/*"}, {"mode", "error"}, {"status", 502}}));
        QCOMPARE(m_engine->get("/scans").status, 200);
        QCOMPARE(m_engine->get("/scans/abc").status, 502);
    }

    void badFaultRequests_data() {
        QTest::addColumn<QJsonObject>("fault");
        QTest::newRow("unknown mode") << QJsonObject{{"path", "/status"}, {"mode", "explode"}};
        QTest::newRow("no path") << QJsonObject{{"mode", "error"}};
        QTest::newRow("count zero") << QJsonObject{{"path", "/status"}, {"mode", "error"}, {"count", 0}};
        // 99 is just below 100, the lowest status HTTP allows.
        QTest::newRow("status out of range")
            << QJsonObject{{"path", "/status"}, {"mode", "error"}, {"status", 99}};
    }
    void badFaultRequests() {
        QFETCH(QJsonObject, fault);
        const HttpReply reply = m_engine->post("/demo/fault", fault);
        QCOMPARE(reply.status, 422);
        QVERIFY(!reply.detail().isEmpty());
        // A refused fault must not be half applied: /status still answers normally.
        QCOMPARE(m_engine->get("/status").status, 200);
    }

    void slowWhileHealthAnswers() {
        QVERIFY(m_engine->fault({{"path", "/status"}, {"mode", "slow"}, {"delay_ms", 1500}}));
        // Started before the request is sent, so the time measured at the end covers the whole
        // delay.
        QElapsedTimer clock;
        clock.start();
        auto slow = beginGet("/status");
        // /health answers at once while the status read is held up.
        const HttpReply health = m_engine->send("GET", "/health", {}, {}, false, 1000);
        QCOMPARE(health.status, 200);
        // The health answer is already in while nothing has come for the status read, so the two
        // were not answered in the order they were sent.
        QVERIFY(slow->bytesAvailable() == 0);
        const HttpReply late = RawHttp::finish(*slow, 10000);
        QCOMPARE(late.status, 200);
        QVERIFY(late.object().contains("version"));
        // The delay is 1,500 ms; asking for 1,400 leaves 100 ms for differences between the two
        // processes' timers. The answer itself is the normal one, only late.
        QVERIFY(clock.elapsed() >= 1400);
    }

    void hangUntilCleared() {
        QVERIFY(m_engine->fault({{"path", "/status"}, {"mode", "hang"}}));
        auto hung = beginGet("/status");
        // Two requests are held at once, so the loop below shows that several of them together
        // still leave the engine free to answer others.
        auto alsoHung = beginGet("/status");
        // The timeout proves that the request is being held. It does not end the request: the same
        // socket is read again after the clearing and then gets its answer.
        QVERIFY(RawHttp::finish(*hung, 800).timedOut);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(m_engine->send("GET", "/health", {}, {}, false, 1000).status, 200);
            QCOMPARE(m_engine->get("/scans").status, 200);
        }
        QVERIFY(m_engine->clearFaults());
        // Clearing the fault releases the requests already waiting, which then get the normal 200
        // and not an error.
        QCOMPARE(RawHttp::finish(*hung, 5000).status, 200);
        QCOMPARE(RawHttp::finish(*alsoHung, 5000).status, 200);
    }

    // Uses its own engine because it ends by stopping it. The short read that times out comes
    // first, to make sure a request is really hanging when the stop is asked for.
    void hungRequestDoesNotHoldUpStop() {
        DemoEngineProcess engine(0);
        QVERIFY(engine.started());
        QVERIFY(engine.fault({{"path", "/status"}, {"mode", "hang"}}));
        auto hung = RawHttp::begin(
            engine.port(), RawHttp::request("GET", "/status", engine.port(),
                                            {{"Authorization", "Bearer " + engine.token().toUtf8()}}));
        QVERIFY(RawHttp::finish(*hung, 300).timedOut);
        QVERIFY(engine.stop(3000));
    }
};

TALVIX_TEST_GUILESS_MAIN(EngineFaultsTest)
#include "engine_faults_test.moc"
