// The demo engine's status document and its scans, stepped through with a clock that stands still
// unless the test moves it.

#include "support/demo_engine_process.h"
#include "support/test_main.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTest>

using namespace talvix::test;

namespace {

// Walks a slash-separated path one object at a time: "realtime/running" takes the "realtime"
// object and then its "running" value. A missing step gives Undefined, which differs from Null, so
// a key that is present but null can be told from one that is absent.
QJsonValue at(const QJsonObject& object, const QString& path) {
    QJsonValue value = object;
    for (const QString& key : path.split('/')) {
        if (!value.isObject() || !value.toObject().contains(key)) {
            return QJsonValue(QJsonValue::Undefined);
        }
        value = value.toObject().value(key);
    }
    return value;
}

// JSON numbers are held as doubles, so the value is cut to an integer and compared with itself: 3
// stays 3 and passes, 2.5 becomes 2 and fails. Values that are not numbers fail at the first test.
bool isWhole(const QJsonValue& v) {
    return v.isDouble() && v.toDouble() == double(qint64(v.toDouble()));
}

// A null or missing value turns into an empty text and so into an invalid time, which the callers
// test with `isValid()`.
QDateTime engineTime(const QJsonValue& v) {
    return QDateTime::fromString(v.toString(), Qt::ISODate);
}

} // namespace

// Tests talk to one engine through `m_engine`, which `init()` starts with speed 0 and seed 11 and
// `cleanup()` ends. The small helpers send a new request on each call, so a stored object is a
// snapshot and must be fetched again after the clock moves.
class EngineScansTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DemoEngineProcess> m_engine;

    QJsonObject status() const { return m_engine->get("/status").object(); }
    // A refused start gives an empty object, so the id read from it is empty and the caller's next
    // check fails instead of working with an error body. The paths are sent even when empty, which
    // a quick or full scan accepts.
    QJsonObject startScan(const QString& kind, const QStringList& paths = {}) const {
        const HttpReply reply =
            m_engine->post("/scans", {{"kind", kind}, {"paths", QJsonArray::fromStringList(paths)}});
        return reply.status == 200 ? reply.object() : QJsonObject();
    }
    QJsonObject scan(const QString& id) const { return m_engine->get("/scans/" + id.toUtf8()).object(); }

private slots:
    // Each test gets an engine of its own, so scans of one test do not show in another.
    void init() {
        // Qt Test runs this before each test function and each data row, so every row of a
        // data-driven test also starts from a new engine.
        m_engine = std::make_unique<DemoEngineProcess>(0, 11);
        QVERIFY2(m_engine->started(), qPrintable(m_engine->error()));
    }
    // Qt Test calls this even when a check has ended the test early, so no engine outlives its
    // test.
    void cleanup() { m_engine.reset(); }

    void statusKeys_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("type");
        // The JSON types are kept as plain ints to match the int column, which needs no metatype
        // registration and prints readably on failure.
        const int text = QJsonValue::String, number = QJsonValue::Double, flag = QJsonValue::Bool,
                  list = QJsonValue::Array, object = QJsonValue::Object, null = QJsonValue::Null;
        const QList<QPair<const char*, int>> keys{
            {"version", text},
            {"signatures", number},
            {"yara_enabled", flag},
            {"yara_rules", number},
            {"yara_forge_version", text},
            {"realtime/running", flag},
            {"realtime/paths", list},
            {"usb_autoscan", flag},
            {"ransomware_shield/running", flag},
            {"ransomware_shield/folders", list},
            {"ransomware_shield/alerts", list},
            {"schedule/next_scan", text},
            {"schedule/next_update", text},
            {"web/enabled", flag},
            {"web/domains", number},
            {"web/urls", number},
            {"web/bad_ips", number},
            {"web/blocked_today", number},
            {"web/last_update", text},
            {"web/extension_seen", text},
            {"pause/paused", flag},
            {"pause/until", null},
            {"rollback/files", number},
            {"rollback/bytes", number},
            {"rollback/running", flag},
            {"rollback/last_attack", null},
            {"home/devices", number},
            {"home/issues", number},
            {"home/ask", text}, // the network in use waits for the user's answer
            {"remote_access/tools", list},
            {"quarantine_count", number},
            {"dnd", object},
            {"threats_open", number},
            {"running_scans", list},
            {"last_update", text},
            {"database_stale", flag},
            {"last_scan", object},
            {"credential_guard/waiting", number},
            {"attack_blocker/waiting", number},
        };
        // The path doubles as the row name, so a failure names the key. A key missing from the
        // document fails only its own row.
        for (const auto& [key, type] : keys) {
            QTest::newRow(key) << QString(key) << type;
        }
    }
    void statusKeys() {
        QFETCH(QString, path);
        QFETCH(int, type);
        const QJsonValue value = at(status(), path);
        // A missing key has the type Undefined, which no row expects, so this one comparison
        // covers presence and type.
        QCOMPARE(int(value.type()), type);
        if (type == QJsonValue::Double) {
            QVERIFY(isWhole(value) && value.toDouble() >= 0);
        }
        // The ending picks out the time fields, including those nested under "schedule" and "web".
        // They passed as text above and must now also parse as ISO times.
        if (path.endsWith("next_scan") || path.endsWith("last_update") || path.endsWith("extension_seen")) {
            QVERIFY(engineTime(value).isValid());
        }
    }

    void statusIsBelievable() {
        const QJsonObject s = status();
        // These are loose bounds, not exact values, so the demo data can change as long as it
        // still looks like a protected computer.
        QVERIFY(s["signatures"].toDouble() >= 1e6);
        QVERIFY(s["yara_rules"].toDouble() > 0);
        QVERIFY(at(s, "realtime/running").toBool());
        QVERIFY(at(s, "ransomware_shield/running").toBool());
        QVERIFY(!at(s, "ransomware_shield/folders").toArray().isEmpty());
        const QJsonArray paths = at(s, "realtime/paths").toArray();
        QVERIFY(!paths.isEmpty());
        for (const QJsonValue& p : paths) {
            QVERIFY2(p.toString().startsWith("C:\\"), qPrintable(p.toString()));
        }
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const qint64 age = engineTime(s["last_update"]).secsTo(now);
        // The age is taken against the computer's real clock, since the engine has not been
        // advanced yet. The last update must lie more than 1 and less than 12 hours back, that is
        // between 3600 and 43200 seconds, in keeping with the database not being stale.
        QVERIFY2(age > 3600 && age < 12 * 3600, qPrintable(QString::number(age)));
        QVERIFY(!s["database_stale"].toBool());
        QCOMPARE(s["threats_open"].toInt(), 0);
        // A finished scan from before the start, with every key of a scan record.
        const QJsonObject last = s["last_scan"].toObject();
        for (const char* key : {"id", "kind", "status", "files_scanned", "threats_found", "started_at",
                                "finished_at", "threats", "usual_seconds"}) {
            // Presence is what counts here: a key with a null value passes, a key left out does
            // not.
            QVERIFY2(last.contains(key), key);
        }
        QVERIFY(engineTime(last["finished_at"]) < now);
        for (const QJsonValue& tool : at(s, "remote_access/tools").toArray()) {
            QVERIFY(tool.toObject()["peers"].toArray().isEmpty()); // no remote session at start
        }
    }

    void statusStableWhileNothingHappens() {
        // The raw bytes are compared, not the parsed objects, so a changed key order or number
        // format would show as well.
        const QByteArray first = m_engine->get("/status").body;
        QVERIFY(!first.isEmpty());
        // A minute passes (before the scheduled scan): nothing in the document may tick.
        QVERIFY(m_engine->advance(60));
        QCOMPARE(m_engine->get("/status").body, first);
        // The second request shows that polling alone changes nothing here, unlike a scan record,
        // whose current file moves with each poll.
        QCOMPARE(m_engine->get("/status").body, first);
    }

    // Follows one quick scan the way a client polls it: first without an estimate, then with a
    // rising percentage and a falling remaining time, and finally as a completed record that the
    // status document has to agree with.
    void scanProgressesLikeOnScreen() {
        const QJsonObject started = startScan("quick");
        const QString id = started["id"].toString();
        QVERIFY(!id.isEmpty());
        QCOMPARE(started["status"].toString(), QString("running"));
        QCOMPARE(started["kind"].toString(), QString("quick"));
        // Null means that no estimate exists yet, which is different from 0 percent. Both values
        // are null together until the estimate is ready.
        QVERIFY(started["percent"].isNull());
        QVERIFY(started["seconds_left"].isNull());
        QVERIFY(isWhole(started["usual_seconds"]) && started["usual_seconds"].toInt() > 0);
        QVERIFY(engineTime(started["started_at"]).isValid());
        QVERIFY(started["finished_at"].isNull());

        const QJsonArray running = status()["running_scans"].toArray();
        QCOMPARE(running.size(), 1);
        QCOMPARE(running[0].toObject()["id"].toString(), id);

        QString lastFile = started["current_file"].toString();
        QVERIFY(lastFile.contains(":\\"));
        // The clock stands still: the file shown still moves on with every poll.
        const QString again = scan(id)["current_file"].toString();
        QVERIFY(again != lastFile);
        lastFile = again;

        int estimatingPolls = 0;
        QList<int> percents;
        qint64 lastFiles = 0;
        // The largest possible value stands for "no reading yet": the first real one always passes
        // the comparison, and the step check below recognises it and skips itself.
        qint64 lastLeft = std::numeric_limits<qint64>::max();
        QJsonObject record;
        // The limit keeps a scan that never ends from hanging the test: 400 polls of 3 seconds are
        // 20 minutes of engine time. If it is reached, the record still says running and the
        // completed check after the loop fails.
        for (int poll = 0; poll < 400; ++poll) {
            QVERIFY(m_engine->advance(3));
            record = scan(id);
            if (record["status"].toString() != "running") {
                break;
            }
            const qint64 files = qint64(record["files_scanned"].toDouble());
            // The count may stand still between two polls but must never go back.
            QVERIFY(files >= lastFiles);
            lastFiles = files;
            const QString file = record["current_file"].toString();
            QVERIFY2(file != lastFile && file.contains(":\\"), qPrintable(file));
            lastFile = file;
            // The count and the list are sent side by side, so they have to agree in every poll,
            // not just at the end.
            QCOMPARE(record["threats_found"].toInt(), record["threats"].toArray().size());
            if (record["percent"].isNull()) {
                // The estimating phase comes once and first. After a percentage has been shown, a
                // null would make a progress bar jump back.
                QVERIFY2(percents.isEmpty(), "the estimate came back after percentages were shown");
                QVERIFY(record["seconds_left"].isNull());
                ++estimatingPolls;
                continue;
            }
            QVERIFY(isWhole(record["percent"]) && isWhole(record["seconds_left"]));
            const int percent = record["percent"].toInt();
            QVERIFY(percent >= 0 && percent <= 100);
            // Equal neighbours are allowed, since a slow scan can show the same whole percent
            // twice. Only a step back fails.
            QVERIFY(percents.isEmpty() || percent >= percents.last());
            percents.append(percent);
            const qint64 left = qint64(record["seconds_left"].toDouble());
            // While the scan is still running the remaining time must not reach 0, and it may not
            // grow again.
            QVERIFY(left > 0 && left <= lastLeft);
            // Steady: three seconds of clock take about three seconds off.
            QVERIFY2(lastLeft == std::numeric_limits<qint64>::max() || lastLeft - left <= 4,
                     qPrintable(QString("%1 -> %2").arg(lastLeft).arg(left)));
            lastLeft = left;
        }
        // At least one poll without an estimate and ten with one are needed. Otherwise a scan that
        // ended too soon would skip the checks in the loop and still pass.
        QVERIFY(estimatingPolls >= 1);
        QVERIFY(percents.size() >= 10);
        QVERIFY(percents.last() > percents.first());

        // The loop left the first record that was no longer running in `record`, so the final
        // checks need no further request.
        QCOMPARE(record["status"].toString(), QString("completed"));
        QVERIFY(engineTime(record["finished_at"]).isValid());
        QVERIFY(record["files_scanned"].toDouble() >= lastFiles);
        const QJsonArray threats = record["threats"].toArray();
        QCOMPARE(record["threats_found"].toInt(), threats.size());
        bool eicar = false;
        for (const QJsonValue& value : threats) {
            const QJsonObject t = value.toObject();
            QVERIFY(!t["path"].toString().isEmpty() && !t["verdict"].toString().isEmpty());
            QVERIFY(!t["threat_name"].toString().isEmpty());
            QVERIFY(!at(t, "explanation/sentence").toString().isEmpty());
            // Finding a threat does not quarantine it, so there is no quarantine entry to refer to
            // yet.
            QVERIFY(t["quarantine_id"].isNull());
            // The backslash in the ending makes the whole file name count, so a name that merely
            // ends in eicar.com does not match. The EICAR file is the common harmless test file
            // for virus scanners.
            if (t["path"].toString().endsWith("\\eicar.com")) {
                eicar = true;
                QCOMPARE(t["verdict"].toString(), QString("malicious"));
            }
        }
        QVERIFY(eicar);

        // The status follows: nothing running, this is the last scan, its threats are open.
        const QJsonObject after = status();
        QVERIFY(after["running_scans"].toArray().isEmpty());
        QCOMPARE(at(after, "last_scan/id").toString(), id);
        QCOMPARE(at(after, "last_scan/status").toString(), QString("completed"));
        // No threat was open at the start, so the number open now must equal what this scan found.
        QCOMPARE(after["threats_open"].toInt(), threats.size());

        // A second scan finds the same file again, which stays the same open threat.
        const auto eicarId = [](const QJsonObject& r) {
            for (const QJsonValue& t : r["threats"].toArray()) {
                if (t.toObject()["path"].toString().endsWith("\\eicar.com")) {
                    return t.toObject()["id"].toString();
                }
            }
            return QString();
        };
        const QString second = startScan("quick")["id"].toString();
        QVERIFY(m_engine->advance(3600));
        // The record is fetched by its own id, so a scheduled scan that falls within the hour
        // cannot be taken for it.
        const QJsonObject secondRecord = scan(second);
        QCOMPARE(secondRecord["status"].toString(), QString("completed"));
        // Two scans without the file would both give an empty id and compare equal, so the id must
        // be shown to exist first.
        QVERIFY(!eicarId(record).isEmpty());
        QCOMPARE(eicarId(secondRecord), eicarId(record));
    }

    void scanRunsWithSpeed() {
        // Simulated time 400 times faster: a smart scan of a few minutes ends in about a second.
        DemoEngineProcess fast(400, 2);
        QVERIFY(fast.started());
        const QString id = fast.post("/scans", {{"kind", "quick"}}).object()["id"].toString();
        QJsonObject record;
        // Here the engine's clock runs by itself, so the test waits in real time: at most 200 × 50
        // ms = 10 seconds, which is about 4000 engine seconds at this speed.
        for (int i = 0; i < 200; ++i) {
            record = fast.get("/scans/" + id.toUtf8()).object();
            if (record["status"].toString() != "running") {
                break;
            }
            QTest::qWait(50);
        }
        QCOMPARE(record["status"].toString(), QString("completed"));
        QVERIFY(record["threats_found"].toInt() >= 1);
    }

    void customScan_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("found"); // empty: nothing to find
        QTest::newRow("test file") << "custom" << QStringList{"D:\\Tests\\eicar.com"}
                                   << "D:\\Tests\\eicar.com";
        QTest::newRow("test file in capitals")
            << "custom" << QStringList{"C:\\Temp\\EICAR.COM"} << "C:\\Temp\\EICAR.COM";
        // The path ends in a backslash, and the found file must follow it without a second one.
        // The folder's name alone makes the engine place a test file in it.
        QTest::newRow("folder named for it") << "custom" << QStringList{"C:\\Users\\Sam\\eicar-samples\\"}
                                             << "C:\\Users\\Sam\\eicar-samples\\eicar.com";
        QTest::newRow("clean folder") << "custom" << QStringList{"C:\\Users\\Sam\\Music"} << QString();
        QTest::newRow("clean file") << "custom" << QStringList{"C:\\Users\\Sam\\notes.txt"} << QString();
        QTest::newRow("drive with the test file") << "usb" << QStringList{"F:\\eicar.com"} << "F:\\eicar.com";
    }
    void customScan() {
        QFETCH(QString, kind);
        QFETCH(QStringList, paths);
        QFETCH(QString, found);
        const QJsonObject started = startScan(kind, paths);
        QCOMPARE(started["kind"].toString(), kind);
        const QString id = started["id"].toString();
        // The first three characters are the drive, such as `D:\`, so from its first answer the
        // scan must show files on the drive it was asked to scan.
        QVERIFY(started["current_file"].toString().startsWith(paths.first().left(3)));
        QVERIFY(m_engine->advance(3600));
        const QJsonObject done = scan(id);
        QCOMPARE(done["status"].toString(), QString("completed"));
        QStringList threatPaths;
        for (const QJsonValue& t : done["threats"].toArray()) {
            threatPaths << t.toObject()["path"].toString();
        }
        // Clean paths must give no threats at all, while the other rows accept further threats
        // beside the expected one.
        if (found.isEmpty()) {
            QCOMPARE(threatPaths, QStringList());
        } else {
            QVERIFY2(threatPaths.contains(found), qPrintable(threatPaths.join(", ")));
        }
    }

    // The bodies are written as raw text because `startScan()` always sends a kind and a list of
    // texts, so it could not produce a missing key or a number among the paths.
    void badScanRequests_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("unknown kind") << QByteArray(R"({"kind": "deep", "paths": []})");
        QTest::newRow("custom without paths") << QByteArray(R"({"kind": "custom", "paths": []})");
        QTest::newRow("usb without drive") << QByteArray(R"({"kind": "usb"})");
        QTest::newRow("paths not texts") << QByteArray(R"({"kind": "custom", "paths": [1]})");
        QTest::newRow("no kind") << QByteArray(R"({"paths": []})");
    }
    void badScanRequests() {
        QFETCH(QByteArray, body);
        const HttpReply reply = m_engine->send("POST", "/scans", body);
        // Any 4xx status is accepted, since the test is about the request being refused with a
        // readable reason and not about the exact code.
        QVERIFY2(reply.status >= 400 && reply.status < 500, reply.body.constData());
        QVERIFY(!reply.detail().isEmpty());
        // A refused request must not leave a scan behind.
        QVERIFY(status()["running_scans"].toArray().isEmpty());
    }

    void cancel() {
        const QString id = startScan("full")["id"].toString();
        // Two minutes in, a full scan has counted some files but is not finished, so there is
        // something to stop and a number to keep.
        QVERIFY(m_engine->advance(120));
        const HttpReply stopped = m_engine->post("/scans/" + id.toUtf8() + "/cancel");
        QCOMPARE(stopped.status, 200);
        QCOMPARE(stopped.object()["status"].toString(), QString("cancelled"));
        const double files = stopped.object()["files_scanned"].toDouble();
        QVERIFY(files > 0);
        QVERIFY(status()["running_scans"].toArray().isEmpty());
        QCOMPARE(at(status(), "last_scan/id").toString(), id);

        // Two hours would be ample for the scan to go on. The same file count and a status that is
        // still cancelled show that it really ended at the stop.
        QVERIFY(m_engine->advance(7200));
        const QJsonObject later = scan(id);
        QCOMPARE(later["status"].toString(), QString("cancelled"));
        QVERIFY(engineTime(later["finished_at"]).isValid());
        QCOMPARE(later["files_scanned"].toDouble(), files);
        QVERIFY(later["current_file"].isNull());
        // Stopping it again changes nothing.
        QCOMPARE(m_engine->post("/scans/" + id.toUtf8() + "/cancel").object()["status"].toString(),
                 QString("cancelled"));
    }

    void unknownScan() {
        for (const QByteArray& path :
             {QByteArray("/scans/0000deadbeef"), QByteArray("/scans/0000deadbeef/cancel")}) {
            // The ending decides the method, because cancelling is a POST and reading a scan is a
            // GET. Both must answer 404 for an id that was never given out.
            const HttpReply reply = path.endsWith("cancel") ? m_engine->post(path) : m_engine->get(path);
            QCOMPARE(reply.status, 404);
            QVERIFY(!reply.detail().isEmpty());
        }
    }

    void listNewestFirst() {
        QStringList started;
        for (const char* kind : {"quick", "full", "quick"}) {
            // Each new id goes to the front, so `started` is newest first and can be compared with
            // the reply index by index.
            started.prepend(startScan(kind)["id"].toString());
            QVERIFY(m_engine->advance(1));
        }
        // A scan started in the same instant as another still comes first.
        started.prepend(startScan("full")["id"].toString());
        const HttpReply reply = m_engine->get("/scans");
        QCOMPARE(reply.status, 200);
        const QJsonArray list = QJsonDocument::fromJson(reply.body).array();
        QVERIFY(list.size() > started.size()); // the scans from before the start come after
        for (int i = 0; i < started.size(); ++i) {
            QCOMPARE(list[i].toObject()["id"].toString(), started[i]);
        }
        // The whole list is checked, including the older scans behind the new ones. Equal times
        // are allowed because the times may differ by less than the text shows.
        for (int i = 1; i < list.size(); ++i) {
            QVERIFY(engineTime(list[i - 1].toObject()["started_at"]) >=
                    engineTime(list[i].toObject()["started_at"]));
        }
    }

    void scheduledSmartScan() {
        const QJsonObject before = status();
        QVERIFY(before["running_scans"].toArray().isEmpty());
        const QDateTime planned = engineTime(at(before, "schedule/next_scan"));
        QVERIFY(planned > QDateTime::currentDateTimeUtc());

        // The scan is planned about five minutes after the start, and the extra five seconds take
        // the clock just past it.
        QVERIFY(m_engine->advance(5 * 60 + 5));
        const QJsonObject during = status();
        const QJsonArray running = during["running_scans"].toArray();
        QCOMPARE(running.size(), 1);
        const QJsonObject record = scan(running[0].toObject()["id"].toString());
        QCOMPARE(record["kind"].toString(), QString("quick"));
        QCOMPARE(record["status"].toString(), QString("running"));
        // The start must be the planned time itself, not the later moment to which the clock was
        // moved in one jump.
        QCOMPARE(engineTime(record["started_at"]), planned);
        // Once the planned scan has begun, the schedule has to point to a later one, or the same
        // time would come due again.
        QVERIFY(engineTime(at(during, "schedule/next_scan")) > planned);

        QVERIFY(m_engine->advance(3600));
        const QJsonObject after = status();
        QVERIFY(after["running_scans"].toArray().isEmpty());
        QCOMPARE(at(after, "last_scan/id").toString(), record["id"].toString());
        QVERIFY(after["threats_open"].toInt() >= 1);
    }

    void sameSeedSameData() {
        // The seed has to match the one in `init()`, since the comparison is between this engine
        // and `m_engine`.
        DemoEngineProcess other(0, 11);
        QVERIFY(other.started());
        const QJsonObject mine = status();
        const QJsonObject theirs = other.get("/status").object();
        // Only selected values are compared, not whole documents: the two engines start at
        // slightly different moments, so their times need not match.
        for (const char* key : {"signatures", "yara_rules", "home", "remote_access"}) {
            QCOMPARE(theirs[key], mine[key]);
        }
        QCOMPARE(at(theirs, "last_scan/id"), at(mine, "last_scan/id"));
        const QJsonObject a = startScan("quick");
        const QJsonObject b = other.post("/scans", {{"kind", "quick"}}).object();
        // Ids of new scans follow from the seed too: the first scan started on each engine gets
        // the same id.
        QCOMPARE(a["id"], b["id"]);
    }
};

// Nothing here needs a window system, so the variant without a GUI is enough. The moc include has
// to follow because the `Q_OBJECT` class is defined in this .cpp.
TALVIX_TEST_GUILESS_MAIN(EngineScansTest)
#include "engine_scans_test.moc"
