// The demo engine's uninstaller answers: the program list, an uninstaller that takes 5 s, the
// leftovers it leaves, the vendor's removal tool and the preinstalled apps.

#include "support/demo_engine_process.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QUrlQuery>

using namespace talvix::test;

namespace {

// Builds the query with QUrlQuery. It holds a single pair, so any ampersand still in the text
// belongs to the id and is replaced by %26. Left as it is, it would end the value early and cut
// "Zoom & Chat" short.
QByteArray leftoversPath(const QString& id) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("id"), id);
    return "/speed/programs/leftovers?" + query.query(QUrl::FullyEncoded).replace("&", "%26").toUtf8();
}

// Encodes everything outside the unreserved characters: "Zoom & Chat" becomes Zoom%20%26%20Chat
// and "Notepad++" becomes Notepad%2B%2B. QUrlQuery leaves a plus sign alone, and a server may read
// that as a space, so ids with a plus go through here.
QByteArray encoded(const QString& id) {
    return "/speed/programs/leftovers?id=" + QUrl::toPercentEncoding(id);
}

// Asks the engine again on each call, so the result shows the list at that moment. Equal ids fold
// into one, so a size of 120 also means 120 different ids.
QSet<QString> ids(const DemoEngineProcess& engine) {
    QSet<QString> out;
    for (const QJsonValue& p : engine.get("/speed/programs").object()["programs"].toArray())
        out << p["id"].toString();
    return out;
}

} // namespace

// Each test starts its own engine, so a program removed in one test is back in the list for the
// next.
class EngineProgramsTest : public QObject {
    Q_OBJECT

private slots:
    // Walks the whole list once and counts the special cases, so that the entries a reader could
    // trip over, such as those without date, publisher or size, are known to be there.
    void programList() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        const QJsonObject answer = engine.get("/speed/programs").object();
        const QJsonArray programs = answer["programs"].toArray();
        QCOMPARE(programs.size(), 120);
        int pup = 0, trial = 0, guarded = 0, noDate = 0, noPublisher = 0, noSize = 0, odd = 0;
        QSet<QString> seen;
        const QRegularExpression day(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
        for (const QJsonValue& v : programs) {
            const QJsonObject p = v.toObject();
            const QString id = p["id"].toString();
            QVERIFY(!id.isEmpty());
            // The id is what the uninstall and leftovers requests send, so two programs with the
            // same id could not be told apart.
            QVERIFY2(!seen.contains(id), qPrintable(id));
            seen << id;
            // Counts ids with both a space and an ampersand, which break a request path unless
            // they are encoded.
            odd += id.contains(u' ') && id.contains(u'&');
            // Both checks are needed: a missing key reads as undefined, for which isNull is false,
            // so without contains each program lacking the key would be counted.
            pup += p.contains("pup") && !p["pup"].isNull();
            trial += p["trialware"].toBool();
            // Here the key itself is the mark: a program has it only together with an https
            // address and a vendor name.
            if (p.contains("protected_removal")) {
                ++guarded;
                QVERIFY(p["protected_removal"]["url"].toString().startsWith("https://"));
                QVERIFY(!p["protected_removal"]["vendor"].toString().isEmpty());
            }
            // An unknown date has to be an explicit null. A missing key would fall to the other
            // branch, read as an empty string and fail the pattern.
            if (p["installed"].isNull())
                ++noDate;
            else
                QVERIFY2(day.match(p["installed"].toString()).hasMatch(),
                         qPrintable(p["installed"].toString()));
            noPublisher += p["publisher"].toString().isEmpty();
            // An unknown size is the number 0. A missing value would also read as 0 here, so the
            // next check makes sure a number is really there.
            noSize += p["bytes"].toDouble() == 0;
            QVERIFY(p["bytes"].isDouble());
        }
        QCOMPARE(pup, 2);
        QCOMPARE(trial, 3);
        QCOMPARE(guarded, 1);
        QVERIFY(noDate > 0);
        QVERIFY(noPublisher > 0);
        QVERIFY(noSize > 0);
        QVERIFY(odd > 0);
        const QJsonArray bloat = answer["bloatware"].toArray();
        QCOMPARE(bloat.size(), 8);
        // The package is what the removal request sends back, so an entry without one could not be
        // removed.
        for (const QJsonValue& b : bloat)
            QVERIFY(!b["name"].toString().isEmpty() && !b["package"].toString().isEmpty());
    }

    // The uninstaller takes 5 s; its program then leaves the list and its leftovers can be found
    // and moved, only those listed for it.
    void uninstallThenLeftovers() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        // This id holds a space and an ampersand, so the test also covers the encoding of the
        // path.
        const QString id = QStringLiteral("Zoom & Chat");
        // The answer comes at once, before the uninstaller is done: the clock has not moved, so
        // the program still counts as installed and is still listed.
        QCOMPARE(engine.post("/speed/programs/uninstall", {{"id", id}}).status, 200);
        QCOMPARE(engine.get(encoded(id)).object()["still_installed"].toBool(), true);
        QVERIFY(ids(engine).contains(id));
        // While the uninstaller runs, moving leftovers is refused with 409, whatever paths are
        // sent.
        QCOMPARE(engine.post("/speed/programs/leftovers", {{"id", id}, {"paths", QJsonArray{"x"}}}).status,
                 409);
        QVERIFY(engine.advance(5));
        // The other path builder is used here on purpose of comparison: both ways of encoding must
        // reach the same program.
        const QJsonObject found = engine.get(leftoversPath(id)).object();
        QCOMPARE(found["still_installed"].toBool(), false);
        const QJsonArray left = found["leftovers"].toArray();
        QCOMPARE(left.size(), 5);
        QVERIFY(!ids(engine).contains(id));
        for (const QJsonValue& l : left)
            QVERIFY(!l["path"].toString().isEmpty() && l["bytes"].toDouble() > 0);

        // Two paths come from the program's own leftovers and two are ordinary folders that were
        // not listed. The request still succeeds, but only the listed ones count: 2 moved, and 5
        // less 2 leaves 3.
        const QJsonArray sent{left[0]["path"], left[1]["path"], QStringLiteral("C:\\Windows"),
                              QStringLiteral("C:\\Users\\Sam\\Documents")};
        const HttpReply moved = engine.post("/speed/programs/leftovers", {{"id", id}, {"paths", sent}});
        QCOMPARE(moved.status, 200);
        QCOMPARE(moved.object()["moved"].toInt(), 2);
        QCOMPARE(engine.get(encoded(id)).object()["leftovers"].toArray().size(), 3);

        // A program that leaves nothing.
        QCOMPARE(engine.post("/speed/programs/uninstall", {{"id", "Notepad++"}}).status, 200);
        // Each uninstall needs its own 5 s on the clock. Afterwards the leftovers answer is an
        // empty list and not a 404, since the program was uninstalled here.
        QVERIFY(engine.advance(5));
        const QJsonObject clean = engine.get(encoded("Notepad++")).object();
        QCOMPARE(clean["still_installed"].toBool(), false);
        QCOMPARE(clean["leftovers"].toArray().size(), 0);
    }

    // A body without the needed field gets 422, while a well-formed request for something the
    // engine does not have gets 404. The removal tool is the exception: an address that no program
    // lists is a bad value, so 422.
    void refusals_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("unknown uninstall") << QByteArray("POST") << QByteArray("/speed/programs/uninstall")
                                           << QByteArray("{\"id\":\"No Such App\"}") << 404;
        QTest::newRow("uninstall without id")
            << QByteArray("POST") << QByteArray("/speed/programs/uninstall") << QByteArray("{}") << 422;
        // No uninstaller was started for this id, so the answer is 404 and not the 409 given while
        // one is running.
        QTest::newRow("leftovers never uninstalled")
            << QByteArray("POST") << QByteArray("/speed/programs/leftovers")
            << QByteArray("{\"id\":\"Spotify\",\"paths\":[\"C:/Windows\"]}") << 404;
        QTest::newRow("leftovers of no program")
            << QByteArray("GET") << QByteArray("/speed/programs/leftovers?id=nothing") << QByteArray() << 404;
        QTest::newRow("removal tool not listed")
            << QByteArray("POST") << QByteArray("/speed/programs/removal-tool")
            << QByteArray("{\"url\":\"https://example.com/tool.exe\"}") << 422;
    }
    void refusals() {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        const HttpReply reply = engine.send(method, path, body, {{"Content-Type", "application/json"}});
        QCOMPARE(reply.status, status);
        // A refusal must also say why, and the full count of 120 shows that it removed no program.
        QVERIFY(!reply.detail().isEmpty());
        QCOMPARE(ids(engine).size(), 120);
    }

    void removalToolOfItsProgram() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        QString url;
        // The address is taken from the list, since the engine refuses one that is not there.
        // programList checks that exactly one program has it, so the loop cannot pick between
        // several.
        for (const QJsonValue& p : engine.get("/speed/programs").object()["programs"].toArray())
            if (p.toObject().contains("protected_removal"))
                url = p["protected_removal"]["url"].toString();
        QCOMPARE(engine.post("/speed/programs/removal-tool", {{"url", url}}).status, 200);
    }

    // The answer waits about 3 s; only listed packages count, and they leave the list.
    void bloatwareRemoval() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        const QJsonArray bloat = engine.get("/speed/programs").object()["bloatware"].toArray();
        // Takes two packages that are not neighbours and adds one that is not in the list, which
        // must be ignored without failing the request.
        const QByteArray body =
            QJsonDocument(QJsonObject{{"packages", QJsonArray{bloat[0]["package"], bloat[3]["package"],
                                                              "Not.A.Package"}}})
                .toJson(QJsonDocument::Compact);
        // Sent over a raw socket because the answer is held back until the clock moves, and the
        // test has to move it in between.
        auto socket = RawHttp::begin(engine.port(),
                                     RawHttp::request("POST", "/speed/bloatware", engine.port(),
                                                      {{"Authorization", "Bearer " + engine.token().toUtf8()},
                                                       {"Content-Type", "application/json"}},
                                                      body));
        QTest::qWait(300);
        // 300 ms of real time must not bring the answer, as the wait runs on the engine's clock.
        QCOMPARE(socket->bytesAvailable(), 0);
        QVERIFY(engine.advance(3));
        const HttpReply reply = RawHttp::finish(*socket);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.object()["removed"].toInt(), 2);
        const QJsonArray left = engine.get("/speed/programs").object()["bloatware"].toArray();
        // Eight packages less the two removed leave 6, and the loop checks that the right two are
        // gone.
        QCOMPARE(left.size(), 6);
        for (const QJsonValue& b : left)
            QVERIFY(b["package"] != bloat[0]["package"] && b["package"] != bloat[3]["package"]);
    }

    void faultsReachTheList() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        // No status is given, so the error mode must answer with 500. The count of 1 lets the
        // second request through.
        QVERIFY(engine.fault({{"path", "/speed/programs"}, {"mode", "error"}, {"count", 1}}));
        QCOMPARE(engine.get("/speed/programs").status, 500);
        QCOMPARE(engine.get("/speed/programs").status, 200);
    }
};

TALVIX_TEST_GUILESS_MAIN(EngineProgramsTest)
#include "engine_programs_test.moc"
