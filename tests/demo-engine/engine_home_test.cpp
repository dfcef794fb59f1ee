// The demo engine's smart-home answers: the known networks, the devices of each with the scan
// that waits for its end, approving and forgetting a network, the Wi-Fi answer, the "home"
// counts of /status and the smart-home scenarios.

#include "support/demo_engine_process.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QSet>
#include <QTcpSocket>
#include <QTest>

using namespace talvix::test;

namespace {

// Sends the scan request over a raw socket and returns before the reply exists. The scan of an
// approved network is answered only when it ends, so a call that waited for the reply would keep
// the test from moving the demo clock on. The caller owns the socket and must keep it alive until
// RawHttp::finish has read the answer.
std::unique_ptr<QTcpSocket> beginScan(const DemoEngineProcess& engine) {
    return RawHttp::begin(engine.port(),
                          RawHttp::request("POST", "/home/scan", engine.port(),
                                           {{"Authorization", "Bearer " + engine.token().toUtf8()},
                                            {"Content-Type", "application/json"}},
                                           "{}"));
}

// Lets the event loop run for ms real milliseconds, so that a reply already on its way can arrive,
// then looks at the socket. The state is checked as well because a connection closed without a
// byte would otherwise pass for one that waits.
bool stillWaiting(QTcpSocket& socket, int ms = 300) {
    QTest::qWait(ms);
    return socket.bytesAvailable() == 0 && socket.state() == QAbstractSocket::ConnectedState;
}

// Returns the first match, or an empty object when the id is missing. Reads from an empty object
// give false or "", so a check that something is not set also passes for an unknown id and needs a
// positive check beside it.
QJsonObject byId(const QJsonArray& list, const QString& id) {
    for (const QJsonValue& v : list)
        if (v.toObject().value("id").toString() == id)
            return v.toObject();
    return {};
}

// Reads /status anew on each call, so the counts reflect whatever the test did just before.
QJsonObject homeCounts(const DemoEngineProcess& engine) {
    return engine.get("/status").object().value("home").toObject();
}

} // namespace

// Each slot starts its own engine, because approvals, scans, scenarios and clock moves stay in the
// engine for the rest of a slot. Within a slot the order of the steps therefore matters.
class EngineHomeTest : public QObject {
    Q_OBJECT

private slots:
    void networksAndTheirDevices() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        const QJsonObject answer = engine.get("/home/networks").object();
        const QString current = answer["current"].toString();
        // Ids can hold spaces, so they cannot go into a query string as they are.
        QVERIFY(current.contains(' '));
        const QJsonArray networks = answer["networks"].toArray();
        QCOMPARE(networks.size(), 3);
        const QJsonObject inUse = byId(networks, current);
        QVERIFY(inUse["connected"].toBool());
        QVERIFY(!inUse["home"].toBool());
        int inRange = 0;
        QString wired;
        QString cafe;
        // Picks the other two networks by what they are, not by their place in the list: with
        // three entries, taking away the one in use and the wired one leaves a single id for cafe.
        for (const QJsonValue& v : networks) {
            const QJsonObject n = v.toObject();
            inRange += n["in_range"].toBool() ? 1 : 0;
            if (n["kind"] == "wired")
                wired = n["id"].toString();
            else if (n["id"] != current)
                cafe = n["id"].toString();
        }
        // Two of the three are in range and the wired one is not, which leaves the network in use
        // and the other wireless one.
        QCOMPARE(inRange, 2);
        QVERIFY(!byId(networks, wired)["in_range"].toBool());
        QVERIFY(byId(networks, wired)["home"].toBool());
        // Without Location the Wi-Fi name is hidden.
        QCOMPARE(engine.post("/demo/permissions/location", {{"status", "off"}}).status, 200);
        // The type of wifi_name tells the cases apart: an object while Location is off, a plain
        // string once it is allowed. A toString() on the object would just give "".
        QVERIFY(engine.get("/home/networks").object()["wifi_name"].isObject());
        QCOMPARE(engine.post("/demo/permissions/location", {{"status", "allowed"}}).status, 200);
        QCOMPARE(engine.get("/home/networks").object()["wifi_name"].toString(), inUse["name"].toString());

        // The network in use waits for the user's answer; the question is in /status.
        QJsonObject devices = engine.get("/home/devices").object();
        QVERIFY(!devices.contains("result"));
        QCOMPARE(devices["stored"], false);
        QCOMPARE(homeCounts(engine)["ask"].toString(), inUse["name"].toString());
        QCOMPARE(homeCounts(engine)["devices"].toInt(), 0);

        // The query sends the space as "+".
        QByteArray query = wired.toUtf8();
        query.replace(' ', '+');
        devices = engine.get("/home/devices?network=" + query).object();
        // The wired network is out of range, so its devices can only come from an earlier scan;
        // that is why the answer is marked stored and carries scanned_at.
        QCOMPARE(devices["stored"], true);
        QVERIFY(devices["result"].toObject()["devices"].toArray().size() > 0);
        QVERIFY(devices["result"].toObject().contains("scanned_at"));
        QByteArray cafeQuery = cafe.toUtf8();
        cafeQuery.replace(' ', '+');
        devices = engine.get("/home/devices?network=" + cafeQuery).object();
        // Neither approved nor scanned before: the answer has no result key at all, which differs
        // from a result with an empty device list.
        QVERIFY(!devices.contains("result"));
        QCOMPARE(devices["approved"], false);
        // An id that matches no network gives 404 on all three routes, not an empty answer.
        QCOMPARE(engine.get("/home/devices?network=nothing+here").status, 404);
        QCOMPARE(engine.post("/home/networks/approve", {{"id", "nothing"}}).status, 404);
        QCOMPARE(engine.post("/home/networks/forget", {{"id", "nothing"}}).status, 404);
    }

    void approveAndScan() {
        DemoEngineProcess engine(0, 3);
        QVERIFY(engine.started());
        const QString current = engine.get("/home/networks").object()["current"].toString();
        // Not the user's network yet: a scan answers at once with nothing found.
        HttpReply reply = engine.post("/home/scan");
        QCOMPARE(reply.status, 200);
        QVERIFY(!reply.object().contains("result"));

        QCOMPARE(engine.post("/home/networks/approve", {{"id", current}}).status, 200);
        // Approving settles the question, so "ask" turns from the network's name into null.
        QVERIFY(homeCounts(engine)["ask"].isNull());
        auto first = beginScan(engine);
        QVERIFY(stillWaiting(*first));
        // Started while the first scan is still open, to show that a second request joins the
        // running scan.
        auto second = beginScan(engine);
        QVERIFY(stillWaiting(*second, 100));
        // Meanwhile the devices say "scanning", and /health still answers.
        QCOMPARE(engine.get("/home/devices").object()["scanning"], true);
        QCOMPARE(engine.get("/health").status, 200);
        // The scan follows the demo clock, not real time: after 2 seconds the reply is still held
        // back, and 4 more, 6 in all, let both sockets finish.
        QVERIFY(engine.advance(2));
        QVERIFY(stillWaiting(*first, 200));
        QVERIFY(engine.advance(4));
        const QJsonObject a = RawHttp::finish(*first).object();
        const QJsonObject b = RawHttp::finish(*second).object();
        QCOMPARE(a, b); // the second scan waited for the same one
        const QJsonArray found = a["result"].toObject()["devices"].toArray();
        QCOMPARE(found.size(), 8);
        QCOMPARE(a["scanning"], false);
        QJsonObject router;
        int risky = 0;
        // A set, because several issues may point to the same page: the check below asks for two
        // different addresses, not two issues.
        QSet<QString> links;
        for (const QJsonValue& v : found) {
            const QJsonObject d = v.toObject();
            if (d["router"].toBool())
                router = d;
            // Counts devices with at least one issue, not the issues themselves. The router has 2
            // issues but adds 1, and the "issues" count of /status has to follow the same rule.
            risky += d["issues"].toArray().isEmpty() ? 0 : 1;
            for (const QJsonValue& i : d["issues"].toArray())
                if (i.toObject().contains("admin_url"))
                    links << i.toObject()["admin_url"].toString();
        }
        QCOMPARE(router["issues"].toArray().size(), 2);
        QCOMPARE(router["issues"].toArray()[0].toObject()["admin_url"], "http://192.168.1.1/");
        QVERIFY(links.size() >= 2);
        QCOMPARE(homeCounts(engine)["devices"].toInt(), 8);
        QCOMPARE(homeCounts(engine)["issues"].toInt(), risky);

        // Forgetting clears "home" and the devices seen.
        QCOMPARE(engine.post("/home/networks/forget", {{"id", current}}).status, 200);
        QVERIFY(!engine.get("/home/devices").object().contains("result"));
        QCOMPARE(homeCounts(engine)["devices"].toInt(), 0);
        // The forgotten network is still the one in use, so the engine asks about it again.
        QCOMPARE(homeCounts(engine)["ask"].toString().isEmpty(), false);
    }

    // The values are pinned to the demo data, so a change there has to be made here too.
    void wifiAnswer() {
        DemoEngineProcess engine(0, 3);
        QVERIFY(engine.started());
        const QJsonObject wifi = engine.get("/home/wifi").object();
        QCOMPARE(wifi["band"], "2.4 GHz");
        QCOMPARE(wifi["channel"].toInt(), 6);
        QCOMPARE(wifi["quality"], "good");
        QCOMPARE(wifi["recommended_channel"].toInt(), 11);
        QCOMPARE(wifi["rate_mbps"].toDouble(), 573.5);
        // 0.4 has no exact binary form, but QCOMPARE compares doubles with a small tolerance.
        QCOMPARE(wifi["tx_mbps"].toDouble(), 0.4);
        const QJsonArray checks = wifi["checks"].toArray();
        QCOMPARE(checks.size(), 3);
        int failed = 0;
        for (const QJsonValue& c : checks)
            failed += c.toObject()["ok"].toBool() ? 0 : 1;
        QCOMPARE(failed, 1);
        const QJsonArray spectrum = wifi["spectrum"].toArray();
        QCOMPARE(spectrum.size(), 24);
        QSet<QString> bands;
        QSet<int> six;
        // Each flag needs just one matching entry somewhere in the spectrum, so together they make
        // sure that every special case occurs in the demo data.
        bool hidden = false, noBssid = false, yours = false, mine = false;
        double widest = 0;
        for (const QJsonValue& v : spectrum) {
            const QJsonObject e = v.toObject();
            bands << e["band"].toString();
            // Channel numbers repeat between bands, 5 for one also exists at 2.4 GHz, so only the
            // 6 GHz entries go into this set.
            if (e["band"] == "6 GHz")
                six << e["channel"].toInt();
            // A name of nothing but spaces counts as hidden too, as does a missing ssid, which
            // reads as "".
            hidden = hidden || e["ssid"].toString().trimmed().isEmpty();
            noBssid = noBssid || !e.contains("bssid");
            yours = yours || e["yours"].toBool();
            widest = std::max(widest, e["width_mhz"].toDouble());
            // The entry of the network in use must agree with the channel 6 given at the top of
            // the answer.
            if (e["mine"].toBool()) {
                mine = true;
                QCOMPARE(e["dbm"].toInt(), -70);
                QCOMPARE(e["channel"].toInt(), 6);
            }
        }
        QCOMPARE(bands, (QSet<QString>{"2.4 GHz", "5 GHz", "6 GHz"}));
        QVERIFY(six.contains(5) && six.contains(197));
        QVERIFY(hidden && noBssid && yours && mine);
        QCOMPARE(widest, 160.0);
    }

    void monitorSettingIsABoolean() {
        DemoEngineProcess engine(0, 3);
        QVERIFY(engine.started());
        QCOMPARE(engine.get("/settings").object()["home_monitor"], false);
        // The text "on" is refused, not converted; only a JSON boolean is taken.
        QCOMPARE(engine.send("PUT", "/settings", R"({"home_monitor":"on"})").status, 422);
        QCOMPARE(engine.send("PUT", "/settings", R"({"home_monitor":true})").status, 200);
        QCOMPARE(engine.get("/settings").object()["home_monitor"], true);
    }

    // The three scenarios run one after another on the same engine, each posted over the state the
    // one before it left.
    void scenarios() {
        DemoEngineProcess engine(0, 3);
        QVERIFY(engine.started());
        QCOMPARE(engine.post("/demo/scenario/engine-scanning").status, 200);
        QJsonObject devices = engine.get("/home/devices").object();
        QCOMPARE(devices["scanning"], true);
        QVERIFY(!devices.contains("result"));
        // The scenario starts in the middle of a scan: it still runs after 19 demo seconds and is
        // over after 19 + 2 = 21.
        QVERIFY(engine.advance(19));
        QCOMPARE(engine.get("/home/devices").object()["scanning"], true);
        QVERIFY(engine.advance(2));
        devices = engine.get("/home/devices").object();
        QCOMPARE(devices["scanning"], false);
        QCOMPARE(devices["result"].toObject()["devices"].toArray().size(), 8);

        QCOMPARE(engine.post("/demo/scenario/mac-location").status, 200);
        QCOMPARE(engine.get("/home/wifi").object()["needs_location"], true);
        // Allowing Location is enough to clear needs_location and bring the Wi-Fi name back; the
        // scenario need not be posted again.
        QCOMPARE(engine.post("/demo/permissions/location", {{"status", "allowed"}}).status, 200);
        QCOMPARE(engine.get("/home/wifi").object()["needs_location"], false);
        QVERIFY(engine.get("/home/networks").object()["wifi_name"].isString());

        QCOMPARE(engine.post("/demo/scenario/wifi-cable").status, 200);
        QCOMPARE(engine.get("/home/wifi").object()["connected"], false);
        const QJsonObject networks = engine.get("/home/networks").object();
        // Wi-Fi is not connected here, yet there is a current network: the wired one takes its
        // place and is the connected one.
        const QJsonObject wired = byId(networks["networks"].toArray(), networks["current"].toString());
        QCOMPARE(wired["kind"], "wired");
        QCOMPARE(wired["connected"], true);
    }
};

// The .moc include has to stay below the class: the code that moc generates for Q_OBJECT needs the
// full class definition.
TALVIX_TEST_GUILESS_MAIN(EngineHomeTest)
#include "engine_home_test.moc"
