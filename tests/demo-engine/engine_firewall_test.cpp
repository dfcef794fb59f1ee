// The demo engine's firewall and protective DNS: the Windows Firewall profiles, the Talvix
// Firewall group and its custom rules with their checks, the macOS form of its scenario, and the
// DNS switch with its declined and unsupported scenarios.

#include "support/demo_engine_process.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTest>

using namespace talvix::test;

namespace {

// Each test drives the firewall or DNS paths of its own engine and reads the state back after a
// change, because a good status alone does not show that anything was stored. Custom rules exist
// only inside the Talvix group, so the tests that add one create the group first. The helpers turn
// a reply into its array of rules and build a complete rule that a test can then spoil in one
// place. Refusals are told apart by status: 422 for a bad body, 404 for something that is not
// there, 409 for a clash with the current state.
QJsonArray arrayOf(const HttpReply& reply) {
    return QJsonDocument::fromJson(reply.body).array();
}

// Gives the members an add has to carry, with defaults that are accepted as they stand, so a row
// can change one of them and know what caused the refusal. There is no "enabled" member: the
// engine adds it when it stores the rule.
QJsonObject engineFirewallRule(const QString& name, const QString& port = "80", const QString& program = "") {
    return {{"name", name}, {"direction", "Outbound"}, {"action", "Block"}, {"protocol", "TCP"},
            {"port", port}, {"program", program}};
}

} // namespace

class EngineFirewallTest : public QObject {
    Q_OBJECT

private slots:
    void windowsFirewallAndTheGroup() {
        DemoEngineProcess engine(50, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        QJsonObject state = engine.get("/network/firewall").object();
        QCOMPARE(state["supported"], QJsonValue(true));
        // One profile that is off is enough for the firewall to count as not enabled: domain and
        // private are on here, public is not.
        QCOMPARE(state["enabled"], QJsonValue(false));
        QCOMPARE(state["mac"], QJsonValue(false));
        QCOMPARE(state["profiles"].toObject(),
                 (QJsonObject{{"domain", true}, {"private", true}, {"public", false}}));
        QCOMPARE(state["talvix"].toObject(), (QJsonObject{{"created", false}, {"active", false}}));
        // Reading the rules without a group gives an empty array and not an error, unlike the
        // writes that follow.
        QCOMPARE(arrayOf(engine.get("/network/firewall/talvix/rules")), QJsonArray());

        // Without the group: no policy, no rules.
        QCOMPARE(engine.post("/network/firewall/talvix", {{"on", true}}).status, 409);
        QCOMPARE(engine.post("/network/firewall/talvix/rules", engineFirewallRule("Web")).status, 404);
        QCOMPARE(engine.post("/network/firewall/talvix/delete").status, 404);

        QCOMPARE(engine.post("/network/firewall/talvix/create").status, 200);
        // A second create is refused, so it cannot reset a group that already exists.
        QCOMPARE(engine.post("/network/firewall/talvix/create").status, 409);
        const QJsonArray rules = arrayOf(engine.get("/network/firewall/talvix/rules"));
        // A new group comes with two rules, one switched on and one switched off, in this order.
        // Later checks rely on their names and positions.
        QCOMPARE(rules.size(), 2);
        QCOMPARE(rules[0].toObject(), (QJsonObject{{"name", "Block Game"},
                                                   {"enabled", true},
                                                   {"action", "Block"},
                                                   {"direction", "Outbound"},
                                                   {"program", "C:\\Games\\game.exe"},
                                                   {"port", "27015"},
                                                   {"protocol", "UDP"}}));
        QCOMPARE(rules[1]["name"], QJsonValue("Allow NAS"));
        QCOMPARE(rules[1]["enabled"], QJsonValue(false));
        QCOMPARE(rules[1]["direction"], QJsonValue("Inbound"));

        // The switch takes a JSON boolean; the text "yes" is refused and not read as true.
        QCOMPARE(engine.post("/network/firewall/talvix", {{"on", "yes"}}).status, 422);
        QCOMPARE(engine.post("/network/firewall/talvix", {{"on", true}}).status, 200);
        QCOMPARE(engine.get("/network/firewall").object()["talvix"].toObject()["active"], QJsonValue(true));

        QCOMPARE(engine.post("/network/firewall/talvix/rules/toggle", {{"name", "Allow NAS"}, {"on", true}})
                     .status,
                 200);
        // The rule is read at the same position as before: toggling changes it in place and does
        // not move it.
        QCOMPARE(arrayOf(engine.get("/network/firewall/talvix/rules"))[1].toObject()["enabled"],
                 QJsonValue(true));
        QCOMPARE(
            engine.post("/network/firewall/talvix/rules/toggle", {{"name", "Nope"}, {"on", true}}).status,
            404);
        QCOMPARE(engine.post("/network/firewall/talvix/rules/delete", {{"name", "Nope"}}).status, 404);
        QCOMPARE(engine.post("/network/firewall/talvix/rules/delete", {{"name", "Block Game"}}).status, 200);
        QCOMPARE(arrayOf(engine.get("/network/firewall/talvix/rules")).size(), 1);

        // Deleting the group takes its remaining rule and its active state with it, so what is
        // read next equals the state before the group was made.
        QCOMPARE(engine.post("/network/firewall/talvix/delete").status, 200);
        state = engine.get("/network/firewall").object();
        QCOMPARE(state["talvix"].toObject(), (QJsonObject{{"created", false}, {"active", false}}));
        QCOMPARE(arrayOf(engine.get("/network/firewall/talvix/rules")), QJsonArray());

        // Enabling covers all profiles: the public one, which was off at the start, is now on, and
        // that makes the firewall as a whole enabled.
        QCOMPARE(engine.post("/network/firewall/enable").status, 200);
        state = engine.get("/network/firewall").object();
        QCOMPARE(state["enabled"], QJsonValue(true));
        QCOMPARE(state["profiles"].toObject()["public"], QJsonValue(true));
    }

    void newRulesAreChecked_data() {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("detail");
        QJsonObject r = engineFirewallRule("Web");
        QTest::newRow("fine") << r << 200 << "";
        // Ports travel as text and are kept as written: "080" must come back as "080" and not as
        // "80".
        QTest::newRow("leading zero kept") << engineFirewallRule("Zero", "080") << 200 << "";
        QTest::newRow("program only") << engineFirewallRule("Prog", "", "C:\\a.exe") << 200 << "";
        QTest::newRow("taken") << engineFirewallRule("Block Game") << 409
                               << "A rule with that name already exists.";
        // Names are compared without regard to case, so this clashes with the "Block Game" rule
        // that comes with the group.
        QTest::newRow("taken in another case")
            << engineFirewallRule("bLOCK gAME") << 409 << "A rule with that name already exists.";
        // A name of nothing but spaces counts as empty.
        QTest::newRow("empty name") << engineFirewallRule("  ") << 422 << "";
        // This row and the next lie just outside and well outside the range of TCP and UDP ports,
        // 1 to 65535; the one after that has a letter o in place of a zero.
        QTest::newRow("port 0") << engineFirewallRule("P", "0") << 422 << "";
        QTest::newRow("port 70000") << engineFirewallRule("P", "70000") << 422 << "";
        QTest::newRow("port 8o") << engineFirewallRule("P", "8o") << 422 << "";
        r = engineFirewallRule("D");
        // The choices must be spelled as the engine knows them; a short form of "Outbound" is
        // refused.
        r["direction"] = "out";
        QTest::newRow("direction") << r << 422 << "";
        r = engineFirewallRule("A");
        r["action"] = "Deny";
        QTest::newRow("action") << r << 422 << "";
        r = engineFirewallRule("Pr");
        r["protocol"] = "ICMP";
        QTest::newRow("protocol") << r << 422 << "";
        r = engineFirewallRule("N");
        // The same port as in the default rule, but as a JSON number. The type alone makes it
        // fail.
        r["port"] = 80;
        QTest::newRow("port as a number") << r << 422 << "";
        r = engineFirewallRule("M");
        // A member that is left out is refused.
        r.remove("program");
        QTest::newRow("program missing") << r << 422 << "";
    }
    void newRulesAreChecked() {
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        QFETCH(QString, detail);
        DemoEngineProcess engine(50, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        // Without the group, an add would answer 404 and the checks on the body would not be
        // reached.
        QCOMPARE(engine.post("/network/firewall/talvix/create").status, 200);
        const HttpReply reply = engine.post("/network/firewall/talvix/rules", body);
        QCOMPARE(reply.status, status);
        if (!detail.isEmpty())
            QCOMPARE(reply.detail(), detail);
        const QJsonArray rules = arrayOf(engine.get("/network/firewall/talvix/rules"));
        // The group's two rules are there from the start, so an accepted rule makes three and a
        // refused one leaves two.
        QCOMPARE(rules.size(), status == 200 ? 3 : 2);
        if (status == 200) {
            QJsonObject stored = body;
            // Apart from "enabled", which a new rule gets as true, the stored rule must equal what
            // was sent, member for member. It is added at the end of the list.
            stored["enabled"] = true;
            QCOMPARE(rules.last().toObject(), stored);
        }
    }

    void writesLetReadsThrough() {
        // Started with 1 where the other tests here use 50, because this one needs the write to be
        // still waiting after the pause of 100 ms below.
        DemoEngineProcess engine(1, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        const QByteArray auth = "Bearer " + engine.token().toUtf8();
        // Sent on a raw socket so that the test goes on while the write is held; the token header
        // therefore has to be given by hand.
        auto write =
            RawHttp::begin(engine.port(), RawHttp::request("POST", "/network/firewall/enable", engine.port(),
                                                           {{"Authorization", auth}}));
        // Lets the engine take up the write first. Otherwise the read might simply arrive before
        // it and prove nothing.
        QTest::qWait(100);
        // The read is answered while the write still waits for its end.
        QCOMPARE(engine.get("/network/firewall").object()["enabled"], QJsonValue(false));
        QCOMPARE(write->bytesAvailable(), 0);
        // Waits for the write to end. The firewall reads as enabled only from then on, so a read
        // made during the write sees the old state.
        QCOMPARE(RawHttp::finish(*write).status, 200);
        QCOMPARE(engine.get("/network/firewall").object()["enabled"], QJsonValue(true));
    }

    void macForm() {
        DemoEngineProcess engine(50, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        QCOMPARE(engine.post("/demo/scenario/mac-firewall").status, 200);
        QJsonObject state = engine.get("/network/firewall").object();
        QCOMPARE(state["mac"], QJsonValue(true));
        QCOMPARE(state["enabled"], QJsonValue(true));
        QVERIFY(state["stealth"].isBool() && state["block_all"].isBool());
        const QJsonArray apps = state["apps"].toArray();
        // Counts the apps marked as the system's own. Four of the seven are, which leaves three
        // others.
        int system = 0;
        for (const QJsonValue& a : apps)
            system += a["system"].toBool() ? 1 : 0;
        QCOMPARE(apps.size(), 7);
        QCOMPARE(system, 4);

        // A setting the engine does not know is a bad body, 422, while an app path that is not
        // listed is a 404.
        QCOMPARE(engine.post("/network/firewall/setting", {{"setting", "airplane"}, {"on", true}}).status,
                 422);
        QCOMPARE(engine.post("/network/firewall/setting", {{"setting", "block_all"}, {"on", true}}).status,
                 200);
        QCOMPARE(engine.get("/network/firewall").object()["block_all"], QJsonValue(true));
        // Taken from the engine's list, because an app can be changed only by a path that is on
        // it.
        const QString path = apps[0]["path"].toString();
        QCOMPARE(engine.post("/network/firewall/app", {{"path", "/nowhere"}, {"allow", false}}).status, 404);
        QCOMPARE(engine.post("/network/firewall/app", {{"path", path}, {"allow", false}}).status, 200);
        QCOMPARE(engine.get("/network/firewall").object()["apps"].toArray()[0].toObject()["allowed"],
                 QJsonValue(false));
    }

    void dns_data() {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("onAfter");
        QTest::newRow("switched on") << "" << true << 200 << true;
        // A declined change still answers 200. Only the "on" in the reply tells that nothing was
        // switched, so a client must not go by the status.
        QTest::newRow("declined") << "dns-declined" << true << 200 << false;
        QTest::newRow("unsupported") << "dns-unsupported" << false << 409 << false;
    }
    void dns() {
        QFETCH(QString, scenario);
        QFETCH(bool, supported);
        QFETCH(int, status);
        QFETCH(bool, onAfter);
        DemoEngineProcess engine(50, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        if (!scenario.isEmpty())
            QCOMPARE(engine.post("/demo/scenario/" + scenario.toUtf8()).status, 200);
        QCOMPARE(engine.get("/network/dns").object(), (QJsonObject{{"supported", supported}, {"on", false}}));
        // This is expected in the unsupported row too, where a well-formed request gets 409. So
        // the body is checked before the support.
        QCOMPARE(engine.post("/network/dns", {{"on", "on"}}).status, 422);
        const HttpReply reply = engine.post("/network/dns", {{"on", true}});
        QCOMPARE(reply.status, status);
        if (status == 200)
            QCOMPARE(reply.object()["on"], QJsonValue(onAfter));
        // Read again from the engine, since the reply is only looked at when the status is 200.
        // After a 409 this is what shows that DNS stayed off.
        QCOMPARE(engine.get("/network/dns").object()["on"], QJsonValue(onAfter));
    }
};

TALVIX_TEST_GUILESS_MAIN(EngineFirewallTest)
#include "engine_firewall_test.moc"
