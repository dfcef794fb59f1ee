// The demo engine's exclusion rules: the three it starts with, what an add accepts and refuses,
// removal by the rule's three members, and the many-exclusions scenario.

#include "support/demo_engine_process.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace talvix::test;

namespace {

// Each test starts an engine process of its own, changes the exclusion rules over HTTP and then
// reads the list back from /exclusions, so the stored state is checked as well as the reply. The
// two helpers are the common ground: one builds a rule in the JSON form the engine answers with,
// the other fetches the current list. A fresh engine per test, and per data row of the add test,
// means that each run begins with the same three rules and none depends on what another left
// behind. Rules are compared as whole objects, so an extra or a missing member fails a test too.
QJsonObject rule(const char* type, const QString& value, const char* scope) {
    return {{"type", type}, {"value", value}, {"scope", scope}};
}

QJsonArray rulesOf(const DemoEngineProcess& engine) {
    return engine.get("/exclusions").object()["rules"].toArray();
}

} // namespace

class EngineExclusionsTest : public QObject {
    Q_OBJECT

private slots:
    void threeRulesToStartWith() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        const QJsonArray rules = rulesOf(engine);
        QCOMPARE(rules.size(), 3);
        // The types are gathered in list order and compared as a list, so this fixes the order of
        // the starting rules and not just which ones are there.
        QStringList types;
        for (const QJsonValue& r : rules) {
            types << r["type"].toString();
            QVERIFY(!r["value"].toString().isEmpty());
        }
        QCOMPARE(types, QStringList({"path", "extension", "process"}));
        QCOMPARE(rules[1].toObject(), rule("extension", ".iso", "scan"));
    }

    // Each row is a raw request body with the status it must get. The bodies are raw strings, so
    // the two backslashes in C:\\Games are the JSON escape for a single one.
    void adding_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("path") << QByteArray(R"({"type":"path","value":"C:\\Games\\*","scope":"all"})") << 200;
        QTest::newRow("program") << QByteArray(R"({"type":"process","value":"C:\\a.exe","scope":"realtime"})")
                                 << 200;
        QTest::newRow("detection, scans")
            << QByteArray(R"({"type":"threat","value":"EICAR","scope":"scan"})") << 200;
        QTest::newRow("no scope is all") << QByteArray(R"({"type":"extension","value":".vhd"})") << 200;
        QTest::newRow("1,024 characters")
            << QByteArray(R"({"type":"threat","value":")" + QByteArray(1024, 'a') + R"(","scope":"all"})")
            << 200;
        // The character 0xE9 takes two bytes in UTF-8, so this value is 1,024 characters but 2,048
        // bytes. It must pass, which shows that the limit counts characters; a limit on bytes
        // would refuse it.
        QTest::newRow("1,024 characters, not bytes")
            << (R"({"type":"threat","value":")" + QString(1024, QChar(0xE9)).toUtf8() + R"(","scope":"all"})")
            << 200;
        // One character over the limit. With the accepted row of 1,024 it pins the boundary from
        // both sides.
        QTest::newRow("1,025 characters")
            << QByteArray(R"({"type":"threat","value":")" + QByteArray(1025, 'a') + R"(","scope":"all"})")
            << 422;
        QTest::newRow("unknown type")
            << QByteArray(R"({"type":"registry","value":"x","scope":"all"})") << 422;
        QTest::newRow("unknown scope")
            << QByteArray(R"({"type":"path","value":"x","scope":"weekly"})") << 422;
        // A missing scope is accepted, but one that is present with the wrong JSON type is refused
        // and does not fall back to the default.
        QTest::newRow("scope not a text") << QByteArray(R"({"type":"path","value":"x","scope":1})") << 422;
        QTest::newRow("empty value") << QByteArray(R"({"type":"path","value":"","scope":"all"})") << 422;
        QTest::newRow("no value") << QByteArray(R"({"type":"path","scope":"all"})") << 422;
    }
    void adding() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        const HttpReply reply = engine.send("POST", "/exclusions", body);
        QCOMPARE(reply.status, status);
        const QJsonArray rules = rulesOf(engine);
        // A refused add has to explain itself with a detail that ends in a full stop, and must
        // leave the three starting rules as the only ones.
        if (status != 200) {
            QVERIFY(reply.detail().endsWith('.'));
            QCOMPARE(rules.size(), 3);
            return;
        }
        // The reply to an add carries the whole list as it stands afterwards, so it must equal a
        // separate read.
        QCOMPARE(reply.object()["rules"].toArray(), rules);
        // The expected rule is the body that was sent, with the scope filled in as "all" where the
        // row left it out, because that is how the engine must store it. The new rule is looked
        // for at the end of the list.
        QJsonObject added = QJsonDocument::fromJson(body).object();
        if (!added.contains("scope"))
            added["scope"] = "all";
        QCOMPARE(rules.last().toObject(), added);
        // The same rule twice is kept once.
        QCOMPARE(engine.send("POST", "/exclusions", body).status, 200);
        // Three starting rules and one added make four; a stored repeat would make five.
        QCOMPARE(rulesOf(engine).size(), 4);
    }

    void removing() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        // The same value in another scope is another rule.
        HttpReply reply = engine.post("/exclusions/remove", rule("extension", ".iso", "all"));
        QCOMPARE(reply.status, 404);
        QCOMPARE(reply.detail(), QString("This exclusion is not on the list any more."));
        reply = engine.post("/exclusions/remove", rule("extension", ".iso", "scan"));
        QCOMPARE(reply.status, 200);
        // The reply to a removal is the shortened list, the same one a later read gives.
        QCOMPARE(reply.object()["rules"].toArray(), rulesOf(engine));
        QCOMPARE(rulesOf(engine).size(), 2);
        // Removing the same rule a second time is a 404 and not a quiet success, so a caller can
        // tell that nothing was removed.
        QCOMPARE(engine.post("/exclusions/remove", rule("extension", ".iso", "scan")).status, 404);
    }

    // 200 rules with the hard cases; one without a scope is removed by sending null for it.
    void manyExclusions() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        QCOMPARE(engine.post("/demo/scenario/many-exclusions").status, 200);
        const QJsonArray rules = rulesOf(engine);
        QCOMPARE(rules.size(), 200);
        // One flag for each hard case. They are gathered over the whole list, since the cases may
        // be spread over different rules and in any order.
        bool share = false, slashes = false, star = false, question = false, unknownScope = false,
             noScope = false;
        int longest = 0;
        for (const QJsonValue& v : rules) {
            const QJsonObject r = v.toObject();
            const QString value = r["value"].toString();
            // After C++ escaping, the prefix is two backslashes, nas, one backslash and share: a
            // network path.
            share = share || value.startsWith("\\\\nas\\share");
            slashes = slashes || value.startsWith("//");
            star = star || value.contains('*');
            question = question || value.contains('?');
            // The test for presence has to come first. A missing scope reads as undefined, which
            // differs from all three known names and would be counted as an unknown scope.
            unknownScope = unknownScope || (r.contains("scope") && r["scope"] != "all" &&
                                            r["scope"] != "scan" && r["scope"] != "realtime");
            noScope = noScope || !r.contains("scope");
            longest = std::max(longest, int(value.size()));
        }
        QVERIFY(share && slashes && star && question && unknownScope && noScope);
        // The longest value has to come close to the limit for an add without passing it, so that
        // long text is really exercised.
        QVERIFY(longest > 900 && longest <= 1024);
        QJsonObject scopeless;
        for (const QJsonValue& v : rules)
            if (!v.toObject().contains("scope"))
                scopeless = v.toObject();
        // A listed rule without a scope is not the same as one with scope "all", although an add
        // without a scope is stored as "all". Removal by "all" therefore finds nothing; the null
        // sent next is what matches the missing member.
        QCOMPARE(engine
                     .post("/exclusions/remove", QJsonObject{{"type", scopeless["type"]},
                                                             {"value", scopeless["value"]},
                                                             {"scope", "all"}})
                     .status,
                 404);
        QCOMPARE(engine
                     .post("/exclusions/remove", QJsonObject{{"type", scopeless["type"]},
                                                             {"value", scopeless["value"]},
                                                             {"scope", QJsonValue::Null}})
                     .status,
                 200);
        // Just one of the 200 rules is gone: the refused removal took nothing away.
        QCOMPARE(rulesOf(engine).size(), 199);
    }
};

TALVIX_TEST_MAIN(EngineExclusionsTest)
#include "engine_exclusions_test.moc"
