// The demo engine's settings document as the settings page writes it, start with Windows and do
// not disturb: what each answer holds, what /status says afterwards, and what is refused.

#include "support/demo_engine_process.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QTest>
#include <QTimeZone>

using namespace talvix::test;

// Each slot, and each row of settingsWrites, starts its own engine, so a setting written by one
// never becomes the starting value of another. The tests write, then read the state back with a
// separate GET, to show that the answer and the stored state agree.
class EnginePreferencesTest : public QObject {
    Q_OBJECT

private slots:
    // Every key the settings page shows is there from the start, of the type the page writes.
    void settingsAreSeeded() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        const QJsonObject settings = engine.get("/settings").object();
        for (const char* key :
             {"realtime_on_start", "startup_watch", "ransomware_shield", "ransomware_auto_kill",
              "usb_autoscan", "auto_quarantine", "detect_pup", "scan_archives", "web_protection",
              "quiet_mode", "auto_clean", "alert_animation"})
            QVERIFY2(settings[key].isBool(), key);
        QVERIFY(settings["scheduled_scan_time"].isString());
        // JSON has a single number type, so isDouble() also holds for whole numbers such as 4.
        QVERIFY(settings["auto_update_hours"].isDouble());
        QVERIFY(settings["heuristic_threshold"].isDouble());
        QCOMPARE(settings["alert_level"], QJsonValue("all"));
        QCOMPARE(settings["taskbar_pet"], QJsonValue("working"));
    }

    // The bodies are raw JSON text, so a row can send a value of the wrong type exactly as
    // written. The rows with 200 show what is accepted, those with 422 what is refused.
    void settingsWrites_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("switch off") << QByteArray(R"({"detect_pup":false})") << 200;
        QTest::newRow("mirrored switch") << QByteArray(R"({"usb_autoscan":false})") << 200;
        QTest::newRow("scan time") << QByteArray(R"({"scheduled_scan_time":"07:05"})") << 200;
        // An empty text is a valid time and differs from false, which is refused further down.
        QTest::newRow("scan off") << QByteArray(R"({"scheduled_scan_time":""})") << 200;
        QTest::newRow("updates never") << QByteArray(R"({"auto_update_hours":0})") << 200;
        QTest::newRow("strict") << QByteArray(R"({"heuristic_threshold":40})") << 200;
        QTest::newRow("critical only") << QByteArray(R"({"alert_level":"critical"})") << 200;
        QTest::newRow("pet off") << QByteArray(R"({"taskbar_pet":"off"})") << 200;
        QTest::newRow("a key of another page") << QByteArray(R"({"home_monitor":true})") << 200;
        QTest::newRow("switch as text") << QByteArray(R"({"detect_pup":"false"})") << 422;
        QTest::newRow("switch as number") << QByteArray(R"({"alert_animation":1})") << 422;
        QTest::newRow("hour 24") << QByteArray(R"({"scheduled_scan_time":"24:00"})") << 422;
        // Hours need two digits: "07:05" is taken, "7:05" is not.
        QTest::newRow("one-digit hour") << QByteArray(R"({"scheduled_scan_time":"7:05"})") << 422;
        QTest::newRow("time as false") << QByteArray(R"({"scheduled_scan_time":false})") << 422;
        // Being a whole number is not enough: 0 is accepted but 12 is not, just as the threshold
        // takes 40 and refuses 50.
        QTest::newRow("12 hours") << QByteArray(R"({"auto_update_hours":12})") << 422;
        QTest::newRow("hours as text") << QByteArray(R"({"auto_update_hours":"4"})") << 422;
        QTest::newRow("half hours") << QByteArray(R"({"auto_update_hours":4.5})") << 422;
        QTest::newRow("threshold 50") << QByteArray(R"({"heuristic_threshold":50})") << 422;
        QTest::newRow("loud") << QByteArray(R"({"alert_level":"loud"})") << 422;
        QTest::newRow("pet idle") << QByteArray(R"({"taskbar_pet":"idle"})") << 422;
        // One bad value refuses the whole change, also the good key beside it.
        QTest::newRow("good and bad") << QByteArray(R"({"quiet_mode":true,"alert_level":"loud"})") << 422;
    }
    void settingsWrites() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        const QJsonObject before = engine.get("/settings").object();
        const HttpReply reply = engine.send("PUT", "/settings", body);
        QCOMPARE(reply.status, status);
        const QJsonObject after = engine.get("/settings").object();
        const QJsonObject changes = QJsonDocument::fromJson(body).object();
        if (status == 200) {
            // A successful PUT answers with the whole settings document, not only with the keys
            // that were sent.
            QCOMPARE(reply.object(), after);
            for (auto it = changes.begin(); it != changes.end(); ++it)
                QCOMPARE(after[it.key()], it.value());
        } else {
            QVERIFY(reply.detail().endsWith('.'));
            // Compares the whole document, so in the "good and bad" row quiet_mode must have kept
            // its old value too.
            QCOMPARE(after, before);
        }
    }

    void autostartIsAFlag() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        QCOMPARE(engine.get("/autostart").object(), QJsonObject({{"enabled", true}}));
        HttpReply reply = engine.send("PUT", "/autostart", R"({"enabled":false})");
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.object(), QJsonObject({{"enabled", false}}));
        QCOMPARE(engine.get("/autostart").object(), QJsonObject({{"enabled", false}}));
        reply = engine.send("PUT", "/autostart", R"({"enabled":"yes"})");
        QCOMPARE(reply.status, 422);
        // The refused text leaves the last accepted value, false, and does not fall back to the
        // true of the start.
        QCOMPARE(engine.get("/autostart").object(), QJsonObject({{"enabled", false}}));
    }

    // Each choice answers the new state, /status shows the same, and a timed one ends by itself.
    void doNotDisturb() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        // Asks /status again at each call; a stored copy would not show a timed choice running
        // out.
        const auto status = [&] { return engine.get("/status").object()["dnd"].toObject(); };
        QCOMPARE(status()["on"], QJsonValue(false));

        HttpReply reply = engine.send("POST", "/alerts/dnd", R"({"choice":"1h"})");
        QCOMPARE(reply.status, 200);
        QJsonObject dnd = reply.object();
        QCOMPARE(dnd["on"], QJsonValue(true));
        QCOMPARE(dnd["always"], QJsonValue(false));
        // Moving the clock by 0 seconds changes nothing but returns the demo clock's time. The end
        // of the hour is measured against that clock, not the computer's.
        const QDateTime now = QDateTime::fromString(
            engine.post("/demo/clock", {{"advance_seconds", 0}}).object()["now"].toString(), Qt::ISODate);
        const QDateTime until = QDateTime::fromString(dnd["until"].toString(), Qt::ISODate);
        QVERIFY(until.isValid());
        QCOMPARE(now.secsTo(until), 3600);
        QCOMPARE(status(), dnd);
        // Tests both sides of the end: still on after 59 minutes, off after 59 + 2 = 61.
        QVERIFY(engine.advance(59 * 60));
        QCOMPARE(status()["on"], QJsonValue(true));
        QVERIFY(engine.advance(2 * 60));
        QCOMPARE(status()["on"], QJsonValue(false));

        reply = engine.send("POST", "/alerts/dnd", R"({"choice":"tomorrow"})");
        QCOMPARE(reply.status, 200);
        const QDateTime morning =
            QDateTime::fromString(reply.object()["until"].toString(), Qt::ISODate).toLocalTime();
        QCOMPARE(morning.time(), QTime(7, 0));
        QVERIFY(morning > QDateTime::currentDateTime());
        // Seen from midnight, 07:00 on the next day is 24 + 7 = 31 hours away. The demo clock has
        // been moved on by 61 minutes while currentDateTime() is the computer's, so the limit
        // needs some room above that.
        QVERIFY(QDateTime::currentDateTime().secsTo(morning) <= 33 * 3600);

        reply = engine.send("POST", "/alerts/dnd", R"({"choice":"always"})");
        // Compares the full object: "until" must be there as null, and leaving the key out would
        // fail.
        QCOMPARE(reply.object(), QJsonObject({{"on", true}, {"always", true}, {"until", QJsonValue::Null}}));
        // Three days is far beyond either timed choice, so "always" must not end by itself.
        QVERIFY(engine.advance(3 * 86400));
        QCOMPARE(status()["on"], QJsonValue(true));

        reply = engine.send("POST", "/alerts/dnd", R"({"choice":"loud"})");
        QCOMPARE(reply.status, 422);
        // A refused choice must not touch the current one, so "always" still holds.
        QCOMPARE(status()["always"], QJsonValue(true));

        reply = engine.send("POST", "/alerts/dnd", R"({"choice":"off"})");
        QCOMPARE(reply.object(),
                 QJsonObject({{"on", false}, {"always", false}, {"until", QJsonValue::Null}}));
        QCOMPARE(status(), reply.object());
    }
};

TALVIX_TEST_GUILESS_MAIN(EnginePreferencesTest)
#include "engine_preferences_test.moc"
