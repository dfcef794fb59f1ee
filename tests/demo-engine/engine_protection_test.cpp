// The demo engine's protection switches, pause, database update, settings, remote sessions and
// closing programs: each answer and what /status says afterwards.

#include "support/demo_engine_process.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QTest>

using namespace talvix::test;

// Each test starts its own engine, so a pause or a switch left off in one test does not change
// what the next one reads.
class EngineProtectionTest : public QObject {
    Q_OBJECT

private slots:
    // Turns both switches off and on again, since one direction alone would also pass with an
    // answer that did not change. The status is fetched anew each time, as the object is only a
    // copy of one answer.
    void switchesShowInTheStatus() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        QCOMPARE(engine.send("POST", "/realtime/stop").status, 200);
        QCOMPARE(engine.send("POST", "/shield/stop").status, 200);
        QJsonObject status = engine.get("/status").object();
        QCOMPARE(status["realtime"].toObject()["running"], QJsonValue(false));
        QCOMPARE(status["ransomware_shield"].toObject()["running"], QJsonValue(false));
        // The shield's switch shows in two places, and stopping it has to change the setting as
        // well as the status.
        QCOMPARE(engine.get("/settings").object()["ransomware_shield"], QJsonValue(false));
        QCOMPARE(engine.send("POST", "/realtime/start").status, 200);
        QCOMPARE(engine.send("POST", "/shield/start").status, 200);
        status = engine.get("/status").object();
        QCOMPARE(status["realtime"].toObject()["running"], QJsonValue(true));
        QCOMPARE(status["ransomware_shield"].toObject()["running"], QJsonValue(true));
    }

    void pauseEndsByItself() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        QCOMPARE(engine.post("/protection/pause", {{"minutes", 15}}).status, 200);
        QJsonObject pause = engine.get("/status").object()["pause"].toObject();
        QCOMPARE(pause["paused"], QJsonValue(true));
        QVERIFY(pause["until"].isString());
        // 16 minutes are 960 s, past the 900 s of the pause. No resume is sent, so the pause must
        // have ended by the clock alone.
        QVERIFY(engine.advance(16 * 60));
        QCOMPARE(engine.get("/status").object()["pause"].toObject()["paused"], QJsonValue(false));

        // Null minutes mean a pause without an end: even after 48 hours it still holds, and only
        // the resume request ends it.
        QCOMPARE(engine.post("/protection/pause", {{"minutes", QJsonValue::Null}}).status, 200);
        QVERIFY(engine.advance(48 * 3600));
        QCOMPARE(engine.get("/status").object()["pause"].toObject()["paused"], QJsonValue(true));
        QCOMPARE(engine.post("/protection/resume").status, 200);
        QCOMPARE(engine.get("/status").object()["pause"].toObject()["paused"], QJsonValue(false));
    }

    // A behaviour guard runs only while its own switch is on and real-time protection runs
    // unpaused; the keys the guards card reads stay in every answer.
    void guardsFollowTheProtection_data() {
        // A row names one request, the time to let pass after it and whether each guard must then
        // run. An empty method stands for no request at all.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<double>("wait");
        QTest::addColumn<bool>("credential");
        QTest::addColumn<bool>("attack");
        QTest::newRow("as started") << QByteArray() << QByteArray() << QByteArray() << 0.0 << true << true;
        QTest::newRow("real-time protection off") << QByteArray("POST") << QByteArray("/realtime/stop")
                                                  << QByteArray("{}") << 0.0 << false << false;
        QTest::newRow("paused until resumed") << QByteArray("POST") << QByteArray("/protection/pause")
                                              << QByteArray(R"({"minutes":null})") << 0.0 << false << false;
        // The wait of 960 s is longer than the 900 s of the pause, so both guards must be running
        // again without a resume.
        QTest::newRow("a pause that has ended")
            << QByteArray("POST") << QByteArray("/protection/pause") << QByteArray(R"({"minutes":15})")
            << 16.0 * 60 << true << true;
        // The own switches are independent: this row stops the credential guard only, and the next
        // one stops the attack blocker only. Stopping or pausing real-time protection stops both.
        QTest::newRow("credential guard switched off")
            << QByteArray("PUT") << QByteArray("/settings") << QByteArray(R"({"credential_guard":false})")
            << 0.0 << false << true;
        QTest::newRow("attack blocker switched off")
            << QByteArray("PUT") << QByteArray("/settings") << QByteArray(R"({"behavior_guard":false})")
            << 0.0 << true << false;
    }
    void guardsFollowTheProtection() {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(double, wait);
        QFETCH(bool, credential);
        QFETCH(bool, attack);
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        if (!method.isEmpty())
            QCOMPARE(engine.send(method, path, body, {{"content-type", "application/json"}}).status, 200);
        // The clock moves only after the request, because a pause has to begin before it can run
        // out.
        if (wait > 0)
            QVERIFY(engine.advance(wait));
        const QJsonObject guards = engine.get("/guards").object();
        const QJsonObject cg = guards["credential_guard"].toObject();
        const QJsonObject ab = guards["attack_blocker"].toObject();
        QCOMPARE(cg["running"], QJsonValue(credential));
        QCOMPARE(ab["running"], QJsonValue(attack));
        // These checks do not depend on the row: a guard that is not running must still list what
        // it protects or its rules, and keep its lists and counts with the same types.
        QVERIFY(!cg["protecting"].toArray().isEmpty());
        QVERIFY(cg["catches"].isArray());
        QVERIFY(cg["waiting"].isDouble());
        QVERIFY(ab["rules"].toInt() > 0);
        QVERIFY(ab["alerts"].isArray());
        QVERIFY(ab["waiting"].isDouble());
    }

    // 422 is for a value the engine cannot take, such as zero or a fraction of a minute. 404 is
    // for a remote tool it does not have.
    void refusesBadInput_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("pause of 0 minutes")
            << QByteArray("POST") << QByteArray("/protection/pause") << QByteArray(R"({"minutes":0})") << 422;
        QTest::newRow("pause of a fraction") << QByteArray("POST") << QByteArray("/protection/pause")
                                             << QByteArray(R"({"minutes":1.5})") << 422;
        QTest::newRow("switch setting not a bool")
            << QByteArray("PUT") << QByteArray("/settings") << QByteArray(R"({"usb_autoscan":"yes"})") << 422;
        QTest::newRow("unknown remote tool")
            << QByteArray("POST") << QByteArray("/guard/remote/99999/end") << QByteArray("{}") << 404;
        // A pid that is no number is treated like an unknown tool, with 404 and not 422, because
        // it is part of the path and not of the body.
        QTest::newRow("remote pid not a number")
            << QByteArray("POST") << QByteArray("/guard/remote/abc/end") << QByteArray("{}") << 404;
        QTest::newRow("close without a name")
            << QByteArray("POST") << QByteArray("/speed/close") << QByteArray("{}") << 422;
    }
    void refusesBadInput() {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        // Taken before the bad request and compared byte by byte after it, so a refused request
        // that changed any setting is caught, not only the one it named.
        const QByteArray before = engine.get("/settings").body;
        const HttpReply reply = engine.send(method, path, body, {{"content-type", "application/json"}});
        QCOMPARE(reply.status, status);
        QVERIFY(!reply.detail().isEmpty());
        QCOMPARE(engine.get("/settings").body, before);
    }

    // Writes two settings in one request and looks for them in three places: the answer to the
    // write, a fresh read of the settings, and the status.
    void settingsKeepWhatIsWritten() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        const HttpReply reply =
            engine.send("PUT", "/settings", R"({"web_protection":false,"quiet_mode":true})",
                        {{"content-type", "application/json"}});
        QCOMPARE(reply.status, 200);
        // The answer to the write already holds the new value, so a caller can use it without a
        // second request.
        QCOMPARE(reply.object()["quiet_mode"], QJsonValue(true));
        QCOMPARE(engine.get("/settings").object()["web_protection"], QJsonValue(false));
        // The status reports web protection under another name, web.enabled, and has to follow the
        // setting.
        QCOMPARE(engine.get("/status").object()["web"].toObject()["enabled"], QJsonValue(false));
    }

    void updateMakesTheDatabaseCurrent() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        // Read before the update, since the count is replaced by it and the test needs the old one
        // to compare with. It must grow, not just stay valid.
        const qint64 before = engine.get("/status").object()["signatures"].toInteger();
        const QJsonObject answer = engine.post("/updates").object();
        QCOMPARE(answer["updated"], QJsonValue(true));
        const QJsonObject status = engine.get("/status").object();
        QVERIFY(status["signatures"].toInteger() > before);
        // The time in the answer and the one in the status must be the same value, so a caller may
        // show either.
        QCOMPARE(status["last_update"], answer["last_update"]);
        QCOMPARE(status["database_stale"], QJsonValue(false));
    }

    // Covers two scenarios on one engine, one after the other: a remote session that is ended,
    // then a ransomware alert whose suspect is closed.
    void endsARemoteSessionAndStopsASuspect() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        QCOMPARE(engine.post("/demo/scenario/remote-session").status, 200);
        const QJsonArray tools =
            engine.get("/status").object()["remote_access"].toObject()["tools"].toArray();
        QVERIFY(!tools.isEmpty());
        const qint64 pid = tools[0].toObject()["pid"].toInteger();
        // The session must have peers at first. Without this check, the empty list after the end
        // would prove nothing.
        QVERIFY(!tools[0].toObject()["peers"].toArray().isEmpty());
        const HttpReply ended = engine.post("/guard/remote/" + QByteArray::number(pid) + "/end");
        QCOMPARE(ended.status, 200);
        QCOMPARE(ended.object()["ended"], QJsonValue(true));
        const QJsonArray after =
            engine.get("/status").object()["remote_access"].toObject()["tools"].toArray();
        // Ending a session takes away its peers, and that is checked in the status here, not only
        // in the answer to the request.
        QVERIFY(after[0].toObject()["peers"].toArray().isEmpty());

        // The scenario has to come first, as it raises the alert that makes this program a
        // suspect. Closing is asked for by program name, not by pid.
        QCOMPARE(engine.post("/demo/scenario/ransomware").status, 200);
        const HttpReply closed = engine.post("/speed/close", {{"name", "invoice_viewer.exe"}});
        QCOMPARE(closed.status, 200);
        QCOMPARE(closed.object()["was_suspect"], QJsonValue(true));
        const QJsonObject alert =
            engine.get("/status").object()["ransomware_shield"].toObject()["alerts"].toArray()[0].toObject();
        // Closing a suspect moves it within the alert: it now stands under "stopped" and must be
        // gone from the suspects, so it is not offered for closing again. The alert itself stays
        // in the list.
        QCOMPARE(alert["stopped"].toObject()["name"], QJsonValue("invoice_viewer.exe"));
        for (const QJsonValue& suspect : alert["suspects"].toArray())
            QVERIFY(suspect.toObject()["name"] != QJsonValue("invoice_viewer.exe"));
    }
};

TALVIX_TEST_MAIN(EngineProtectionTest)
#include "engine_protection_test.moc"
