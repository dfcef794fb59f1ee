// The demo engine's operating-system permissions: the list, asking for one, and the test switch.

#include "support/demo_engine_process.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace talvix::test;

// Qt Test calls init and cleanup around each test function and each data row, so every one gets a
// fresh engine and no permission changed by one is seen by the next. The helpers stand outside the
// slots section, as Qt Test would run them as tests there, and they ask the engine again on each
// call.
class EnginePermissionsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DemoEngineProcess> m_engine;

    QJsonArray list() const { return QJsonDocument::fromJson(m_engine->get("/permissions").body).array(); }
    // An unknown key gives an empty object whose status reads as "", so a "not allowed" check
    // alone would also pass for a permission that is not listed.
    QJsonObject item(const QString& key) const {
        for (const QJsonValue& v : list())
            if (v.toObject().value("key").toString() == key)
                return v.toObject();
        return {};
    }

private slots:
    void init() {
        m_engine = std::make_unique<DemoEngineProcess>(0, 3);
        // When this fails, Qt Test skips the test function, so no test body runs against an engine
        // that did not start.
        QVERIFY2(m_engine->started(), qPrintable(m_engine->error()));
    }
    void cleanup() { m_engine.reset(); }

    void listsBelievableItems() {
        const HttpReply reply = m_engine->get("/permissions");
        QCOMPARE(reply.status, 200);
        const QJsonArray items = QJsonDocument::fromJson(reply.body).array();
        QVERIFY(items.size() >= 3);
        QStringList keys;
        for (const QJsonValue& v : items) {
            const QJsonObject o = v.toObject();
            for (const char* text : {"key", "name", "status", "why", "settings_url"})
                QVERIFY2(o.value(text).isString() && !o.value(text).toString().isEmpty(), text);
            QVERIFY(o.value("can_ask").isBool());
            QVERIFY(o.value("settings_url").toString().startsWith("ms-settings:"));
            keys << o.value("key").toString();
        }
        // Has to come before the full_disk check below, which would pass for a missing item too.
        for (const char* key : {"notifications", "full_disk", "location"})
            QVERIFY2(keys.contains(key), key);
        QVERIFY(item("full_disk").value("status").toString() != "allowed"); // something to turn on
        QCOMPARE(m_engine->get("/permissions").body,
                 m_engine->get("/permissions").body); // nothing moves by itself
    }

    void askingTurnsItOnAfterAWhile() {
        QVERIFY(m_engine->post("/demo/permissions/notifications", {{"status", "denied"}}).status == 200);
        const HttpReply asked = m_engine->post("/permissions/notifications/ask");
        QCOMPARE(asked.status, 200);
        QCOMPARE(asked.object().value("asked").toBool(), true);
        // The ask is confirmed at once but the status stays as it was; it changes only after the
        // demo clock has moved on, here by 5 seconds.
        QCOMPARE(item("notifications").value("status").toString(), QStringLiteral("denied"));
        QVERIFY(m_engine->advance(5));
        QCOMPARE(item("notifications").value("status").toString(), QStringLiteral("allowed"));
    }

    void refusals_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        // The two refusals differ: full_disk is a known permission that cannot be asked for (409),
        // while teleport is no permission at all (404).
        QTest::newRow("cannot ask") << QByteArray("/permissions/full_disk/ask") << 409;
        QTest::newRow("unknown") << QByteArray("/permissions/teleport/ask") << 404;
    }
    void refusals() {
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        const HttpReply reply = m_engine->post(path);
        QCOMPARE(reply.status, status);
        QVERIFY(!reply.detail().isEmpty());
    }

    // The last argument leaves out the token, and even this plain read is then refused with 401.
    void needsTheToken() { QCOMPARE(m_engine->send("GET", "/permissions", {}, {}, false).status, 401); }
};

TALVIX_TEST_MAIN(EnginePermissionsTest)
#include "engine_permissions_test.moc"
