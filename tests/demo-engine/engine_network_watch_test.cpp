// The demo engine's Wi-Fi and connection reads in each of their scenarios.

#include "support/demo_engine_process.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace talvix::test;

namespace {

// Wraps the body whether its top level is an array, as for the connections, or an object, as for
// the Wi-Fi and the status. A body that is not JSON becomes an empty object, so the size and value
// checks of the tests fail on it.
QJsonValue bodyOf(const HttpReply& reply) {
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

} // namespace

class EngineNetworkWatchTest : public QObject {
    Q_OBJECT

private slots:
    // An empty scenario means that none is posted, so the "calm" row tests the state the engine
    // starts in.
    void wifiInEachScenario_data() {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("safe");
        QTest::newRow("calm") << "" << true << true;
        QTest::newRow("open-wifi") << "open-wifi" << true << false;
        QTest::newRow("no-wifi") << "no-wifi" << false << false;
    }
    void wifiInEachScenario() {
        QFETCH(QString, scenario);
        QFETCH(bool, connected);
        QFETCH(bool, safe);
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        if (!scenario.isEmpty())
            QCOMPARE(engine.post("/demo/scenario/" + scenario.toUtf8()).status, 200);
        const HttpReply reply = engine.get("/network/wifi");
        QCOMPARE(reply.status, 200);
        const QJsonObject wifi = bodyOf(reply).toObject();
        // Compared as QJsonValue and not through toBool(), since a missing key would read as false
        // there and pass the "no-wifi" row.
        QCOMPARE(wifi["supported"], QJsonValue(true));
        QCOMPARE(wifi["connected"], QJsonValue(connected));
        QCOMPARE(wifi["safe"], QJsonValue(safe));
        // Encryption is checked for a safe connection and the problem text for an unsafe one.
        // Without a connection safe is false as well, but no problem text is asked for.
        if (connected && safe) {
            QCOMPARE(wifi["authentication"].toString(), QStringLiteral("WPA2-Personal"));
            QCOMPARE(wifi["cipher"].toString(), QStringLiteral("CCMP"));
        }
        if (connected && !safe)
            QVERIFY(!wifi["problem"].toString().isEmpty());
    }

    // 14 apps with 1 to 6 remotes each; the botnet scenario adds one whose 2 malicious
    // addresses are among its remotes, and the status has a botnet list.
    void connectionsAndTheBotnetScenario() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        // The calm round has to come first, because both use one engine and the scenario stays on
        // once posted.
        for (const bool botnet : {false, true}) {
            if (botnet)
                QCOMPARE(engine.post("/demo/scenario/botnet").status, 200);
            const QJsonArray apps = bodyOf(engine.get("/network/connections")).toArray();
            QCOMPARE(apps.size(), botnet ? 15 : 14);
            int bad = 0;
            for (const QJsonValue& a : apps) {
                const QJsonArray remotes = a["remotes"].toArray();
                QVERIFY(remotes.size() >= 1 && remotes.size() <= 6);
                // An app may hold several connections to one address, so the count can exceed the
                // remotes but not fall below them: 3 remotes need 3 connections or more.
                QVERIFY(a["connections"].toInteger() >= remotes.size());
                const QJsonArray malicious = a["malicious"].toArray();
                for (const QJsonValue& m : malicious)
                    QVERIFY(remotes.contains(m));
                if (!malicious.isEmpty()) {
                    ++bad;
                    QCOMPARE(malicious.size(), 2);
                }
            }
            // Counts apps and not addresses: the 2 malicious addresses belong to one app and give
            // 1.
            QCOMPARE(bad, botnet ? 1 : 0);
            const QJsonObject status = bodyOf(engine.get("/status")).toObject();
            // Checked in both rounds: the list is filled even when no app talks to an address on
            // it.
            QVERIFY(status["web"].toObject()["bad_ips"].toInteger() > 0);
        }
    }
};

TALVIX_TEST_GUILESS_MAIN(EngineNetworkWatchTest)
#include "engine_network_watch_test.moc"
