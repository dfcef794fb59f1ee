// The demo engine's privacy answers: the guard reports, remote tools ended or closed, Scam Shield,
// the watched addresses, the shredder and the trust document; their shapes, state and refusals.

#include "support/demo_engine_process.h"
#include "support/test_main.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace talvix::test;

namespace {

// A body that is not valid JSON, or whose top level is no array, comes out as an empty array. The
// size checks in the tests then fail on it, with no separate parse check needed.
QJsonArray enginePrivacyArrayOf(const HttpReply& reply) {
    return QJsonDocument::fromJson(reply.body).array();
}

// Sends the request and hands back the open socket without reading an answer, so a test can ask
// other things or move the clock before RawHttp::finish reads the reply. The caller owns the
// socket and must keep it alive until then.
std::unique_ptr<QTcpSocket> beginPost(const DemoEngineProcess& engine, const QByteArray& path,
                                      const QJsonObject& body) {
    // The request is built by hand, so it has to carry the bearer token and the JSON content type
    // itself.
    return RawHttp::begin(engine.port(),
                          RawHttp::request("POST", path, engine.port(),
                                           {{"Authorization", "Bearer " + engine.token().toUtf8()},
                                            {"Content-Type", "application/json"}},
                                           QJsonDocument(body).toJson(QJsonDocument::Compact)));
}

// A request whose answer waits on the engine's clock (which stands still): sent, then answered
// once the clock has moved past the longest wait.
HttpReply enginePrivacyWaitedPost(const DemoEngineProcess& engine, const QByteArray& path,
                                  const QJsonObject& body) {
    // The order matters: the request has to reach the engine before the clock moves. If it came in
    // after the advance, its wait would start on a clock that stands still again, and finish would
    // have no answer to read.
    auto socket = beginPost(engine, path, body);
    QTest::qWait(100);
    // The longest wait is 3 s, so 3.5 s ends it wherever in the 1 to 3 s range it falls.
    engine.advance(3.5);
    return RawHttp::finish(*socket);
}

} // namespace

// Each test starts an engine process of its own, so tools closed, addresses forgotten or switches
// written in one test do not reach the next. The Q_OBJECT class stands in a .cpp file, which is
// why the .moc file is included at the end.
class EnginePrivacyTest : public QObject {
    Q_OBJECT

private slots:
    // Separates a switch that was not written yet, whose key is missing, from one written as
    // false, whose key is there. A reader that took a missing key for false would mix up the two.
    void settingsSwitchesStartAbsentAndTakeOnlyBooleans() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        QJsonObject settings = engine.get("/settings").object();
        QVERIFY(!settings.contains("remote_access_alarm"));
        QVERIFY(!settings.contains("camera_mic_alerts"));
        QCOMPARE(engine.send("PUT", "/settings", R"({"remote_access_alarm":"off"})").status, 422);
        // One bad value refuses the whole body: quiet_mode is valid here, yet it must still read
        // false afterwards. A handler that stored keys as it went would fail this.
        QCOMPARE(engine.send("PUT", "/settings", R"({"camera_mic_alerts":1,"quiet_mode":true})").status, 422);
        settings = engine.get("/settings").object();
        QVERIFY(!settings.contains("camera_mic_alerts"));
        QCOMPARE(settings["quiet_mode"], QJsonValue(false));
        // Writing false makes the key appear, so it now reads as a stored false where it was
        // absent before.
        QCOMPARE(engine.send("PUT", "/settings", R"({"remote_access_alarm":false})").status, 200);
        QCOMPARE(engine.get("/settings").object()["remote_access_alarm"], QJsonValue(false));
    }

    // /guard/remote tells what /status tells; ending a session keeps the tool, ending a tool
    // without one closes it.
    void remoteToolsEndAndClose() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        QCOMPARE(engine.post("/demo/scenario/remote-session").status, 200);
        const QJsonArray tools = engine.get("/guard/remote").object()["tools"].toArray();
        // Both answers are compared as whole arrays, so a field that is in one and not in the
        // other fails too.
        QCOMPARE(tools, engine.get("/status").object()["remote_access"].toObject()["tools"].toArray());
        QCOMPARE(tools.size(), 1);
        // The pid comes as a JSON number and goes back as text inside the request path.
        const QByteArray pid = QByteArray::number(tools[0].toObject()["pid"].toInteger());

        // The first end finds a session: it answers true and empties the tool's peers, while the
        // tool itself stays in the list.
        HttpReply reply = engine.post("/guard/remote/" + pid + "/end");
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.object()["ended"], QJsonValue(true));
        QJsonArray after = engine.get("/guard/remote").object()["tools"].toArray();
        QCOMPARE(after.size(), 1);
        QVERIFY(after[0].toObject()["peers"].toArray().isEmpty());

        // The same request now meets a tool without peers. It answers false with status 200 and
        // takes the tool out of both lists, so a third request for that pid gets 404.
        reply = engine.post("/guard/remote/" + pid + "/end");
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.object()["ended"], QJsonValue(false));
        QVERIFY(engine.get("/guard/remote").object()["tools"].toArray().isEmpty());
        QVERIFY(engine.get("/status").object()["remote_access"].toObject()["tools"].toArray().isEmpty());
        QCOMPARE(engine.post("/guard/remote/" + pid + "/end").status, 404);
    }

    void cameraAndMicrophoneUses() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        const QJsonArray uses = engine.get("/guard/privacy").object()["uses"].toArray();
        QCOMPARE(uses.size(), 8);
        int inUse = 0;
        bool namedMicrophone = false;
        for (const QJsonValue& value : uses) {
            const QJsonObject use = value.toObject();
            QVERIFY(use["app"].isString());
            QVERIFY(use["started"].isString());
            // Only an explicit null counts as still in use. A missing key reads as undefined, for
            // which isNull is false, so a use without the key would make the count of 1 below
            // fail.
            inUse += use["stopped"].isNull() ? 1 : 0;
            const QString device = use["device"].toString();
            // Set once a device is called something other than the two plain words, which shows
            // that a microphone's own name can stand in this field. Readers must not expect a
            // fixed pair of values.
            namedMicrophone = namedMicrophone || (device != "camera" && device != "microphone");
        }
        QCOMPARE(inUse, 1);
        QVERIFY(namedMicrophone);
        // The one use that is still running is also the first entry, and it is the camera.
        QCOMPARE(uses[0].toObject()["device"], QJsonValue("camera"));
        QVERIFY(uses[0].toObject()["stopped"].isNull());
        // One use started at 23:30 of the day before.
        bool lateYesterday = false;
        for (const QJsonValue& value : uses) {
            lateYesterday = lateYesterday || value.toObject()["started"].toString().contains("T23:30:");
        }
        QVERIFY(lateYesterday);
    }

    // Counts the kinds of entry a reader of the list has to handle: three browsers, one extension
    // flagged talvix, one of high risk, one switched off and one without a profile name.
    void extensionsAndOpening() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        const QJsonArray extensions = enginePrivacyArrayOf(engine.get("/guard/extensions"));
        QCOMPARE(extensions.size(), 7);
        QSet<QString> browsers;
        int own = 0, risky = 0, off = 0, emptyProfiles = 0;
        for (const QJsonValue& value : extensions) {
            const QJsonObject ext = value.toObject();
            browsers.insert(ext["browser"].toString());
            own += ext["talvix"].toBool() ? 1 : 0;
            // toBool gives false for a missing key, so an entry without "enabled" would count as
            // switched off and break the count of 1.
            off += ext["enabled"].toBool() ? 0 : 1;
            emptyProfiles += ext["profile"].toString().isEmpty() ? 1 : 0;
            // High risk must come together with full access and an origin outside the store. The
            // count of 1 below makes sure this branch was really taken.
            if (ext["risk"] == QJsonValue("high")) {
                ++risky;
                QCOMPARE(ext["access"], QJsonValue("full"));
                QCOMPARE(ext["from_store"], QJsonValue(false));
            }
        }
        QCOMPARE(browsers.size(), 3);
        QCOMPARE(own, 1);
        QCOMPARE(risky, 1);
        QCOMPARE(off, 1);
        QCOMPARE(emptyProfiles, 1);

        // Browser and id are taken from the same entry of the list, so the pair is known to the
        // engine. The two requests after it show the difference between an unknown id, 404, and a
        // missing one, 422.
        const QJsonObject first = extensions[1].toObject();
        QCOMPARE(engine.post("/guard/extensions/open", {{"browser", first["browser"]}, {"id", first["id"]}})
                     .status,
                 200);
        QCOMPARE(engine.post("/guard/extensions/open", {{"browser", "Chrome"}, {"id", "nothere"}}).status,
                 404);
        QCOMPARE(engine.post("/guard/extensions/open", {{"browser", "Chrome"}}).status, 422);
    }

    // Each row gives a text, the verdict and how many links, phones and UPI ids must be found in
    // it. The second row has a link without a scheme, and the fourth a mail address that must not
    // count as a UPI id, while winner@okaxis in the third does.
    void scamVerdicts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<int>("links");
        QTest::addColumn<int>("phones");
        QTest::addColumn<int>("upi");
        QTest::newRow("kyc with a phishing link")
            << "Dear customer, your KYC is pending. Update at https://sbi-kyc-update.xyz/login or call "
               "+919812345678"
            << "scam" << 1 << 1 << 0;
        QTest::newRow("one sign") << "Your parcel is waiting, see www.example.com"
                                  << "suspicious" << 1 << 0 << 0;
        QTest::newRow("prize paid by upi") << "You won a prize! Pay the fee to winner@okaxis"
                                           << "scam" << 0 << 0 << 1;
        QTest::newRow("clean") << "See you at 7 for dinner? mail me at sam@example.com"
                               << "safe" << 0 << 0 << 0;
        // The text holds urgent KYC wording, yet the answer must be "unknown" and not "scam", with
        // nothing extracted.
        QTest::newRow("unjudged") << "unjudged: urgent KYC"
                                  << "unknown" << 0 << 0 << 0;
    }
    void scamVerdicts() {
        QFETCH(QString, text);
        QFETCH(QString, verdict);
        QFETCH(int, links);
        QFETCH(int, phones);
        QFETCH(int, upi);
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        const HttpReply reply = engine.post("/guard/scam", {{"text", text}});
        QCOMPARE(reply.status, 200);
        const QJsonObject answer = reply.object();
        QCOMPARE(answer["verdict"].toString(), verdict);
        QCOMPARE(answer["links"].toArray().size(), links);
        QCOMPARE(answer["phones"].toArray().size(), phones);
        QCOMPARE(answer["upi_ids"].toArray().size(), upi);
        // Both lists must be arrays whatever the verdict is, so a reader can loop over them
        // without a check. Only a scam has to give at least one reason.
        QVERIFY(answer["reasons"].isArray());
        QVERIFY(answer["advice"].isArray());
        if (verdict == "scam") {
            QVERIFY(!answer["reasons"].toArray().isEmpty());
        }
        // A number in place of the text is refused with 422 and not turned into a string.
        QCOMPARE(engine.post("/guard/scam", {{"text", 5}}).status, 422);
    }

    // A check answers after 1-3 s of the engine's clock, and other requests are answered meanwhile.
    void leaksCheckRecheckAndForget() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        const QJsonArray first = enginePrivacyArrayOf(engine.get("/privacy/leaks"));
        // The engine starts with two addresses that show both ends: the first has four breaches,
        // leaked passwords and a check time, the second has no breaches and no checked_at key at
        // all.
        QCOMPARE(first.size(), 2);
        QCOMPARE(first[0].toObject()["breaches"].toArray().size(), 4);
        QVERIFY(first[0].toObject()["passwords_leaked"].toInt() > 0);
        QVERIFY(first[0].toObject()["checked_at"].isString());
        QVERIFY(first[1].toObject()["breaches"].toArray().isEmpty());
        QVERIFY(!first[1].toObject().contains("checked_at"));

        // A refusal has to come before the wait, because nobody moves the clock here. The second
        // address has an @ but no dot in its domain, and that is refused as well.
        QCOMPARE(engine.post("/privacy/leaks", {{"email", "not an address"}}).status, 422);
        QCOMPARE(engine.post("/privacy/leaks", {{"email", "nobody@nowhere"}}).status, 422);

        // The socket stays open while the other requests go out, which shows that a waiting check
        // does not hold up the engine.
        auto socket = beginPost(engine, "/privacy/leaks", {{"email", "asha@example.net"}});
        QTest::qWait(200);
        QCOMPARE(engine.get("/health").status, 200);
        QCOMPARE(engine.get("/privacy/leaks").status, 200);
        // No bytes yet: 200 ms of real time have passed, but none on the engine's clock.
        QCOMPARE(socket->bytesAvailable(), 0);
        // Half a second is below the shortest wait of 1 s, so the answer must still be held back.
        // The next 3 s bring the total to 3.5 s, past the longest wait.
        QVERIFY(engine.advance(0.5));
        QTest::qWait(200);
        QCOMPARE(socket->bytesAvailable(), 0);
        QVERIFY(engine.advance(3));
        const HttpReply checked = RawHttp::finish(*socket);
        QCOMPARE(checked.status, 200);
        const QJsonObject report = checked.object();
        QCOMPARE(report["email"], QJsonValue("asha@example.net"));
        QVERIFY(report["breaches"].toArray().size() <= 5);

        // The same address again: the same breaches, and it moves to the top once.
        const HttpReply again =
            enginePrivacyWaitedPost(engine, "/privacy/leaks", {{"email", "asha@example.net"}});
        QCOMPARE(again.object()["breaches"], report["breaches"]);
        QJsonArray listed = enginePrivacyArrayOf(engine.get("/privacy/leaks"));
        // Two addresses at the start and one new one make 3. A second check that added a new entry
        // would give 4.
        QCOMPARE(listed.size(), 3);
        QCOMPARE(listed[0].toObject()["email"], QJsonValue("asha@example.net"));

        // Forgetting works once. The second try gets 404, and the list is back to its first two
        // entries.
        QCOMPARE(engine.post("/privacy/leaks/forget", {{"email", "asha@example.net"}}).status, 200);
        QCOMPARE(engine.post("/privacy/leaks/forget", {{"email", "asha@example.net"}}).status, 404);
        QCOMPARE(enginePrivacyArrayOf(engine.get("/privacy/leaks")).size(), 2);
    }

    // Creates a real file and sends its path with made-up ones, then checks that the engine only
    // answers as if it had shredded: the file must still be there with the same content.
    void shredCountsRefusesAndTouchesNothing() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        QTemporaryDir dir;
        const QString real = dir.filePath("tax-2019.pdf");
        QFile file(real);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
        file.close();

        // Two paths should be shredded, one fails and three are refused. The refused ones lie in
        // the Windows, program and program data folders, one of them written in lower case, so
        // letter case must not let a path through.
        const QJsonArray paths{real,
                               "C:\\Users\\Sam\\Documents\\Old scans",
                               "C:\\Users\\Sam\\Desktop\\report-inuse.docx",
                               "C:\\Windows\\System32",
                               "c:\\program files\\Talvix",
                               "C:\\ProgramData\\Talvix\\settings.json"};
        const HttpReply reply = enginePrivacyWaitedPost(engine, "/shred", {{"paths", paths}});
        QCOMPARE(reply.status, 200);
        const QJsonObject answer = reply.object();
        const qint64 shredded = answer["shredded"].toInteger();
        // The real file counts as 1, and the folder adds the number of files it is said to hold,
        // from 3 to 40. The total must therefore lie between 4 and 41.
        QVERIFY2(shredded >= 1 + 3 && shredded <= 1 + 40, qPrintable(QString::number(shredded)));
        QCOMPARE(answer["failed"].toArray(), QJsonArray{"C:\\Users\\Sam\\Desktop\\report-inuse.docx"});
        QCOMPARE(answer["refused"].toArray().size(), 3);
        QVERIFY(QFile::exists(real));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep me"));

        // An empty list is refused with 422 and not answered as zero files shredded, and a path
        // that is no string is refused too. Both answers come without a clock advance.
        QCOMPARE(engine.post("/shred", {{"paths", QJsonArray{}}}).status, 422);
        QCOMPARE(engine.post("/shred", {{"paths", QJsonArray{1}}}).status, 422);
    }

    void trustDocument() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        const QJsonObject trust = engine.get("/trust").object();
        QVERIFY(!trust["folder"].toString().isEmpty());
        QCOMPARE(trust["never_sent"].toArray().size(), 4);
        const QJsonArray connections = trust["connections"].toArray();
        QCOMPARE(connections.size(), 4);
        int numeric = 0;
        for (const QJsonValue& c : connections) {
            // Exactly one of the four connections gives its address as a number, so a reader has
            // to accept both a number and other types there.
            numeric += c.toObject()["address"].isDouble() ? 1 : 0;
        }
        QCOMPARE(numeric, 1);
        const QJsonArray stored = trust["stored"].toArray();
        QCOMPARE(stored.size(), 3);
        // The size is 3 times 1024 to the third power, which is above the largest signed 32-bit
        // value of 2147483647. It has to be read with toInteger, as toInt would give its default
        // of 0.
        QCOMPARE(stored[0].toObject()["bytes"].toInteger(), 3221225472LL);
    }

    // One row for each answer that is read with GET, named after its path.
    void faultSpoilsThePrivacyAnswers_data() {
        QTest::addColumn<QByteArray>("path");
        for (const char* path :
             {"/guard/remote", "/guard/privacy", "/guard/extensions", "/privacy/leaks", "/trust"})
            QTest::newRow(path) << QByteArray(path);
    }
    void faultSpoilsThePrivacyAnswers() {
        QFETCH(QByteArray, path);
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        // With a count of 1 the fault is used up by the first request, so the second must succeed.
        // That also shows that the failure left the engine able to answer.
        QVERIFY(engine.fault(
            {{"path", QString::fromLatin1(path)}, {"mode", "error"}, {"status", 503}, {"count", 1}}));
        QCOMPARE(engine.get(path).status, 503);
        QCOMPARE(engine.get(path).status, 200);
    }
};

TALVIX_TEST_MAIN(EnginePrivacyTest)
#include "engine_privacy_test.moc"
