/*
 * Checks how JSON documents become typed records: which keys are required, which fall back to
 * defaults, and which wrong types make the parse throw ModelError. Many tests start from a small
 * good document, change it with merged and hand the result to a fromJson function; the bad
 * documents go through parseAs and fails, which reduce the outcome to thrown or not. Later tests
 * call the field readers and the whole-number check directly. The clock is replaced where
 * extensionActive needs it, and cleanup takes the replacement away again.
 */
#include "core/engine/engine_exception.h"
#include "core/engine/json_read.h"
#include "core/engine/models.h"
#include "core/now.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <functional>
#include <limits>

using namespace talvix;

namespace {

// A status document with every key the app reads.
constexpr const char* kFullStatus = R"({
  "version": "4.2.1",
  "signatures": 812345,
  "yara_enabled": true,
  "yara_rules": 3120,
  "yara_forge_version": "2024-05-01",
  "realtime": {"running": true, "paths": ["C:\\Users\\ana", 7]},
  "usb_autoscan": true,
  "ransomware_shield": {"running": true, "folders": ["Documents", "Pictures"],
                        "alerts": [{"process": "evil.exe"}]},
  "schedule": {"next_scan": "2024-05-03T02:00:00Z", "next_update": "2024-05-02T12:00:00Z"},
  "web": {"enabled": true, "domains": 120000, "urls": 5400, "bad_ips": 900, "blocked_today": 4,
          "last_update": "2024-05-02T08:00:00Z", "extension_seen": "2024-05-02T09:00:00Z"},
  "pause": {"paused": true, "until": "2024-05-02T11:00:00Z"},
  "remote_access": {"tools": [{"pid": 4120, "name": "AnyDesk", "process": "anydesk.exe",
                               "peers": ["203.0.113.9"]},
                              {"pid": 77, "name": "TeamViewer"}]},
  "rollback": {"files": 12, "bytes": 48213, "running": true, "last_attack": "2024-05-01T22:15:00Z"},
  "home": {"devices": 9, "issues": 2, "ask": "dev-7"},
  "quarantine_count": 3,
  "dnd": {"on": true, "always": false, "until": "2024-05-02T18:00:00Z"},
  "threats_open": 2,
  "running_scans": [{"id": "scan-9"}, {"id": 42}],
  "last_update": "2024-05-02T07:30:00Z",
  "database_stale": false,
  "last_scan": {"id": "scan-8", "kind": "quick", "status": "finished", "files_scanned": 5120,
                "threats_found": 1, "started_at": "2024-05-02T06:00:00Z",
                "finished_at": "2024-05-02T06:04:00Z",
                "threats": [{"path": "C:\\x.exe", "verdict": "malicious", "threat_name": "Eicar",
                             "quarantine_id": "q-1", "explanation": {"sentence": "It is a test file."}}]},
  "credential_guard": {"waiting": 2},
  "attack_blocker": {"waiting": 3}
})";

// Leaves out the optional keys, so their members must take defaults. Rows in badDocuments_data
// remove or retype the keys that are here and expect a failure.
constexpr const char* kMinimalStatus =
    R"({"version": "1", "signatures": 10, "yara_enabled": false, "quarantine_count": 0,
        "realtime": {"running": false, "paths": []}})";

// A fixture that does not parse, or whose top level is not an object, stops the run through
// qFatal. That is a mistake in the test and must not be taken for a refusal by the model.
QJsonObject object(const char* text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        qFatal("bad fixture: %s", qPrintable(error.errorString()));
    return doc.object();
}

// For fetched columns, which are QString. The temporary byte array lives until the whole call
// returns, so the pointer stays valid while the other overload parses it.
QJsonObject object(const QString& text) {
    return object(text.toUtf8().constData());
}

// RFC 7386 merge patch: a null removes the key, objects merge, everything else replaces.
QJsonObject merged(QJsonObject base, const QJsonObject& patch) {
    // base is a copy, so the caller's document stays as it was and can be patched again. An object
    // in the patch merges only when base holds an object under the same key. Otherwise it goes in
    // whole, inner nulls included, which is how nullOptionalsTakeDefaults puts a present but null
    // key in front of the parser.
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        // Within a merge the null removes an inner key: {"realtime": {"running": null}} over the
        // minimal status drops running and keeps paths, so that row tests one missing key.
        if (it->isNull())
            base.remove(it.key());
        else if (it->isObject() && base.value(it.key()).isObject())
            base[it.key()] = merged(base.value(it.key()).toObject(), it->toObject());
        else
            base[it.key()] = *it;
    }
    return base;
}

// True when parse throws ModelError. Another type of exception is not caught here and goes on to
// Qt Test, so it is not counted as a proper refusal.
bool fails(const std::function<void()>& parse) {
    try {
        parse();
    } catch (const ModelError&) {
        return true;
    }
    return false;
}

// The parsed record is dropped, since callers ask only whether the call throws. The names are the
// values of the model column in badDocuments_data; an unknown one stops the run, so a typo in a
// row cannot pass as a refusal.
void parseAs(const QString& model, const QJsonObject& json) {
    if (model == "status")
        EngineStatus::fromJson(json);
    else if (model == "web")
        WebStatus::fromJson(json);
    else if (model == "remote")
        RemoteTool::fromJson(json);
    else if (model == "scan")
        ScanRecord::fromJson(json);
    else if (model == "threat")
        Threat::fromJson(json);
    else if (model == "quarantine")
        QuarantineItem::fromJson(json);
    else if (model == "network")
        NetworkApp::fromJson(json);
    else if (model == "extension")
        BrowserExtension::fromJson(json);
    else if (model == "device")
        DeviceUse::fromJson(json);
    else if (model == "url")
        UrlVerdict::fromJson(json);
    else
        qFatal("unknown model");
}

// The smallest good document of each model.
QJsonObject goodBase(const QString& model) {
    // When a model gains a required key, its document here needs the key too, or the base check in
    // badDocuments fails for that model's rows.
    if (model == "status")
        return object(kMinimalStatus);
    if (model == "remote")
        return object(R"({"pid": 1, "name": "AnyDesk"})");
    if (model == "scan")
        return object(R"({"id": "s", "kind": "full", "status": "running", "files_scanned": 0,
                          "threats_found": 0, "started_at": "2024-05-02T06:00:00Z"})");
    if (model == "threat")
        return object(R"({"path": "/x", "verdict": "malicious"})");
    if (model == "quarantine")
        return object(R"({"id": "q", "original_path": "/x", "threat_name": "T", "size": 10,
                          "quarantined_at": "2024-05-02T06:00:00Z"})");
    if (model == "network")
        return object(R"({"name": "curl", "connections": 2, "remotes": ["1.2.3.4"], "malicious": []})");
    if (model == "extension")
        return object(R"({"browser": "chrome", "id": "abc", "name": "Helper"})");
    if (model == "device")
        return object(R"({"device": "camera", "app": "Zoom"})");
    if (model == "url")
        return object(R"({"verdict": "safe"})");
    // Reached for web, which has no required key: WebStatus has to parse from an empty object.
    return {};
}

// Gives the expected moments. The texts passed in end in Z, so the result is in UTC, and the
// parsed members go through toUTC() before they are compared with it.
QDateTime at(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
}

} // namespace

// Slots ending in _data feed the slot of the same base name. The others build their documents
// inline, and the object itself keeps no state between tests.
class ModelsTest : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test function and data row, also when a failed comparison returned early, so
    // the fixed clock from extensionActive cannot leak into another test.
    void cleanup() { setNowForTests({}); }

    void fullStatus() {
        // The fixture is a raw string, so its double backslash is a JSON escape and reaches the
        // model as a single one. The literals below are doubled for C++ instead; both sides mean
        // the same path.
        const EngineStatus s = EngineStatus::fromJson(object(kFullStatus));
        QCOMPARE(s.version, "4.2.1");
        QCOMPARE(s.signatures, 812345);
        QCOMPARE(s.yaraRules, 3120);
        QVERIFY(s.realtimeRunning);
        // A stray number among the paths is kept, as text.
        QCOMPARE(s.realtimePaths, QStringList({"C:\\Users\\ana", "7"}));
        QVERIFY(s.usbAutoscan);
        QVERIFY(s.shieldRunning);
        QCOMPARE(s.shieldFolders, QStringList({"Documents", "Pictures"}));
        QCOMPARE(s.shieldAlerts.size(), 1);
        // Alerts stay JSON objects that are read by key; they are not turned into a record.
        QCOMPARE(s.shieldAlerts[0].value("process").toString(), "evil.exe");
        // Kept as the document's text, unlike pausedUntil, which becomes a QDateTime.
        QCOMPARE(s.nextScan, "2024-05-03T02:00:00Z");
        QVERIFY(s.web.enabled);
        QCOMPARE(s.web.domains, 120000);
        QCOMPARE(s.web.urls, 5400);
        QCOMPARE(s.web.badIps, 900);
        QCOMPARE(s.web.blockedToday, 4);
        QCOMPARE(s.web.extensionSeen, "2024-05-02T09:00:00Z");
        QVERIFY(s.paused);
        // Has to come before the next lines: QVERIFY returns on failure, so an empty optional is
        // not dereferenced.
        QVERIFY(s.pausedUntil);
        QCOMPARE(s.pausedUntil->toUTC(), at("2024-05-02T11:00:00Z"));
        // The fixture gives UTC and the model converts to local time. The instant is the same, but
        // the clock hour may differ.
        QCOMPARE(s.pausedUntil->timeSpec(), Qt::LocalTime);
        QCOMPARE(s.remoteTools.size(), 2);
        QCOMPARE(s.remoteTools[0].pid, 4120);
        QCOMPARE(s.remoteTools[0].name, "AnyDesk");
        QCOMPARE(s.remoteTools[0].peers, QStringList({"203.0.113.9"}));
        // A session needs peers: AnyDesk has one, TeamViewer has no peers key at all. One tool in
        // session out of the two is enough for remoteSession().
        QVERIFY(s.remoteTools[0].inSession());
        QVERIFY(!s.remoteTools[1].inSession());
        QVERIFY(s.remoteSession());
        QCOMPARE(s.rollbackFiles, 12);
        QCOMPARE(s.rollbackBytes, 48213);
        QVERIFY(s.rollbackRunning);
        QCOMPARE(s.lastAttack->toUTC(), at("2024-05-01T22:15:00Z"));
        QCOMPARE(s.homeDevices, 9);
        QCOMPARE(s.homeIssues, 2);
        QCOMPARE(s.homeAsk, "dev-7");
        QCOMPARE(s.quarantineCount, 3);
        // Compared as a whole object, so a key lost or changed on the way would show.
        QCOMPARE(s.dnd, object(R"({"on": true, "always": false, "until": "2024-05-02T18:00:00Z"})"));
        QCOMPARE(s.threatsOpen, 2);
        // The ids become text whatever their JSON type, so the number 42 turns into "42".
        QCOMPARE(s.runningScans, QStringList({"scan-9", "42"}));
        QCOMPARE(s.lastUpdate, "2024-05-02T07:30:00Z");
        // databaseStale is an optional, so this passes only when the key was read and is false. An
        // absent key would fail the comparison.
        QCOMPARE(s.databaseStale, false);
        QVERIFY(s.lastScan);
        QCOMPARE(s.lastScan->id, "scan-8");
        QCOMPARE(s.lastScan->kind, "quick");
        QVERIFY(!s.lastScan->running());
        QCOMPARE(s.lastScan->filesScanned, 5120);
        QCOMPARE(s.lastScan->finishedAt, "2024-05-02T06:04:00Z");
        QCOMPARE(s.lastScan->threats.size(), 1);
        const Threat& t = s.lastScan->threats[0];
        QCOMPARE(t.path, "C:\\x.exe");
        QCOMPARE(t.verdict, "malicious");
        QCOMPARE(t.threatName, "Eicar");
        QCOMPARE(t.quarantineId, "q-1");
        // The sentence is lifted out of the explanation object, and the member holds it as plain
        // text.
        QCOMPARE(t.explanation, "It is a test file.");
        // The sum of two waiting counts, 2 from credential_guard and 3 from attack_blocker.
        QCOMPARE(s.guardsWaiting, 5);
    }

    void minimalStatusTakesDefaults() {
        const EngineStatus s = EngineStatus::fromJson(object(kMinimalStatus));
        QCOMPARE(s.yaraRules, 0);
        QVERIFY(!s.realtimeRunning);
        QVERIFY(s.realtimePaths.isEmpty());
        QVERIFY(!s.usbAutoscan);
        QVERIFY(!s.shieldRunning);
        QVERIFY(s.shieldFolders.isEmpty());
        QVERIFY(s.shieldAlerts.isEmpty());
        // Missing texts and times are empty optionals, not empty strings, so a caller can tell
        // none from blank.
        QVERIFY(!s.nextScan);
        QVERIFY(!s.web.enabled);
        QCOMPARE(s.web.domains, 0);
        QCOMPARE(s.web.urls, 0);
        QCOMPARE(s.web.badIps, 0);
        QCOMPARE(s.web.blockedToday, 0);
        QVERIFY(!s.web.extensionSeen);
        QVERIFY(!s.paused);
        QVERIFY(!s.pausedUntil);
        QVERIFY(s.remoteTools.isEmpty());
        QVERIFY(!s.remoteSession());
        QCOMPARE(s.rollbackFiles, 0);
        QCOMPARE(s.rollbackBytes, 0);
        QVERIFY(!s.rollbackRunning);
        QVERIFY(!s.lastAttack);
        QCOMPARE(s.homeDevices, 0);
        QCOMPARE(s.homeIssues, 0);
        QVERIFY(!s.homeAsk);
        QVERIFY(s.dnd.isEmpty());
        QCOMPARE(s.threatsOpen, 0);
        QVERIFY(s.runningScans.isEmpty());
        QVERIFY(!s.lastUpdate);
        // Absent stays a third state. Reading it as false would claim that the database is current
        // when the document said nothing about it.
        QVERIFY(!s.databaseStale.has_value());
        QVERIFY(!s.lastScan);
        QCOMPARE(s.guardsWaiting, 0);
    }

    void nullOptionalsTakeDefaults() {
        // The minimal status has none of these objects, so merged inserts them with their inner
        // nulls. Those keys are then present but null, and have to give the same defaults as
        // absent ones.
        const EngineStatus s = EngineStatus::fromJson(merged(
            object(kMinimalStatus),
            object(R"({"ransomware_shield": {"running": null, "alerts": null}, "web": {"domains": null},
                       "pause": {"paused": null, "until": null}, "home": {"ask": null}})")));
        QVERIFY(!s.shieldRunning);
        QVERIFY(s.shieldAlerts.isEmpty());
        QCOMPARE(s.web.domains, 0);
        QVERIFY(!s.paused);
        QVERIFY(!s.pausedUntil);
        QVERIFY(!s.homeAsk);
        // A top-level null is the same as absent (merge patch cannot express it).
        QJsonObject json = object(kMinimalStatus);
        // The nulls are inserted directly so that they survive. The list covers objects, an array,
        // a bool and a number.
        for (const char* key : {"web", "pause", "dnd", "last_scan", "database_stale", "running_scans",
                                "remote_access", "credential_guard", "threats_open"})
            json.insert(key, QJsonValue::Null);
        const EngineStatus n = EngineStatus::fromJson(json);
        // dnd is a plain object, so null reads as an empty one; last_scan and database_stale are
        // optionals and stay without a value.
        QVERIFY(n.dnd.isEmpty());
        QVERIFY(!n.lastScan);
        QVERIFY(!n.databaseStale.has_value());
        QCOMPARE(n.threatsOpen, 0);
    }

    void statusVariants() {
        // merged works on a copy, so each variant below starts from this same document.
        const QJsonObject base = object(kMinimalStatus);
        // Not a time: paused, but without an end.
        EngineStatus s = EngineStatus::fromJson(merged(base, object(R"({"pause": {"paused": true,
                                                                        "until": "after lunch"}})")));
        // A pause with an unreadable end must still count as a pause. Dropping the pause along
        // with its end would report the engine as not paused.
        QVERIFY(s.paused);
        QVERIFY(!s.pausedUntil);
        // A number where a time goes is read through its text form, and does not fail.
        s = EngineStatus::fromJson(merged(base, object(R"({"rollback": {"last_attack": 5}})")));
        QVERIFY(!s.lastAttack);
        // 12.0 is a whole number although it is written with a fraction part; 12.5 is refused in
        // badDocuments_data.
        s = EngineStatus::fromJson(merged(base, object(R"({"signatures": 12.0, "database_stale": true})")));
        QCOMPARE(s.signatures, 12);
        QCOMPARE(s.databaseStale, true);
        // Ids here take their JSON text form, so a fraction and a bool are accepted. A field such
        // as version is stricter and refuses a number.
        s = EngineStatus::fromJson(merged(base, object(R"({"running_scans": [{"id": 3.5}, {"id": true}]})")));
        QCOMPARE(s.runningScans, QStringList({"3.5", "true"}));
        // One guard without the other counts as itself plus 0.
        s = EngineStatus::fromJson(merged(base, object(R"({"credential_guard": {"waiting": 4}})")));
        QCOMPARE(s.guardsWaiting, 4);
        // Nested objects with none of their keys still parse.
        s = EngineStatus::fromJson(merged(base, object(R"({"web": {}, "pause": {}, "rollback": {},
                                                         "home": {}, "remote_access": {}})")));
        QVERIFY(!s.web.enabled);
    }

    void badDocuments_data() {
        // A null in the patch removes a key that the base holds; another value replaces the key or
        // adds it. The row name gives the model and the defect.
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("patch"); // merged into the model's smallest good document

        QTest::newRow("status: no quarantine_count") << "status"
                                                     << R"({"quarantine_count": null})";
        // Numbers in quotes are not converted, even when the digits form a valid count.
        QTest::newRow("status: signatures as text") << "status"
                                                    << R"({"signatures": "812345"})";
        QTest::newRow("status: signatures 12.5") << "status"
                                                 << R"({"signatures": 12.5})";
        // A whole number in value, but far outside the range of qint64.
        QTest::newRow("status: signatures too large") << "status"
                                                      << R"({"signatures": 1e300})";
        QTest::newRow("status: no version") << "status"
                                            << R"({"version": null})";
        QTest::newRow("status: version as number") << "status"
                                                   << R"({"version": 4})";
        QTest::newRow("status: no yara_enabled") << "status"
                                                 << R"({"yara_enabled": null})";
        QTest::newRow("status: yara_enabled as text") << "status"
                                                      << R"({"yara_enabled": "yes"})";
        // An optional key may be absent, but once it is present its type is checked. fullStatus
        // compares no member for this one, and a wrong type still has to fail the parse.
        QTest::newRow("status: yara_forge_version as number") << "status"
                                                              << R"({"yara_forge_version": 1})";
        QTest::newRow("status: yara_rules as bool") << "status"
                                                    << R"({"yara_rules": true})";
        QTest::newRow("status: no realtime") << "status"
                                             << R"({"realtime": null})";
        QTest::newRow("status: realtime as bool") << "status"
                                                  << R"({"realtime": true})";
        QTest::newRow("status: realtime without running") << "status"
                                                          << R"({"realtime": {"running": null}})";
        QTest::newRow("status: realtime without paths") << "status"
                                                        << R"({"realtime": {"paths": null}})";
        QTest::newRow("status: realtime paths as text") << "status"
                                                        << R"({"realtime": {"paths": "C:"}})";
        // Bools and numbers do not stand in for each other: 1 fails here, just as true fails for
        // yara_rules.
        QTest::newRow("status: usb_autoscan as number") << "status"
                                                        << R"({"usb_autoscan": 1})";
        QTest::newRow("status: shield as list") << "status"
                                                << R"({"ransomware_shield": []})";
        // Entries of alerts must be objects. The realtime paths are looser, where a stray number
        // is kept as text.
        QTest::newRow("status: shield alert not an object") << "status"
                                                            << R"({"ransomware_shield": {"alerts": ["x"]}})";
        QTest::newRow("status: shield folders as object") << "status"
                                                          << R"({"ransomware_shield": {"folders": {}}})";
        // The schedule times are kept as text, so a number is a wrong type. last_attack is read as
        // a time and turns a number into none, as statusVariants shows.
        QTest::newRow("status: next_update as number") << "status"
                                                       << R"({"schedule": {"next_update": 1}})";
        QTest::newRow("status: next_scan as number") << "status"
                                                     << R"({"schedule": {"next_scan": 1}})";
        QTest::newRow("status: web as text") << "status"
                                             << R"({"web": "on"})";
        QTest::newRow("status: web domains as text") << "status"
                                                     << R"({"web": {"domains": "12"}})";
        QTest::newRow("status: web last_update as number") << "status"
                                                           << R"({"web": {"last_update": 1}})";
        QTest::newRow("status: pause as bool") << "status"
                                               << R"({"pause": true})";
        QTest::newRow("status: paused as text") << "status"
                                                << R"({"pause": {"paused": "true"}})";
        QTest::newRow("status: remote tool not an object") << "status"
                                                           << R"({"remote_access": {"tools": [1]}})";
        // One bad entry fails the whole status. It is not skipped, so a tool cannot silently go
        // missing from the list.
        QTest::newRow("status: remote tool without pid")
            << "status"
            << R"({"remote_access": {"tools": [{"name": "x"}]}})";
        QTest::newRow("status: rollback bytes 1.5") << "status"
                                                    << R"({"rollback": {"bytes": 1.5}})";
        QTest::newRow("status: home ask as number") << "status"
                                                    << R"({"home": {"ask": 7}})";
        QTest::newRow("status: dnd as text") << "status"
                                             << R"({"dnd": "on"})";
        QTest::newRow("status: threats_open as text") << "status"
                                                      << R"({"threats_open": "2"})";
        QTest::newRow("status: running scan not an object") << "status"
                                                            << R"({"running_scans": ["s"]})";
        QTest::newRow("status: running_scans as object") << "status"
                                                         << R"({"running_scans": {}})";
        QTest::newRow("status: last_update as number") << "status"
                                                       << R"({"last_update": 5})";
        QTest::newRow("status: database_stale as text") << "status"
                                                        << R"({"database_stale": "no"})";
        QTest::newRow("status: last_scan as text") << "status"
                                                   << R"({"last_scan": "scan-8"})";
        // The nested record applies its own required keys, and its failure reaches the caller of
        // EngineStatus::fromJson.
        QTest::newRow("status: last_scan without id") << "status"
                                                      << R"({"last_scan": {"kind": "quick"}})";
        QTest::newRow("status: guard waiting as text") << "status"
                                                       << R"({"credential_guard": {"waiting": "2"}})";
        QTest::newRow("status: guard as number") << "status"
                                                 << R"({"attack_blocker": 3})";
        // Both counts are valid alone, but 9223372036854775807 + 1 does not fit in qint64. The sum
        // has to be refused with ModelError, not wrapped to a negative number or clamped to the
        // largest.
        QTest::newRow("status: guard counts overflow")
            << "status"
            << R"({"credential_guard": {"waiting": 9223372036854775807}, "attack_blocker": {"waiting": 1}})";

        // The base for web is an empty object, so these two rows add a key where the others often
        // replace or remove one.
        QTest::newRow("web: enabled as text") << "web"
                                              << R"({"enabled": "true"})";
        QTest::newRow("web: extension_seen as number") << "web"
                                                       << R"({"extension_seen": 1})";

        QTest::newRow("remote: pid as text") << "remote"
                                             << R"({"pid": "1"})";
        QTest::newRow("remote: no name") << "remote"
                                         << R"({"name": null})";
        QTest::newRow("remote: process as number") << "remote"
                                                   << R"({"process": 3})";
        QTest::newRow("remote: peers as text") << "remote"
                                               << R"({"peers": "a"})";

        // percent is a whole number or absent; a fraction is refused, not rounded.
        QTest::newRow("scan: percent 12.5") << "scan"
                                            << R"({"percent": 12.5})";
        QTest::newRow("scan: no id") << "scan"
                                     << R"({"id": null})";
        QTest::newRow("scan: no kind") << "scan"
                                       << R"({"kind": null})";
        QTest::newRow("scan: no status") << "scan"
                                         << R"({"status": null})";
        QTest::newRow("scan: no files_scanned") << "scan"
                                                << R"({"files_scanned": null})";
        QTest::newRow("scan: threats_found as text") << "scan"
                                                     << R"({"threats_found": "0"})";
        QTest::newRow("scan: no started_at") << "scan"
                                             << R"({"started_at": null})";
        QTest::newRow("scan: finished_at as number") << "scan"
                                                     << R"({"finished_at": 1})";
        QTest::newRow("scan: current_file as bool") << "scan"
                                                    << R"({"current_file": false})";
        QTest::newRow("scan: threat not an object") << "scan"
                                                    << R"({"threats": ["x"]})";
        // The threat has a path but no verdict. Its failure fails the scan record too, so a record
        // never comes back with part of its threats left out.
        QTest::newRow("scan: bad threat") << "scan"
                                          << R"({"threats": [{"path": "/x"}]})";
        QTest::newRow("scan: seconds_left as text") << "scan"
                                                    << R"({"seconds_left": "5"})";
        QTest::newRow("scan: usual_seconds 0.5") << "scan"
                                                 << R"({"usual_seconds": 0.5})";

        QTest::newRow("threat: no path") << "threat"
                                         << R"({"path": null})";
        QTest::newRow("threat: no verdict") << "threat"
                                            << R"({"verdict": null})";
        QTest::newRow("threat: threat_name as number") << "threat"
                                                       << R"({"threat_name": 1})";
        QTest::newRow("threat: quarantine_id as number") << "threat"
                                                         << R"({"quarantine_id": 1})";
        // explanation must be an object, even though the record keeps just its sentence as text.
        // An object without a sentence is accepted, as scanRecord shows.
        QTest::newRow("threat: explanation as text") << "threat"
                                                     << R"({"explanation": "bad"})";
        QTest::newRow("threat: sentence as number") << "threat"
                                                    << R"({"explanation": {"sentence": 1}})";

        // Each of the five keys in the base has a row that removes it, so none of them has a
        // default. That includes threat_name, which a Threat may leave out.
        QTest::newRow("quarantine: no id") << "quarantine"
                                           << R"({"id": null})";
        QTest::newRow("quarantine: no original_path") << "quarantine"
                                                      << R"({"original_path": null})";
        QTest::newRow("quarantine: no threat_name") << "quarantine"
                                                    << R"({"threat_name": null})";
        QTest::newRow("quarantine: no size") << "quarantine"
                                             << R"({"size": null})";
        QTest::newRow("quarantine: size as text") << "quarantine"
                                                  << R"({"size": "10"})";
        QTest::newRow("quarantine: no quarantined_at") << "quarantine"
                                                       << R"({"quarantined_at": null})";

        // pid and exe may be absent, as they are in the base, but not of another type. The two
        // address lists are required even when empty, so an app without remotes differs from a
        // document that lacks the key.
        QTest::newRow("network: pid as text") << "network"
                                              << R"({"pid": "1"})";
        QTest::newRow("network: no name") << "network"
                                          << R"({"name": null})";
        QTest::newRow("network: exe as number") << "network"
                                                << R"({"exe": 1})";
        QTest::newRow("network: no connections") << "network"
                                                 << R"({"connections": null})";
        QTest::newRow("network: no remotes") << "network"
                                             << R"({"remotes": null})";
        QTest::newRow("network: no malicious") << "network"
                                               << R"({"malicious": null})";
        QTest::newRow("network: malicious as text") << "network"
                                                    << R"({"malicious": "1.2.3.4"})";

        QTest::newRow("extension: no browser") << "extension"
                                               << R"({"browser": null})";
        QTest::newRow("extension: no id") << "extension"
                                          << R"({"id": null})";
        QTest::newRow("extension: no name") << "extension"
                                            << R"({"name": null})";
        // The keys from here to the end of this group have defaults, which smallModels checks. A
        // default covers an absent key only; a wrong type still fails.
        QTest::newRow("extension: enabled as text") << "extension"
                                                    << R"({"enabled": "yes"})";
        QTest::newRow("extension: abilities as text") << "extension"
                                                      << R"({"abilities": "all"})";
        QTest::newRow("extension: talvix as number") << "extension"
                                                     << R"({"talvix": 1})";

        QTest::newRow("device: no device") << "device"
                                           << R"({"device": null})";
        QTest::newRow("device: no app") << "device"
                                        << R"({"app": null})";
        QTest::newRow("device: path as number") << "device"
                                                << R"({"path": 1})";

        // verdict is the one required key, as the base holds nothing else. The other three may be
        // absent but not of another type.
        QTest::newRow("url: no verdict") << "url"
                                         << R"({"verdict": null})";
        QTest::newRow("url: verdict as number") << "url"
                                                << R"({"verdict": 1})";
        QTest::newRow("url: host as number") << "url"
                                             << R"({"host": 1})";
        QTest::newRow("url: category as number") << "url"
                                                 << R"({"category": 1})";
        QTest::newRow("url: reason as list") << "url"
                                             << R"({"reason": []})";
    }
    void badDocuments() {
        QFETCH(QString, model);
        QFETCH(QString, patch);
        const QJsonObject base = goodBase(model);
        // The base has to parse first. If it were broken, the check after this one would pass for
        // any patch and the row would prove nothing.
        QVERIFY2(!fails([&] { parseAs(model, base); }), "the base document must parse");
        // fails does not tell which key was refused. That the message names the key is checked
        // once, at the end of readers.
        QVERIFY(fails([&] { parseAs(model, merged(base, object(patch))); }));
    }

    void scanRecord() {
        const QJsonObject base = goodBase("scan");
        // The base has the status running and none of the optional keys, so unknown progress is an
        // empty optional and not 0.
        ScanRecord scan = ScanRecord::fromJson(base);
        QVERIFY(scan.running());
        QVERIFY(!scan.percent);
        QVERIFY(!scan.secondsLeft);
        QVERIFY(!scan.usualSeconds);
        QVERIFY(!scan.finishedAt);
        QVERIFY(!scan.currentFile);
        QVERIFY(scan.threats.isEmpty());
        scan = ScanRecord::fromJson(merged(
            base, object(R"({"status": "Running", "percent": 12.0, "seconds_left": 90, "usual_seconds": 300,
                            "current_file": "/a/b", "threats": [{"path": "/x", "verdict": "suspicious"}]})")));
        QVERIFY(!scan.running()); // exactly "running"
        QCOMPARE(scan.percent, 12);
        QCOMPARE(scan.secondsLeft, 90);
        QCOMPARE(scan.usualSeconds, 300);
        QCOMPARE(scan.currentFile, "/a/b");
        QCOMPARE(scan.threats.size(), 1);
        // A threat without a name gets this fixed text, while quarantineId and explanation stay
        // empty.
        QCOMPARE(scan.threats[0].threatName, "Unknown");
        QVERIFY(!scan.threats[0].quarantineId);
        QVERIFY(!scan.threats[0].explanation);
        // An explanation without a sentence is fine.
        QVERIFY(!Threat::fromJson(merged(goodBase("threat"), object(R"({"explanation": {}})"))).explanation);
    }

    void smallModels() {
        const QuarantineItem q = QuarantineItem::fromJson(goodBase("quarantine"));
        QCOMPARE(q.id, "q");
        QCOMPARE(q.originalPath, "/x");
        QCOMPARE(q.threatName, "T");
        QCOMPARE(q.quarantinedAt, "2024-05-02T06:00:00Z");

        // A list in the patch replaces the one in the base; merged does not join lists. So
        // malicious goes from empty to one entry, and remotes keeps the value from the base.
        const NetworkApp n = NetworkApp::fromJson(
            merged(goodBase("network"), object(R"({"pid": 9, "exe": "/usr/bin/curl", "malicious": [
                                                   "5.6.7.8"]})")));
        QCOMPARE(n.name, "curl");
        QCOMPARE(n.connections, 2);
        QCOMPARE(n.remotes, QStringList({"1.2.3.4"}));
        QCOMPARE(n.malicious, QStringList({"5.6.7.8"}));

        BrowserExtension e = BrowserExtension::fromJson(goodBase("extension"));
        QCOMPARE(e.browser, "chrome");
        // profile falls back to an empty string, not to an empty optional. Among the bools,
        // enabled starts as true, while fromStore and talvix start as false.
        QCOMPARE(e.profile, "");
        QCOMPARE(e.id, "abc");
        QCOMPARE(e.name, "Helper");
        QVERIFY(e.enabled);
        QVERIFY(!e.fromStore);
        QVERIFY(e.abilities.isEmpty());
        QCOMPARE(e.access, "limited");
        QCOMPARE(e.risk, "low");
        QVERIFY(!e.talvix);
        // Each optional key now gets a value other than its default, so a key that was not read
        // would show up in the comparisons.
        e = BrowserExtension::fromJson(
            merged(goodBase("extension"),
                   object(R"({"profile": "Work", "enabled": false, "from_store": true, "abilities": ["tabs"],
                              "access": "full", "risk": "high", "talvix": true})")));
        QCOMPARE(e.profile, "Work");
        QVERIFY(!e.enabled);
        QVERIFY(e.fromStore);
        QCOMPARE(e.abilities, QStringList({"tabs"}));
        QCOMPARE(e.access, "full");
        QCOMPARE(e.risk, "high");
        QVERIFY(e.talvix);

        DeviceUse d = DeviceUse::fromJson(goodBase("device"));
        QCOMPARE(d.device, "camera");
        QCOMPARE(d.app, "Zoom");
        QVERIFY(!d.started);
        // In use means started and not stopped. With neither time known the answer is no.
        QVERIFY(!d.inUse());
        d = DeviceUse::fromJson(merged(goodBase("device"), object(R"({"path": "/z", "started":
                                                                       "2024-05-02T06:00:00Z"})")));
        QCOMPARE(d.started->toUTC(), at("2024-05-02T06:00:00Z"));
        QVERIFY(d.inUse());
        d = DeviceUse::fromJson(merged(goodBase("device"), object(R"({"started": "2024-05-02T06:00:00Z",
                                                                       "stopped": "2024-05-02T06:10:00+02:00"})")));
        // 06:10 at +02:00 is 04:10 UTC, so the offset is applied. That is earlier than the start,
        // and the device still counts as no longer in use.
        QCOMPARE(d.stopped->toUTC(), at("2024-05-02T04:10:00Z"));
        QVERIFY(!d.inUse());
        d = DeviceUse::fromJson(merged(goodBase("device"), object(R"({"started": "soon"})")));
        // A text that is not a time gives no start instead of an error, so one odd value does not
        // cost the whole entry.
        QVERIFY(!d.started);

        UrlVerdict u = UrlVerdict::fromJson(goodBase("url"));
        // host and reason fall back to empty strings, so the comparison needs no test for a
        // missing value.
        QCOMPARE(u.host, "");
        QCOMPARE(u.verdict, "safe");
        QCOMPARE(u.reason, "");
        u = UrlVerdict::fromJson(object(R"({"host": "x.test", "verdict": "malicious", "category": "phishing",
                                           "reason": "Known phishing site"})"));
        QCOMPARE(u.host, "x.test");
        QCOMPARE(u.reason, "Known phishing site");
    }

    void wholeNumbers_data() {
        QTest::addColumn<QString>("json"); // the value, as JSON text
        QTest::addColumn<bool>("whole");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("integer") << "12" << true << qint64(12);
        QTest::newRow("integral double") << "12.0" << true << qint64(12);
        QTest::newRow("negative") << "-3" << true << qint64(-3);
        QTest::newRow("zero") << "0" << true << qint64(0);
        QTest::newRow("exponent") << "1e3" << true << qint64(1000);
        // This is 2^53 + 1, the first positive whole number a double cannot hold; it would come
        // back as 9007199254740992. The value therefore has to be read as an integer and not by
        // way of a double.
        QTest::newRow("beyond double precision") << "9007199254740993" << true << qint64(9007199254740993);
        QTest::newRow("largest") << "9223372036854775807" << true << std::numeric_limits<qint64>::max();
        // -2^63 is a power of two and exact as a double as well, so the lower limit itself is
        // accepted.
        QTest::newRow("smallest") << "-9223372036854775808" << true << std::numeric_limits<qint64>::min();
        // From here on no whole number is expected, and the 0 is a filler that the test does not
        // compare.
        QTest::newRow("fraction") << "12.5" << false << qint64(0);
        QTest::newRow("small fraction") << "0.001" << false << qint64(0);
        // 2^63 does not fit, but the qint64 maximum converted to double rounds up to that same
        // 2^63. A range check that compares doubles with <= would let this value through.
        QTest::newRow("one past largest") << "9223372036854775808" << false << qint64(0);
        QTest::newRow("huge") << "1e300" << false << qint64(0);
        QTest::newRow("huge negative") << "-1e300" << false << qint64(0);
        QTest::newRow("text") << "\"12\"" << false << qint64(0);
        QTest::newRow("bool") << "true" << false << qint64(0);
        QTest::newRow("null") << "null" << false << qint64(0);
        QTest::newRow("list") << "[1]" << false << qint64(0);
    }
    void wholeNumbers() {
        QFETCH(QString, json);
        QFETCH(bool, whole);
        QFETCH(qint64, expected);
        // The value is wrapped in a list because a QJsonDocument has an array or an object at its
        // top level, not a bare number.
        const QJsonValue value = QJsonDocument::fromJson(("[" + json + "]").toUtf8()).array().at(0);
        QCOMPARE(wholeNumber(value).has_value(), whole);
        // Dereferenced only when a value is expected. If it were missing then, the comparison
        // above would already have returned.
        if (whole)
            QCOMPARE(*wholeNumber(value), expected);
        // The same check behind the readers.
        const QJsonObject obj{{"n", value}};
        // reqInt has to agree with wholeNumber on each row, null included, which it refuses like a
        // wrong type.
        QCOMPARE(fails([&] { reqInt(obj, "n"); }), !whole);
    }

    void wholeNumbersRefuseNonFinite() {
        // JSON text has no spelling for infinity or NaN, so these values are built directly.
        // Converting them to qint64 is undefined in C++, so they have to be refused before the
        // cast.
        QVERIFY(!wholeNumber(QJsonValue(std::numeric_limits<double>::infinity())));
        QVERIFY(!wholeNumber(QJsonValue(-std::numeric_limits<double>::infinity())));
        QVERIFY(!wholeNumber(QJsonValue(std::numeric_limits<double>::quiet_NaN())));
        QCOMPARE(wholeNumber(QJsonValue(4096.0)), 4096);
        QCOMPARE(wholeNumber(QJsonValue(qint64(1) << 62)), qint64(1) << 62);
    }

    void textForms() {
        const QJsonArray values =
            QJsonDocument::fromJson(R"(["a b", 5, 2.5, true, null, {"k": [1]}, [1, "x"]])").array();
        QStringList forms;
        for (const QJsonValue& value : values)
            forms << textForm(value);
        // A text loses its quotes at the top level but keeps them inside a list, and objects and
        // lists come out without spaces. A null becomes the word null, not an empty text.
        QCOMPARE(forms, QStringList({"a b", "5", "2.5", "true", "null", R"({"k":[1]})", R"([1,"x"])"}));
    }

    void readers() {
        const QJsonObject obj = object(R"({"t": "x", "i": 3, "b": true, "o": {"k": 1}, "a": [1, "y"],
                                           "n": null, "when": "2024-05-02T06:00:00Z", "bad": "later"})");
        QCOMPARE(optText(obj, "t"), "x");
        // Absent and null are alike to these readers: they give the fallback, or an empty optional
        // when no fallback was passed.
        QCOMPARE(optText(obj, "missing"), std::nullopt);
        QCOMPARE(optText(obj, "n", "fallback"), "fallback");
        QCOMPARE(optInt(obj, "i", 0), 3);
        QCOMPARE(optInt(obj, "n", 7), 7);
        QCOMPARE(optInt(obj, "missing"), std::nullopt);
        QCOMPARE(optBool(obj, "b", false), true);
        QCOMPARE(optBool(obj, "n"), std::nullopt);
        // The object and list readers return empty containers, not optionals, so the result can be
        // used at once, as value() is here.
        QCOMPARE(optObject(obj, "o").value("k").toInt(), 1);
        QVERIFY(optObject(obj, "n").isEmpty());
        QCOMPARE(optArray(obj, "a").size(), 2);
        QCOMPARE(optTexts(obj, "a"), QStringList({"1", "y"}));
        QVERIFY(optTexts(obj, "missing").isEmpty());
        QCOMPARE(optTime(obj, "when")->toUTC(), at("2024-05-02T06:00:00Z"));
        QCOMPARE(optTime(obj, "bad"), std::nullopt);
        QCOMPARE(optTime(obj, "n"), std::nullopt);
        // The number 3 is read as the text "3", which is no time, so the answer is none. optTime
        // is looser in this than the readers tested next.
        QCOMPARE(optTime(obj, "i"), std::nullopt);

        // Present with another type fails, for every kind of reader.
        QVERIFY(fails([&] { optText(obj, "i"); }));
        QVERIFY(fails([&] { optInt(obj, "t", 0); }));
        QVERIFY(fails([&] { optBool(obj, "i"); }));
        QVERIFY(fails([&] { optObject(obj, "a"); }));
        QVERIFY(fails([&] { optArray(obj, "o"); }));
        // a is a list, as this reader wants, but its entries are a number and a text, not objects.
        QVERIFY(fails([&] { optObjects(obj, "a"); }));
        // testText, testInt and testBool refuse a present key of another type. The last of these
        // lines shows that testText accepts an absent one.
        QVERIFY(fails([&] { testText(obj, "b"); }));
        QVERIFY(fails([&] { testInt(obj, "t"); }));
        QVERIFY(fails([&] { testBool(obj, "t"); }));
        QVERIFY(!fails([&] { testText(obj, "missing"); }));
        // Required readers also refuse absent and null.
        for (const char* key : {"missing", "n"}) {
            QVERIFY(fails([&] { reqText(obj, key); }));
            QVERIFY(fails([&] { reqInt(obj, key); }));
            QVERIFY(fails([&] { reqBool(obj, key); }));
            QVERIFY(fails([&] { reqObject(obj, key); }));
            QVERIFY(fails([&] { reqArray(obj, key); }));
            QVERIFY(fails([&] { reqTexts(obj, key); }));
        }
        QCOMPARE(reqText(obj, "t"), "x");
        QCOMPARE(reqTexts(obj, "a"), QStringList({"1", "y"}));
        // The error names the key, for the crash log.
        try {
            // t holds a text, so reqInt has to throw, and QFAIL is reached only when it does not.
            // The quotes are part of the search below, so a letter t elsewhere in the message is
            // not enough.
            reqInt(obj, "t");
            QFAIL("no error");
        } catch (const ModelError& error) {
            QVERIFY(QString::fromUtf8(error.what()).contains("\"t\""));
        }
    }

    void extensionActive_data() {
        QTest::addColumn<QString>("seen"); // empty: none
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("active");
        const QDateTime seen = at("2024-05-02T09:00:00Z");
        QTest::newRow("just now") << "2024-05-02T09:00:00Z" << seen << true;
        // 259200 s is three days. One millisecond less is still active and the exact limit is not,
        // so the limit is exclusive.
        QTest::newRow("a moment under three days")
            << "2024-05-02T09:00:00Z" << seen.addSecs(259200).addMSecs(-1) << true;
        QTest::newRow("exactly three days") << "2024-05-02T09:00:00Z" << seen.addSecs(259200) << false;
        QTest::newRow("four days") << "2024-05-02T09:00:00Z" << seen.addDays(4) << false;
        // When the clock is behind the sighting, the time since then is negative. That is under
        // the limit and counts as active.
        QTest::newRow("in the future") << "2024-05-02T09:00:00Z" << seen.addDays(-10) << true;
        // 11:00 at +02:00 is 09:00 UTC, so exactly three days have passed. Taken as 11:00 UTC, the
        // age would be two hours short of the limit and the result true.
        QTest::newRow("offset counts") << "2024-05-02T11:00:00+02:00" << seen.addSecs(259200) << false;
        QTest::newRow("none") << "" << seen << false;
        QTest::newRow("not a time") << "recently" << seen << false;
    }
    void extensionActive() {
        QFETCH(QString, seen);
        QFETCH(QDateTime, now);
        QFETCH(bool, active);
        // The lambda holds its own copy of now. It has to be installed before extensionActive() is
        // called below, as the result depends on the current time.
        setNowForTests([now] { return now; });
        QJsonObject json;
        // The key is left out for the row without a time. Inserting the empty string would test a
        // text that is not a time instead, which is the row after it.
        if (!seen.isEmpty())
            json.insert("extension_seen", seen);
        // The text is not refused while parsing: fromJson accepts recently, and extensionActive()
        // then answers false.
        QCOMPARE(WebStatus::fromJson(json).extensionActive(), active);
    }
};

// The moc include below supplies the slot table of ModelsTest, through which Qt Test finds the
// tests and pairs them with their _data slots.
TALVIX_TEST_GUILESS_MAIN(ModelsTest)
#include "models_test.moc"
