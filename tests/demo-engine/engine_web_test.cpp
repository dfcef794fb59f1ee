// The demo engine's web and network answers: blocked-site events, link verdicts, trusted sites,
// the browser-extension set-up, the password check and the fixed network reads.

#include "support/demo_engine_process.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTest>
#include <QUrl>

using namespace talvix::test;

namespace {

// Anything but a JSON array in the body gives an empty array.
QJsonArray engineWebArrayOf(const HttpReply& reply) {
    return QJsonDocument::fromJson(reply.body).array();
}

QJsonObject objectOf(const HttpReply& reply) {
    return QJsonDocument::fromJson(reply.body).object();
}

QString hostOf(const QString& url) {
    const QUrl parsed(url);
    return parsed.host().isEmpty() ? url : parsed.host();
}

} // namespace

// As each test, and each data row, starts an engine of its own, a site allowed or a scenario set
// in one cannot affect the counts in another.
class EngineWebTest : public QObject {
    Q_OBJECT

private slots:
    void eventsCoverEveryKindTheCardShows() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        const QJsonArray events = engineWebArrayOf(engine.get("/web/events"));
        QCOMPARE(events.size(), 8);
        QSet<QString> hosts;
        QSet<QString> verdicts;
        bool numeric = false;
        QString newest = events.first()["time"].toString();
        for (const QJsonValue& e : events) {
            // Times are compared as text, each against the one before, so the list must run from
            // newest to oldest. The first entry is compared with itself and passes; equal times
            // are allowed.
            QVERIFY(e["time"].toString() <= newest);
            newest = e["time"].toString();
            hosts.insert(hostOf(e["url"].toString()));
            verdicts.insert(e["verdict"].toString());
            // At least one event must give its category as a number, so that readers of the list
            // meet that form as well.
            numeric = numeric || e["category"].isDouble();
        }
        // Eight events but seven hosts, so exactly one host occurs twice.
        QCOMPARE(hosts.size(), 7); // six hosts and a bare word
        QVERIFY(hosts.contains("winprize"));
        QCOMPARE(verdicts, (QSet<QString>{"malicious", "suspicious"}));
        QVERIFY(numeric);
    }

    void checkJudgesLinks_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("reason");
        QTest::newRow("good") << "https://www.google.com/search?q=x"
                              << "safe"
                              << "google.com" << false;
        // No scheme is given, yet the host is still found and the path cut off.
        QTest::newRow("lookalike") << "paypa1-secure.com/login"
                                   << "suspicious"
                                   << "paypa1-secure.com" << true;
        QTest::newRow("blocked") << "http://crypto-doubler.io/x"
                                 << "malicious"
                                 << "crypto-doubler.io" << true;
        QTest::newRow("other") << "https://example.org"
                               << "unknown"
                               << "example.org" << false;
        // A link without a host is no error: the status is 200 as for the other rows, with an
        // empty host and the verdict "unknown".
        QTest::newRow("no host") << "justaword"
                                 << "unknown"
                                 << "" << false;
        // The brackets belong to the host and are kept, while the port is dropped.
        QTest::newRow("ipv6") << "http://[::1]:8080/"
                              << "unknown"
                              << "[::1]" << false;
    }
    void checkJudgesLinks() {
        QFETCH(QString, url);
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        const HttpReply reply = engine.post("/web/check", {{"url", url}});
        QCOMPARE(reply.status, 200);
        const QJsonObject answer = objectOf(reply);
        // QTEST compares with the column of that name in the current row, so the expected values
        // need no QFETCH.
        QTEST(answer["verdict"].toString(), "verdict");
        QTEST(answer["host"].toString(), "host");
        QTEST(!answer["reason"].toString().isEmpty(), "reason");
    }

    void allowingASiteDropsItsEventsAndTrustsIt() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        QCOMPARE(engine.post("/web/allow", {{"domain", ""}}).status, 422);
        QCOMPARE(engine.post("/web/allow", {{"domain", "secure-paypa1-login.com"}}).status, 200);
        const QJsonArray events = engineWebArrayOf(engine.get("/web/events"));
        // Allowing one domain takes away both of its events, 8 - 2 = 6, and the loop makes sure
        // that the right ones went.
        QCOMPARE(events.size(), 6);
        for (const QJsonValue& e : events)
            QVERIFY(!e["url"].toString().contains("paypa1"));
        // The site is now trusted as well: a link on it with another path is judged safe.
        QCOMPARE(
            objectOf(engine.post("/web/check", {{"url", "http://secure-paypa1-login.com/x"}}))["verdict"],
            QJsonValue("safe"));
    }

    void extensionSetUpNamesWhatToPickAndReportsTheExtensionLater() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        QCOMPARE(engine.post("/demo/scenario/extension-away").status, 200);
        const QJsonObject setup = objectOf(engine.get("/web/extension"));
        QStringList installed;
        for (const QJsonValue& b : setup["browsers"].toArray()) {
            // The paths are checked for every browser, installed or not.
            QVERIFY(b["exe"].toString().startsWith("C:\\"));
            if (b["installed"].toBool())
                installed << b["name"].toString();
        }
        // A list and not a set, so the order in which the engine names the browsers matters too.
        QCOMPARE(installed, (QStringList{"Chrome", "Firefox", "Opera"}));

        QCOMPARE(engine.post("/web/extension/setup", {{"browser", "Netscape"}}).status, 404);
        const QString pick =
            objectOf(engine.post("/web/extension/setup", {{"browser", "Firefox"}}))["pick"].toString();
        // What the user has to pick depends on the browser: here a single .xpi file inside the
        // engine's own home folder, for the other one something that does not end that way.
        QVERIFY(pick.startsWith(engine.home()));
        QVERIFY(pick.endsWith(".xpi"));
        QVERIFY(!objectOf(engine.post("/web/extension/setup", {{"browser", "Chrome"}}))["pick"]
                     .toString()
                     .endsWith(".xpi"));

        // Read before time moves on. After 11 simulated seconds the value must be later, compared
        // as text, which shows that the extension has reported again.
        const QString away = engine.get("/status").object()["web"].toObject()["extension_seen"].toString();
        QVERIFY(engine.advance(11));
        QVERIFY(engine.get("/status").object()["web"].toObject()["extension_seen"].toString() > away);
    }

    void blocklistScenarioEmptiesTheSizesAndTheSwitchFollowsSettings() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        QCOMPARE(engine.post("/demo/scenario/blocklist-empty").status, 200);
        // The scenario empties the list sizes and this request turns the switch off. Both are then
        // read from one status answer, so neither may undo the other.
        QCOMPARE(engine.send("PUT", "/settings", R"({"web_protection":false})").status, 200);
        const QJsonObject web = engine.get("/status").object()["web"].toObject();
        QCOMPARE(web["domains"].toInteger(), 0);
        QCOMPARE(web["urls"].toInteger(), 0);
        QCOMPARE(web["enabled"], QJsonValue(false));
    }

    void passwordCheckCountsLeaksAndNeverEchoesABadBody_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // A count of -1 marks the rows whose body is refused; those have no count to compare. Zero
        // is a real answer: a password not seen in any leak.
        QTest::addColumn<qint64>("times");
        QTest::newRow("password") << QByteArray(R"({"password":"password"})") << 200 << qint64(9545824);
        QTest::newRow("qwerty") << QByteArray(R"({"password":"qwerty"})") << 200 << qint64(1234567);
        QTest::newRow("unknown") << QByteArray(R"({"password":"Tr0ub4dor&3 horse"})") << 200 << qint64(0);
        QTest::newRow("number") << QByteArray(R"({"password":8675309})") << 422 << qint64(-1);
        // The refused bodies hold something that looks like a password, under a wrong key or
        // outside an object, so the test can search the reply for it.
        QTest::newRow("wrong key") << QByteArray(R"({"pass":"hunter2secret"})") << 422 << qint64(-1);
        QTest::newRow("not an object") << QByteArray(R"("hunter2secret")") << 422 << qint64(-1);
    }
    void passwordCheckCountsLeaksAndNeverEchoesABadBody() {
        QFETCH(QByteArray, body);
        QFETCH(qint64, times);
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        const HttpReply reply = engine.send("POST", "/privacy/password-check", body);
        QTEST(reply.status, "status");
        if (times >= 0) {
            QCOMPARE(objectOf(reply)["times_seen"].toInteger(), times);
        } else {
            // An error text that quotes the bad input would give the password back to the caller.
            // Both fragments are looked for in every refused row, whichever of them was sent.
            QVERIFY(!reply.body.contains("hunter2") && !reply.body.contains("8675309"));
        }
    }

    void networkReadsHaveTheirShapes() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        const QJsonObject firewall = objectOf(engine.get("/network/firewall"));
        QCOMPARE(firewall["mac"], QJsonValue(false));
        QVERIFY(firewall["talvix"].isObject());
        for (const QJsonValue& rule : engineWebArrayOf(engine.get("/network/firewall/talvix/rules"))) {
            // Each of these must be text, the port included, so a port sent as a number fails
            // here.
            for (const char* key : {"name", "action", "direction", "program", "port", "protocol"})
                QVERIFY2(rule[key].isString(), key);
            QVERIFY(rule["enabled"].isBool());
        }
        QVERIFY(objectOf(engine.get("/network/wifi"))["ssid"].isString());
        const QJsonArray apps = engineWebArrayOf(engine.get("/network/connections"));
        QVERIFY(!apps.isEmpty());
        for (const QJsonValue& a : apps)
            QVERIFY(a["connections"].toInteger() >= a["remotes"].toArray().size());
    }
};

// The test class is declared in this .cpp file, so its moc output has to be included below it for
// the build to link.
TALVIX_TEST_GUILESS_MAIN(EngineWebTest)
#include "engine_web_test.moc"
