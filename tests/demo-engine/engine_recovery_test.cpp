// The demo engine's recovery answers: drives and their scenarios, the five jobs over simulated
// time, the refusals that protect what is being recovered, and the answers that wait.

#include "support/demo_engine_process.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTest>

using namespace talvix::test;

namespace {

// A body that is not a JSON array comes out as an empty array instead of an error, so a count
// above zero also shows that the reply was parsed.
QJsonArray engineRecoveryArrayOf(const HttpReply& reply) {
    return QJsonDocument::fromJson(reply.body).array();
}

// A request whose answer waits on the engine's clock (which stands still): sent, then answered
// once the clock has moved on.
HttpReply engineRecoveryWaitedPost(const DemoEngineProcess& engine, const QByteArray& path,
                                   const QJsonObject& body, double seconds = 3) {
    // The request goes out on a raw socket because `engine.post()` returns only with the finished
    // reply, while the clock that releases this reply is moved by this same thread. The raw form
    // bypasses the helper, so the bearer token and content type have to be written out here.
    auto socket = RawHttp::begin(engine.port(),
                                 RawHttp::request("POST", path, engine.port(),
                                                  {{"Authorization", "Bearer " + engine.token().toUtf8()},
                                                   {"Content-Type", "application/json"}},
                                                  QJsonDocument(body).toJson(QJsonDocument::Compact)));
    // This is real time, not engine time: it lets the request reach the engine before the clock
    // moves. A request arriving after the advance would start its wait from the new time, with
    // nothing left to end it.
    QTest::qWait(100);
    engine.advance(seconds);
    return RawHttp::finish(*socket);
}

// The job name becomes the last part of the path, so "scan" asks `/recovery/scan`. A reply without
// a "state" text gives an empty string, which equals none of the expected states.
QString state(const DemoEngineProcess& engine, const QByteArray& job) {
    return engine.get("/recovery/" + job).object()["state"].toString();
}

} // namespace

// Each test starts its own engine with speed 0 and seed 3, so time moves only through `advance()`
// and the exact counts below can be repeated. Scenarios posted in one test do not reach another.
// Order within a test matters, because jobs and scenarios build on what the engine was told
// before.
class EngineRecoveryTest : public QObject {
    Q_OBJECT

private slots:
    void drivesAndTheirScenarios() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        QJsonArray drives = engineRecoveryArrayOf(engine.get("/recovery/drives"));
        QStringList names;
        for (const QJsonValue& d : drives)
            names << d["drive"].toString();
        // The whole list is compared in order, which is what lets the checks below address the
        // drives by index: 0 is C, 1 is E, 2 is F and 3 is G.
        QCOMPARE(names, QStringList({"C:\\", "E:\\", "F:\\", "G:\\"}));
        QCOMPARE(drives[0].toObject()["system"], QJsonValue(true));
        QCOMPARE(drives[0].toObject()["media"], QJsonValue("SSD"));
        QCOMPARE(drives[1].toObject()["label"], QJsonValue("Backup"));
        QCOMPARE(drives[1].toObject()["fs"], QJsonValue("exFAT"));
        QCOMPARE(drives[2].toObject()["fs"], QJsonValue("RAW"));
        QCOMPARE(drives[3].toObject()["kind"], QJsonValue("image"));
        // The image drive is listed although it cannot be searched, and it must carry a note. The
        // search test relies on the same drive being refused even for a deep search.
        QCOMPARE(drives[3].toObject()["can_search"], QJsonValue(false));
        QVERIFY(!drives[3].toObject()["note"].toString().isEmpty());
        // Scenarios act on the running engine: four drives become three here, and the next
        // scenario leaves an empty list.
        QCOMPARE(engine.post("/demo/scenario/unplug-e").status, 200);
        QCOMPARE(engineRecoveryArrayOf(engine.get("/recovery/drives")).size(), 3);
        QCOMPARE(engine.post("/demo/scenario/no-drives").status, 200);
        QVERIFY(engineRecoveryArrayOf(engine.get("/recovery/drives")).isEmpty());
    }

    // Follows one quick search from idle through running to done. It is finished after 3.5 + 3 =
    // 6.5 engine seconds, which is why the tests that only need a finished search advance by 7.
    void aNormalSearchOverTime() {
        DemoEngineProcess engine(0, 3);
        QVERIFY(engine.started());
        QCOMPARE(state(engine, "scan"), QString("idle"));
        QCOMPARE(engine.get("/recovery/scan/items").object()["items"].toArray().size(), 0);
        const HttpReply started = engine.post("/recovery/scan", {{"drive", "E"}, {"deep", false}});
        QCOMPARE(started.status, 200);
        QCOMPARE(started.object()["state"], QJsonValue("running"));
        QCOMPARE(started.object()["phase"], QJsonValue("starting"));
        // The body is the same as the one accepted a moment ago, so the running job is the only
        // reason left for the 409.
        QCOMPARE(engine.post("/recovery/scan", {{"drive", "E"}, {"deep", false}}).status, 409);
        engine.advance(3.5);
        QJsonObject mid = engine.get("/recovery/scan").object();
        QCOMPARE(mid["state"], QJsonValue("running"));
        // Both bounds are strict: part way through, the count must have left zero and not yet
        // reached the 300 of the finished search, so results arrive with the clock and not all at
        // once.
        QVERIFY(mid["found"].toInt() > 0 && mid["found"].toInt() < 300);
        engine.advance(3);
        QCOMPARE(state(engine, "scan"), QString("done"));
        const QJsonObject items = engine.get("/recovery/scan/items").object();
        QCOMPARE(items["drive"], QJsonValue("E"));
        QCOMPARE(items["fs"], QJsonValue("exFAT"));
        const QJsonArray list = items["items"].toArray();
        QCOMPARE(list.size(), 300);
        int poor = 0, unknownKind = 0, noFolder = 0, noModified = 0;
        for (const QJsonValue& v : list) {
            // Each comparison adds 0 or 1. The last two counters look for absent keys, not null
            // values: an item found without its folder or date leaves the key out.
            poor += v["chance"] == QJsonValue("poor");
            unknownKind += v["kind"] == QJsonValue("font");
            noFolder += !v.toObject().contains("folder");
            noModified += !v.toObject().contains("modified");
        }
        // Of the 300 items, 11 to 59 may have a poor chance, so a client gets a mixed list to
        // show.
        QVERIFY(poor > 10 && poor < 60);
        QVERIFY(unknownKind > 0);
        QVERIFY(noFolder > 0);
        QVERIFY(noModified > 0);
    }

    void deepSearchesAndTheUnreadableDrive() {
        DemoEngineProcess engine(0, 3);
        QVERIFY(engine.started());
        // F is RAW, so it is refused for a quick search and accepted for a deep one further down.
        // G is refused even with deep set, and Q does not exist, hence 404 instead of 409.
        QCOMPARE(engine.post("/recovery/scan", {{"drive", "F:\\"}, {"deep", false}}).status, 409);
        QCOMPARE(engine.post("/recovery/scan", {{"drive", "G"}, {"deep", true}}).status, 409);
        QCOMPARE(engine.post("/recovery/scan", {{"drive", "Q"}, {"deep", true}}).status, 404);
        QCOMPARE(engine.post("/recovery/scan", {{"drive", "F:\\"}, {"deep", true}}).status, 200);
        // Sixteen seconds is half of the 32 that the complete deep search below is given, so
        // progress has to lie around 0.5.
        engine.advance(16);
        const QJsonObject mid = engine.get("/recovery/scan").object();
        QCOMPARE(mid["phase"], QJsonValue("deep"));
        QVERIFY(mid["progress"].toDouble() > 0.4 && mid["progress"].toDouble() < 0.6);
        // A stop keeps what was found.
        const HttpReply stopped = engine.post("/recovery/scan/cancel");
        QCOMPARE(stopped.status, 200);
        QCOMPARE(stopped.object()["state"], QJsonValue("cancelled"));
        // The count in the cancel reply is kept and compared with the length of the item list
        // below: both must describe the same set of found files.
        const int found = stopped.object()["found"].toInt();
        QVERIFY(found > 5000);
        QCOMPARE(engine.post("/recovery/scan/cancel").status, 409);
        const QJsonObject items = engine.get("/recovery/scan/items").object();
        // For a drive without a readable file system the key is left out altogether, whereas the
        // quick search of E reported "exFAT".
        QVERIFY(!items.contains("fs"));
        QCOMPARE(items["items"].toArray().size(), found);
        QCOMPARE(items["items"][0]["source"], QJsonValue("deep"));
        QCOMPARE(engine.post("/demo/scenario/deep-many").status, 200);
        QCOMPARE(engine.post("/recovery/scan", {{"drive", "E"}, {"deep", true}}).status, 200);
        engine.advance(32);
        QCOMPARE(engine.get("/recovery/scan").object()["found"], QJsonValue(50000));
    }

    // The destination may never be on the searched drive, however it is spelt.
    void savingRefusesTheSearchedDrive() {
        DemoEngineProcess engine(0, 3);
        QVERIFY(engine.started());
        QCOMPARE(engine.post("/recovery/scan", {{"drive", "E"}, {"deep", false}}).status, 200);
        // The search has to be finished before saving, since the ids sent below refer to its
        // items.
        engine.advance(7);
        // The four spellings are a normal path, lower case with a forward slash, the long-path
        // prefix `\\?\`, and the bare drive. A plain text comparison with "E" would miss some of
        // them, and writing to the searched drive can overwrite the files still to be recovered.
        for (const char* dest : {"E:\\Rescue", "e:/x", "\\\\?\\E:\\x", "E:"})
            QCOMPARE(engine.post("/recovery/restore", {{"ids", QJsonArray{1, 2}}, {"dest", dest}}).status,
                     400);
        // The destination is an allowed one, so the text "1" in place of a number is what gets
        // refused. A malformed body answers 422, a forbidden destination 400.
        QCOMPARE(engine.post("/recovery/restore", {{"ids", QJsonArray{"1"}}, {"dest", "C:\\R"}}).status, 422);
        const HttpReply started =
            engine.post("/recovery/restore", {{"ids", QJsonArray{1, 2, 3}}, {"dest", "C:\\R"}});
        QCOMPARE(started.status, 200);
        QCOMPARE(started.object()["state"], QJsonValue("running"));
        engine.advance(4);
        const QJsonObject done = engine.get("/recovery/restore").object();
        QCOMPARE(done["state"], QJsonValue("done"));
        QCOMPARE(done["restored"], QJsonValue(3));
        // Only the beginning is checked, which leaves the engine free to save into a folder below
        // the chosen one.
        QVERIFY(done["folder"].toString().startsWith("C:\\R"));
        QVERIFY(done["bytes"].toDouble() > 0);
        QCOMPARE(done["no_space"], QJsonValue(false));
        QCOMPARE(engine.post("/demo/scenario/restore-partial").status, 200);
        QCOMPARE(
            engine.post("/recovery/restore", {{"ids", QJsonArray{1, 2, 3, 4}}, {"dest", "C:\\R"}}).status,
            200);
        engine.advance(4);
        const QJsonObject partial = engine.get("/recovery/restore").object();
        // The failed and restored counts add up to the four ids asked for, 2 + 2, so no file goes
        // unreported when space runs out.
        QCOMPARE(partial["failed"].toArray().size(), 2);
        QCOMPARE(partial["restored"], QJsonValue(2));
        QCOMPARE(partial["no_space"], QJsonValue(true));
    }

    // A stopped save tells what it saved before the stop, sizes included, as a finished one does.
    void aStoppedSaveTellsWhatItSaved() {
        DemoEngineProcess engine(0, 3);
        QVERIFY(engine.started());
        QCOMPARE(engine.post("/recovery/scan", {{"drive", "E"}, {"deep", false}}).status, 200);
        engine.advance(7);
        // The sizes are read from the search results so that the expected byte total can be worked
        // out independently of what the save reports.
        const QJsonArray items = engine.get("/recovery/scan/items").object()["items"].toArray();
        QJsonArray ids;
        for (int id = 1; id <= 10; ++id)
            ids.append(id);
        QCOMPARE(engine.post("/recovery/restore", {{"ids", ids}, {"dest", "C:\\R"}}).status, 200);
        // The moment has to fall inside the save: late enough for one file to be finished, early
        // enough that the tenth is not. A change to the engine's saving pace may need a new value
        // here.
        engine.advance(1.7);
        const HttpReply stopped = engine.post("/recovery/restore/cancel");
        QCOMPARE(stopped.status, 200);
        const QJsonObject save = stopped.object();
        QCOMPARE(save["state"], QJsonValue("cancelled"));
        const int saved = save["restored"].toInt();
        QVERIFY2(saved > 0 && saved < 10, qPrintable(QString::number(saved)));
        QCOMPARE(save["found"].toInt(), saved);
        double bytes = 0;
        for (const QJsonValue& item : items) {
            // Ids 1 to 10 were sent in rising order and are saved in that order, so a count of 4
            // means ids 1 to 4. Their sizes must add up to the reported bytes.
            if (item["id"].toInt() <= saved)
                bytes += item["size"].toDouble();
        }
        QCOMPARE(save["bytes"].toDouble(), bytes);
        QVERIFY(save["damaged"].isArray());
        // Asking again later must give the same total as the cancel reply, so the stopped result
        // is kept.
        QCOMPARE(engine.get("/recovery/restore").object()["bytes"].toDouble(), bytes);
    }

    // The clock passes through the phases in steps: starting at 0 seconds, snapshots at 1.2, the
    // snapshot count known at 2.2, and done by 6.2.
    void earlierVersions() {
        DemoEngineProcess engine(0, 3);
        QVERIFY(engine.started());
        QCOMPARE(
            engine.post("/recovery/versions", {{"folder", "C:\\Users\\Sam\\Documents"}}).object()["phase"],
            QJsonValue("starting"));
        engine.advance(1.2);
        QCOMPARE(engine.get("/recovery/versions").object()["phase"], QJsonValue("snapshots"));
        engine.advance(1);
        QCOMPARE(engine.get("/recovery/versions").object()["snapshots"], QJsonValue(4));
        engine.advance(4);
        QCOMPARE(state(engine, "versions"), QString("done"));
        const QJsonObject items = engine.get("/recovery/versions/items").object();
        QCOMPARE(items["snapshots"], QJsonValue(4));
        QCOMPARE(items["folder"], QJsonValue("C:\\Users\\Sam\\Documents"));
        QVERIFY(items["items"].toArray().size() > 0);
        // An item's folder is given without its drive, so `C:\Users\Sam\Documents` becomes
        // `Users\Sam\Documents`.
        QCOMPARE(items["items"][0]["folder"], QJsonValue("Users\\Sam\\Documents"));
        // E: keeps none until they are turned on, in any spelling.
        QCOMPARE(engine.post("/recovery/versions", {{"folder", "E:\\Photos"}}).status, 200);
        engine.advance(3);
        // A drive without snapshots is no error: the job is accepted, ends as done and reports 0.
        QCOMPARE(state(engine, "versions"), QString("done"));
        QCOMPARE(engine.get("/recovery/versions/items").object()["snapshots"], QJsonValue(0));
        for (const char* spelling : {"E", "E:", "E:\\"})
            QCOMPARE(engine.post("/recovery/versions/enable", {{"drive", spelling}}).status, 200);
        QCOMPARE(engine.post("/recovery/versions/enable", {{"drive", "Q"}}).status, 404);
        QCOMPARE(engine.post("/recovery/versions", {{"folder", "E:\\Photos"}}).status, 200);
        engine.advance(6);
        // Versions were turned on three times, once per spelling, yet there is exactly one
        // snapshot, so repeating the call adds none.
        QCOMPARE(engine.get("/recovery/versions/items").object()["snapshots"], QJsonValue(1));
        // Unlike results of a search, earlier versions may go back onto the drive they came from.
        // The job is started at `versions/restore` but read at `versions-restore`.
        QCOMPARE(engine.post("/recovery/versions/restore", {{"ids", QJsonArray{1, 2}}, {"dest", "E:\\Back"}})
                     .status,
                 200);
        engine.advance(4);
        QCOMPARE(engine.get("/recovery/versions-restore").object()["restored"], QJsonValue(2));
    }

    void driveChecks() {
        DemoEngineProcess engine(0, 3);
        QVERIFY(engine.started());
        // F is the RAW drive, so its check is refused before a job starts and the repair slot
        // stays free for C.
        QCOMPARE(engine.post("/recovery/repair", {{"drive", "F"}}).status, 409);
        QCOMPARE(engine.post("/recovery/repair", {{"drive", "C"}}).status, 200);
        QCOMPARE(state(engine, "repair"), QString("running"));
        // The 409 comes while the job is running, so it means that a drive check cannot be
        // stopped, not that there is nothing to stop.
        QCOMPARE(engine.post("/recovery/repair/cancel").status, 409);
        engine.advance(11);
        QJsonObject c = engine.get("/recovery/repair").object();
        // C is the system drive from the drive list: its repair ends as scheduled, while E,
        // checked next, is repaired on the spot.
        QCOMPARE(c["outcome"], QJsonValue("scheduled"));
        QCOMPARE(engine.post("/recovery/repair", {{"drive", "E:\\"}}).status, 200);
        engine.advance(11);
        const QJsonObject e = engine.get("/recovery/repair").object();
        QCOMPARE(e["outcome"], QJsonValue("repaired"));
        QCOMPARE(e["log"].toArray().size(), 30);
        QCOMPARE(e["found_folder"], QJsonValue("E:\\FOUND.000"));
        QCOMPARE(engine.post("/demo/scenario/repair-fails").status, 200);
        QCOMPARE(engine.post("/recovery/repair", {{"drive", "E"}}).status, 200);
        engine.advance(11);
        QCOMPARE(engine.get("/recovery/repair").object()["outcome"], QJsonValue("failed"));
        // An unknown job name must be a 404, not an idle job, or a misspelt path would look like a
        // job that has not started.
        QCOMPARE(engine.get("/recovery/nothing").status, 404);
    }

    // The second row is a success with an empty output: the request was handled but no file was
    // saved, and its capital extension is still accepted. In the first row the suffix goes before
    // the extension.
    void fileRepairWaits_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");
        QTest::newRow("repaired") << R"(D:\Work\report.docx)" << 200 << R"(D:\Work\report (repaired).docx)";
        QTest::newRow("nothing saved") << R"(D:\Work\Broken photo.JPG)" << 200 << "";
        QTest::newRow("other type") << R"(D:\Work\notes.txt)" << 400 << "";
    }
    void fileRepairWaits() {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, output);
        DemoEngineProcess engine(0, 3);
        QVERIFY(engine.started());
        const HttpReply reply = engineRecoveryWaitedPost(engine, "/recovery/file-repair", {{"path", path}});
        QCOMPARE(reply.status, status);
        // The fields exist only in a successful answer, so the refused type is judged by its
        // status alone.
        if (status == 200) {
            QCOMPARE(reply.object()["output"].toString(), output);
            QVERIFY(!reply.object()["note"].toString().isEmpty());
        }
    }

    void usbVirus() {
        DemoEngineProcess engine(0, 3);
        QVERIFY(engine.started());
        // This uses the plain post with the clock standing still, so the refusal has to come at
        // once. Only accepted checks wait and need the helper.
        QCOMPARE(engine.post("/recovery/usb-virus/check", {{"drive", "C"}}).status, 409);
        const QJsonObject check =
            engineRecoveryWaitedPost(engine, "/recovery/usb-virus/check", {{"drive", "E"}}).object();
        QCOMPARE(check["infected"], QJsonValue(true));
        QCOMPARE(check["hidden"].toArray().size(), 12);
        QCOMPARE(check["shortcuts"].toArray().size(), 12);
        QCOMPARE(check["payloads"].toArray().size(), 2);
        QVERIFY(check.contains("autorun"));
        // The quarantine may already hold entries, so the fix is measured as a difference: the two
        // payloads must appear as two more.
        const int before = engineRecoveryArrayOf(engine.get("/quarantine")).size();
        const QJsonObject fixed =
            engineRecoveryWaitedPost(engine, "/recovery/usb-virus/fix", {{"drive", "E"}}).object();
        QCOMPARE(fixed["unhidden"], QJsonValue(12));
        QCOMPARE(fixed["quarantined"], QJsonValue(2));
        QCOMPARE(engineRecoveryArrayOf(engine.get("/quarantine")).size(), before + 2);
        // Checking again shows that the fix changed the simulated drive and did not merely report
        // success.
        QCOMPARE(engineRecoveryWaitedPost(engine, "/recovery/usb-virus/check", {{"drive", "E"}})
                     .object()["infected"],
                 QJsonValue(false));
        QCOMPARE(engine.post("/demo/scenario/usb-hidden-only").status, 200);
        const QJsonObject hidden =
            engineRecoveryWaitedPost(engine, "/recovery/usb-virus/check", {{"drive", "E"}}).object();
        // Hidden folders alone do not count as an infection: all 12 are reported while infected
        // stays false.
        QCOMPARE(hidden["infected"], QJsonValue(false));
        QCOMPARE(hidden["hidden"].toArray().size(), 12);
        QCOMPARE(engine.post("/demo/scenario/usb-clean").status, 200);
        const QJsonObject clean =
            engineRecoveryWaitedPost(engine, "/recovery/usb-virus/check", {{"drive", "E"}}).object();
        QVERIFY(clean["hidden"].toArray().isEmpty());
        // A clean drive still reports how many files were looked at, which tells a completed check
        // from one that did nothing.
        QCOMPARE(clean["checked"], QJsonValue(1520));
    }
};

// The class with `Q_OBJECT` is defined in this .cpp, so its generated moc code has to be included
// below, after the class.
TALVIX_TEST_MAIN(EngineRecoveryTest)
#include "engine_recovery_test.moc"
