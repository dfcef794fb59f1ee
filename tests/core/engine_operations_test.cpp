/*
 * Pins what the engine client sends and how it reads the answer: method, target, exact body bytes,
 * token and time limit on one side, the returned value or error on the other. calls() maps a name
 * to a ready call with fixed arguments, and shaped() turns its result into JSON, so one table fits
 * all return types. catalogue_data() lists requests, answers and results, and catalogue() plays
 * each row against its own home, server and client. A new operation needs an entry in calls() and
 * a row that uses the same name. errorPassesThrough() reuses a few of the calls with an error
 * answer.
 */
#include "core/engine/engine_client.h"
#include "support/fake_engine_server.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <functional>

using namespace talvix;
using namespace talvix::test;

namespace {

// Every result shape as JSON, so that one table can compare them all. Models show one field.
QJsonValue asJson(const QJsonValue& value) {
    // Passes an undefined value on as it is; catalogue() relies on that to recognise an operation
    // that returned nothing.
    return value;
}
QJsonValue asJson(const QJsonObject& value) {
    return value;
}
QJsonValue asJson(const QJsonArray& value) {
    return value;
}
QJsonValue asJson(bool value) {
    // Without this overload a bool would convert to qint64, and true would be shown as 1.
    return value;
}
QJsonValue asJson(qint64 value) {
    return value;
}
QJsonValue asJson(const QString& value) {
    return value;
}
QJsonValue asJson(const ScanRecord& scan) {
    // For this model and those below, the one field shows that parsing succeeded and which element
    // it was. The other fields are not compared in this table.
    return scan.id;
}
QJsonValue asJson(const EngineStatus& status) {
    return status.version;
}
QJsonValue asJson(const QuarantineItem& item) {
    return item.id;
}
QJsonValue asJson(const RemoteTool& tool) {
    return tool.name;
}
QJsonValue asJson(const DeviceUse& use) {
    return use.app;
}
QJsonValue asJson(const BrowserExtension& extension) {
    return extension.id;
}
QJsonValue asJson(const NetworkApp& app) {
    return app.name;
}
QJsonValue asJson(const UrlVerdict& verdict) {
    return verdict.verdict;
}
// Keeps order and count, so two scans give ["s1","s1"]. The element overloads must stand above
// this template: a call that depends on T considers just the overloads visible here and those in
// the element type's own namespace, and these are in neither that namespace nor any other it would
// search.
template <class T> QJsonValue asJson(const QList<T>& list) {
    QJsonArray array;
    for (const T& item : list) {
        array.append(asJson(item));
    }
    return array;
}

// Takes the task by value, so the coroutine owns it until it is done. An exception from the
// operation comes out of the co_await and on to whoever awaits the result, which is how
// catalogue() gets to see it.
template <class T> QCoro::Task<QJsonValue> shaped(QCoro::Task<T> task) {
    co_return asJson(co_await std::move(task));
}

using Call = std::function<QCoro::Task<QJsonValue>(EngineClient&)>;

// Built on first use and kept for the whole run. A key is the operation's name, with a suffix
// where one operation is tried with several arguments, such as "pause 30" and "pause none".
const QHash<QString, Call>& calls() {
    using C = EngineClient&;
    // Names must be unique: QHash keeps the later of two equal keys, so a repeated one would
    // silently replace an earlier call.
    static const QHash<QString, Call> table = {
        {"statusJson", [](C c) { return shaped(c.statusJson()); }},
        {"status", [](C c) { return shaped(c.status()); }},
        {"startScan",
         [](C c) {
             // The rows spell these arguments out again in the expected target or body, so a
             // change here has to be made there too.
             return shaped(c.startScan("quick", {"/home/u", "/tmp"}));
         }},
        {"scan", [](C c) { return shaped(c.scan("s1")); }},
        {"history", [](C c) { return shaped(c.history()); }},
        {"cancelScan", [](C c) { return shaped(c.cancelScan("s1")); }},
        {"externalDrives", [](C c) { return shaped(c.externalDrives()); }},
        {"ejectDrive", [](C c) { return shaped(c.ejectDrive("E:")); }},
        {"threats", [](C c) { return shaped(c.threats()); }},
        {"threatHistory", [](C c) { return shaped(c.threatHistory()); }},
        {"handleThreat", [](C c) { return shaped(c.handleThreat("t1", "quarantine")); }},
        {"recheckThreats",
         [](C c) {
             return shaped(c.recheckThreats({"t1", "t2"}));
         }},
        {"clearThreatHistory", [](C c) { return shaped(c.clearThreatHistory()); }},
        {"trustedFiles", [](C c) { return shaped(c.trustedFiles()); }},
        {"untrust", [](C c) { return shaped(c.untrust("ab12")); }},
        {"trust", [](C c) { return shaped(c.trust()); }},
        {"exclusions", [](C c) { return shaped(c.exclusions()); }},
        {"addExclusion", [](C c) { return shaped(c.addExclusion("path", "/home/u/x")); }},
        {"addExclusion scope", [](C c) { return shaped(c.addExclusion("threat", "EICAR", "scan")); }},
        {"removeExclusion",
         [](C c) {
             // The "id" is an extra field. The expected body has just type, value and scope, so
             // the client picks its fields and does not pass the object through.
             return shaped(
                 c.removeExclusion({{"type", "path"}, {"value", "/x"}, {"scope", "all"}, {"id", 7}}));
         }},
        {"removeExclusion partial",
         [](C c) {
             // Leaves out value and scope; the row expects both to be sent as null and not
             // dropped.
             return shaped(c.removeExclusion({{"type", "path"}}));
         }},
        {"quarantine", [](C c) { return shaped(c.quarantine()); }},
        {"restore", [](C c) { return shaped(c.restore("q1")); }},
        {"deleteQuarantined", [](C c) { return shaped(c.deleteQuarantined("q1")); }},
        {"setRealtime on", [](C c) { return shaped(c.setRealtime(true)); }},
        {"setRealtime off", [](C c) { return shaped(c.setRealtime(false)); }},
        {"setShield on", [](C c) { return shaped(c.setShield(true)); }},
        {"setShield off", [](C c) { return shaped(c.setShield(false)); }},
        {"pause 30", [](C c) { return shaped(c.pause(30)); }},
        {"pause none", [](C c) { return shaped(c.pause(std::nullopt)); }},
        {"resume", [](C c) { return shaped(c.resume()); }},
        {"rollbackStatus", [](C c) { return shaped(c.rollbackStatus()); }},
        {"restoreFiles", [](C c) { return shaped(c.restoreFiles()); }},
        {"dismissAlerts", [](C c) { return shaped(c.dismissAlerts()); }},
        {"update", [](C c) { return shaped(c.update()); }},
        {"setDoNotDisturb", [](C c) { return shaped(c.setDoNotDisturb("1h")); }},
        {"settings", [](C c) { return shaped(c.settings()); }},
        {"saveSettings",
         [](C c) {
             // Written in the other order on purpose of the check: QJsonObject sorts its keys, so
             // auto_clean comes first in the expected body.
             return shaped(c.saveSettings({{"quiet_mode", true}, {"auto_clean", false}}));
         }},
        {"autostart", [](C c) { return shaped(c.autostart()); }},
        {"setAutostart", [](C c) { return shaped(c.setAutostart(true)); }},
        {"permissions", [](C c) { return shaped(c.permissions()); }},
        {"askPermission", [](C c) { return shaped(c.askPermission("camera")); }},
        {"advisor", [](C c) { return shaped(c.advisor()); }},
        {"fixAdvisor", [](C c) { return shaped(c.fixAdvisor("firewall")); }},
        {"weeklyReport", [](C c) { return shaped(c.weeklyReport()); }},
        {"guards", [](C c) { return shaped(c.guards()); }},
        {"guardDecide", [](C c) { return shaped(c.guardDecide("credential", "g1", "allow")); }},
        {"clearGuards", [](C c) { return shaped(c.clearGuards()); }},
        {"startupItems", [](C c) { return shaped(c.startupItems()); }},
        {"keepStartupItem", [](C c) { return shaped(c.keepStartupItem("i1")); }},
        {"removeStartupItem", [](C c) { return shaped(c.removeStartupItem("i1")); }},
        {"remoteTools", [](C c) { return shaped(c.remoteTools()); }},
        {"endRemoteTool", [](C c) { return shaped(c.endRemoteTool(4242)); }},
        {"deviceUse", [](C c) { return shaped(c.deviceUse()); }},
        {"browserExtensions", [](C c) { return shaped(c.browserExtensions()); }},
        {"openExtension", [](C c) { return shaped(c.openExtension("chrome", "ext1")); }},
        {"checkMessage", [](C c) { return shaped(c.checkMessage("You won!")); }},
        {"webEvents", [](C c) { return shaped(c.webEvents()); }},
        {"checkUrl", [](C c) { return shaped(c.checkUrl("http://x.test/a")); }},
        {"allowSite", [](C c) { return shaped(c.allowSite("x.test")); }},
        {"extensionSetup", [](C c) { return shaped(c.extensionSetup()); }},
        {"startExtensionSetup", [](C c) { return shaped(c.startExtensionSetup("chrome")); }},
        {"connections", [](C c) { return shaped(c.connections()); }},
        {"wifi", [](C c) { return shaped(c.wifi()); }},
        {"firewall", [](C c) { return shaped(c.firewall()); }},
        {"enableFirewall", [](C c) { return shaped(c.enableFirewall()); }},
        {"setFirewallSetting", [](C c) { return shaped(c.setFirewallSetting("stealth", true)); }},
        {"setFirewallApp", [](C c) { return shaped(c.setFirewallApp("/opt/a", false)); }},
        {"talvixFirewallRules", [](C c) { return shaped(c.talvixFirewallRules()); }},
        {"createTalvixFirewall", [](C c) { return shaped(c.createTalvixFirewall()); }},
        {"setTalvixFirewall", [](C c) { return shaped(c.setTalvixFirewall(true)); }},
        {"deleteTalvixFirewall", [](C c) { return shaped(c.deleteTalvixFirewall()); }},
        {"addTalvixRule",
         [](C c) { return shaped(c.addTalvixRule("block", "in", "No SMB", "445", "", "tcp")); }},
        {"setTalvixRuleEnabled", [](C c) { return shaped(c.setTalvixRuleEnabled("No SMB", false)); }},
        {"removeTalvixRule", [](C c) { return shaped(c.removeTalvixRule("No SMB")); }},
        {"dnsStatus", [](C c) { return shaped(c.dnsStatus()); }},
        {"setDns", [](C c) { return shaped(c.setDns(true)); }},
        {"dataLeaks", [](C c) { return shaped(c.dataLeaks()); }},
        {"checkDataLeaks", [](C c) { return shaped(c.checkDataLeaks("a@b.test")); }},
        {"forgetDataLeaks", [](C c) { return shaped(c.forgetDataLeaks("a@b.test")); }},
        {"passwordTimesSeen", [](C c) { return shaped(c.passwordTimesSeen("hunter2")); }},
        {"shred", [](C c) { return shaped(c.shred({"/home/u/f"})); }},
        {"homeNetworks", [](C c) { return shaped(c.homeNetworks()); }},
        {"homeDevices", [](C c) { return shaped(c.homeDevices()); }},
        {"homeDevices network", [](C c) { return shaped(c.homeDevices("Home Net+1/&")); }},
        {"homeWifi", [](C c) { return shaped(c.homeWifi()); }},
        {"homeScan", [](C c) { return shaped(c.homeScan()); }},
        {"approveHomeNetwork", [](C c) { return shaped(c.approveHomeNetwork("n1")); }},
        {"forgetHomeNetwork", [](C c) { return shaped(c.forgetHomeNetwork("n1")); }},
        {"speedOverview", [](C c) { return shaped(c.speedOverview()); }},
        {"speedHealth", [](C c) { return shaped(c.speedHealth()); }},
        {"quickBoost", [](C c) { return shaped(c.quickBoost()); }},
        {"cancelBoost", [](C c) { return shaped(c.cancelBoost()); }},
        {"optimizeNow", [](C c) { return shaped(c.optimizeNow()); }},
        {"cancelOptimize", [](C c) { return shaped(c.cancelOptimize()); }},
        {"closeApp", [](C c) { return shaped(c.closeApp("Chrome")); }},
        {"startupApps", [](C c) { return shaped(c.startupApps()); }},
        {"setStartupApp",
         [](C c) {
             // The item says enabled and the second argument says not. The argument must win, so
             // the body carries "enabled":false in the place the field already had.
             return shaped(c.setStartupApp({{"name", "Spotify"}, {"enabled", true}, {"path", "/s"}}, false));
         }},
        {"setStartupApp adds enabled",
         [](C c) {
             // Here the item has no "enabled" field, so it has to be added; the row expects it
             // after the item's own fields.
             return shaped(c.setStartupApp({{"path", "/z"}, {"name", "Zoom"}}, true));
         }},
        {"speedJunk", [](C c) { return shaped(c.speedJunk("deep")); }},
        {"speedJunkProgress", [](C c) { return shaped(c.speedJunkProgress()); }},
        {"cleanJunk",
         [](C c) {
             return shaped(c.cleanJunk({"temp"}, {{"temp", QJsonArray{"/tmp/a", "/tmp/b"}}}));
         }},
        {"cleanJunk no parts",
         [](C c) {
             // An empty set of parts must leave the "parts" key out of the body altogether, unlike
             // values that are sent as null.
             return shaped(c.cleanJunk({"temp", "logs"}, {}));
         }},
        {"cancelClean", [](C c) { return shaped(c.cancelClean()); }},
        {"startDiskSearch", [](C c) { return shaped(c.startDiskSearch("large")); }},
        {"diskSearch", [](C c) { return shaped(c.diskSearch("duplicates")); }},
        {"recycleFiles",
         [](C c) {
             return shaped(c.recycleFiles({"/a", "/b"}));
         }},
        {"programs", [](C c) { return shaped(c.programs()); }},
        {"uninstallProgram", [](C c) { return shaped(c.uninstallProgram("p1")); }},
        {"leftovers", [](C c) { return shaped(c.leftovers("Vendor App/1 2")); }},
        {"removeLeftovers", [](C c) { return shaped(c.removeLeftovers("p1", {"/l"})); }},
        {"openRemovalTool", [](C c) { return shaped(c.openRemovalTool("https://v.test/tool")); }},
        {"removeBloatware", [](C c) { return shaped(c.removeBloatware({"Candy.Crush"})); }},
        {"drives", [](C c) { return shaped(c.drives()); }},
        {"unmountedDrives", [](C c) { return shaped(c.unmountedDrives()); }},
        {"rescanDevices", [](C c) { return shaped(c.rescanDevices()); }},
        {"mountVolume", [](C c) { return shaped(c.mountVolume(1, 2)); }},
        {"optimizeDrives", [](C c) { return shaped(c.optimizeDrives()); }},
        {"optimizeDrives C", [](C c) { return shaped(c.optimizeDrives("C:")); }},
        {"repairDrive", [](C c) { return shaped(c.repairDrive("D:")); }},
        {"powerPlans", [](C c) { return shaped(c.powerPlans()); }},
        {"setPowerPlan", [](C c) { return shaped(c.setPowerPlan("381b4222")); }},
        {"appUpdates", [](C c) { return shaped(c.appUpdates()); }},
        {"appUpdates refresh", [](C c) { return shaped(c.appUpdates(true)); }},
        {"updateApp", [](C c) { return shaped(c.updateApp("Mozilla.Firefox")); }},
        {"updateApp own updater", [](C c) { return shaped(c.updateApp("app--Contoso Notes")); }},
        {"updateApp ampersand", [](C c) { return shaped(c.updateApp("Fabrikam.Paint&Draw/..")); }},
        {"recoveryDrives", [](C c) { return shaped(c.recoveryDrives()); }},
        {"recoveryStatus", [](C c) { return shaped(c.recoveryStatus("versions-restore")); }},
        {"cancelRecovery", [](C c) { return shaped(c.cancelRecovery("scan")); }},
        {"startRecoveryScan", [](C c) { return shaped(c.startRecoveryScan("E:", true)); }},
        {"recoveryItems", [](C c) { return shaped(c.recoveryItems()); }},
        {"restoreRecovered",
         [](C c) {
             return shaped(c.restoreRecovered({1, 2}, "/out"));
         }},
        {"startEarlierVersions", [](C c) { return shaped(c.startEarlierVersions("/docs")); }},
        {"earlierVersions", [](C c) { return shaped(c.earlierVersions()); }},
        {"restoreEarlierVersions", [](C c) { return shaped(c.restoreEarlierVersions({3}, "/v")); }},
        {"enableEarlierVersions", [](C c) { return shaped(c.enableEarlierVersions("C:")); }},
        {"startDriveCheck", [](C c) { return shaped(c.startDriveCheck("E:")); }},
        {"repairFile", [](C c) { return shaped(c.repairFile("/a.docx")); }},
        {"checkUsbVirus", [](C c) { return shaped(c.checkUsbVirus("F:")); }},
        {"fixUsbVirus", [](C c) { return shaped(c.fixUsbVirus("F:")); }},
    };
    return table;
}

// QJsonDocument takes only an array or an object at the top, so the value is wrapped in an array
// and the brackets are cut off again: ["s1"] has six characters, and the middle four are "s1" with
// its quotes. An undefined value would come out as null here, so catalogue() tests for it first.
QByteArray compact(const QJsonValue& value) {
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

// Takes JSON as text and not as a QJsonObject, so a row controls the exact spelling, such as 12.0,
// and can use shapes that are wrong for the operation.
FakeAnswer answerOf(const char* json) {
    return FakeAnswer::text(json, 200, "application/json");
}

// Serves both as the default answer and as the default result. That works because the text is
// already in the compact form that compact() gives back.
const char* const kOk = R"({"ok":true})";
// Complete enough to be accepted as a scan; the row "scan: not a scan" sends the id alone and is
// refused.
const char* const kScan =
    R"({"id":"s1","kind":"quick","status":"running","files_scanned":3,"threats_found":0,"started_at":"2024-05-01T10:00:00"})";
// Complete enough to be accepted as a status. With version alone the typed status() fails, while
// statusJson() still passes the same answer on.
const char* const kStatus =
    R"({"version":"2.1","signatures":10,"yara_enabled":true,"realtime":{"running":true,"paths":[]},"quarantine_count":0})";

} // namespace

// Has no members and no init(): catalogue() builds all it needs for each row, so rows cannot
// affect each other.
class EngineOperationsTest : public QObject {
    Q_OBJECT

private slots:
    // Rows made with op() take their name from the call. Where one call has several answers,
    // shape() gives the row a name of its own, since equal names would be hard to tell apart in a
    // report.
    void catalogue_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body"); // sent bytes; "" for no body
        QTest::addColumn<int>("seconds");     // time limit
        QTest::addColumn<FakeAnswer>("answer");
        QTest::addColumn<QByteArray>("result"); // compact JSON; "" for nothing; "!" for couldn't-understand

        // The common case: the name is the call, the answer {"ok":true} and so the result.
        const auto op = [](const char* call, const char* method, const char* target, const char* body,
                           int seconds = 15, const char* answer = kOk, const char* result = kOk) {
            // A row that names no limit expects 15 seconds, and one that names no answer expects
            // {"ok":true} to be returned as it came.
            QTest::newRow(call) << QString(call) << QByteArray(method) << QByteArray(target)
                                << QByteArray(body) << seconds << answerOf(answer) << QByteArray(result);
        };
        // Same request as `call`, another answer.
        const auto shape = [](const char* name, const char* call, const char* method, const char* target,
                              const char* body, const char* answer, const char* result, int seconds = 15) {
            // A null answer stands for a reply without a body. The limit comes last because most
            // of these rows keep the default; a call with a longer limit must repeat it here.
            QTest::newRow(name) << QString(call) << QByteArray(method) << QByteArray(target)
                                << QByteArray(body) << seconds
                                << (answer ? answerOf(answer) : FakeAnswer::empty()) << QByteArray(result);
        };
        // Used both as answer and as expected result, which says that the list of objects is
        // handed on unchanged.
        const char* objects = R"([{"a":1},{"b":2}])";

        // Status, scans and devices.
        op("statusJson", "GET", "/status", "");
        // The typed result is shown by its version alone, see asJson().
        shape("status", "status", "GET", "/status", "", kStatus, R"("2.1")");
        shape("status: a required key missing", "status", "GET", "/status", "", R"({"version":"2.1"})", "!");
        // The very answer that status() refuses in the row above: the raw call makes no demands on
        // the fields.
        shape("statusJson: the same answer raw", "statusJson", "GET", "/status", "", R"({"version":"2.1"})",
              R"({"version":"2.1"})");
        // The body is compared byte for byte, so "kind" must come before "paths". These two are
        // not in alphabetical order, which a QJsonObject would have given.
        op("startScan", "POST", "/scans", R"({"kind":"quick","paths":["/home/u","/tmp"]})", 15, kScan,
           R"("s1")");
        op("scan", "GET", "/scans/s1", "", 15, kScan, R"("s1")");
        shape("scan: not a scan", "scan", "GET", "/scans/s1", "", R"({"id":"s1"})", "!");
        // The joined text is a temporary that lives until op() returns, so op() must not keep the
        // pointer.
        op("history", "GET", "/scans", "", 15, (QByteArray("[") + kScan + "," + kScan + "]").constData(),
           R"(["s1","s1"])");
        // One bad element fails the whole list. Some other lists skip such elements instead, so
        // the behaviour is pinned for each operation.
        shape("history: an element not an object", "history", "GET", "/scans", "", "[1]", "!");
        shape("history: not an array", "history", "GET", "/scans", "", "{}", "!");
        op("cancelScan", "POST", "/scans/s1/cancel", "");
        op("externalDrives", "GET", "/devices/external", "", 15, objects, objects);
        op("ejectDrive", "POST", "/devices/eject", R"({"drive":"E:"})");

        // Threats, trusted files and exclusions.
        op("threats", "GET", "/threats", "", 15, objects, objects);
        shape("threats: an element not an object", "threats", "GET", "/threats", "", R"([{"a":1},2])", "!");
        op("threatHistory", "GET", "/threats/history", "", 15, "[]", "[]");
        // The id and the action both become path segments, and the body is an empty object. "{}"
        // and no body at all are different expectations in this table.
        op("handleThreat", "POST", "/threats/t1/quarantine", "{}");
        op("recheckThreats", "POST", "/threats/recheck", R"({"ids":["t1","t2"]})", 300);
        // A missing or null count is read as 0, but a count that is there must be a whole number:
        // "3" as text and 2.5 both fail. clearGuards() below follows other rules.
        op("clearThreatHistory", "DELETE", "/threats/history", "", 15, R"({"cleared":3})", "3");
        shape("clearThreatHistory: no cleared", "clearThreatHistory", "DELETE", "/threats/history", "", "{}",
              "0");
        shape("clearThreatHistory: null cleared", "clearThreatHistory", "DELETE", "/threats/history", "",
              R"({"cleared":null})", "0");
        shape("clearThreatHistory: cleared text", "clearThreatHistory", "DELETE", "/threats/history", "",
              R"({"cleared":"3"})", "!");
        shape("clearThreatHistory: cleared fraction", "clearThreatHistory", "DELETE", "/threats/history", "",
              R"({"cleared":2.5})", "!");
        op("trustedFiles", "GET", "/trusted", "", 15, objects, objects);
        op("untrust", "DELETE", "/trusted/ab12", "");
        op("trust", "GET", "/trust", "");
        // An operation that promises an object cannot make do with an empty reply. cancelBoost()
        // further down accepts one.
        shape("trust: empty answer", "trust", "GET", "/trust", "", nullptr, "!");
        // Five elements, three of them not objects. Those are skipped, which leaves exactly the
        // two in `objects`.
        const char* rules = R"({"rules":[{"a":1},2,"x",null,{"b":2}]})";
        op("exclusions", "GET", "/exclusions", "", 15, rules, objects);
        // No rules, or null in their place, means an empty list; a value of the wrong type is an
        // error and must not pass for an empty list.
        shape("exclusions: no rules", "exclusions", "GET", "/exclusions", "", "{}", "[]");
        shape("exclusions: null rules", "exclusions", "GET", "/exclusions", "", R"({"rules":null})", "[]");
        shape("exclusions: rules not an array", "exclusions", "GET", "/exclusions", "", R"({"rules":"x"})",
              "!");
        // The call gives no scope, so "all" is the default that has to be sent. The result is the
        // list of rules in the answer and not the rule just added.
        op("addExclusion", "POST", "/exclusions", R"({"type":"path","value":"/home/u/x","scope":"all"})", 15,
           rules, objects);
        op("addExclusion scope", "POST", "/exclusions", R"({"type":"threat","value":"EICAR","scope":"scan"})",
           15, "{}", "[]");
        op("removeExclusion", "POST", "/exclusions/remove", R"({"type":"path","value":"/x","scope":"all"})",
           15, rules, objects);
        op("removeExclusion partial", "POST", "/exclusions/remove",
           R"({"type":"path","value":null,"scope":null})", 15, "{}", "[]");

        // Quarantine.
        op("quarantine", "GET", "/quarantine", "", 15,
           R"([{"id":"q1","original_path":"/a","threat_name":"EICAR","size":68,"quarantined_at":"2024-05-01"}])",
           R"(["q1"])");
        // The item has an id, the one field shown in results, and still fails because the rest is
        // missing.
        shape("quarantine: a bad item", "quarantine", "GET", "/quarantine", "", R"([{"id":"q1"}])", "!");
        op("restore", "POST", "/quarantine/q1/restore", "{}");
        op("deleteQuarantined", "DELETE", "/quarantine/q1", "");

        // Protection switches, pause, rollback, alerts and updates.
        op("setRealtime on", "POST", "/realtime/start", "");
        // The switch chooses the path, and no body is sent; setAutostart() and setDns() send the
        // state in the body instead.
        op("setRealtime off", "POST", "/realtime/stop", "");
        op("setShield on", "POST", "/shield/start", "");
        op("setShield off", "POST", "/shield/stop", "");
        op("pause 30", "POST", "/protection/pause", R"({"minutes":30})");
        // "No time given" must be sent as an explicit null; the key is not left out.
        op("pause none", "POST", "/protection/pause", R"({"minutes":null})");
        op("resume", "POST", "/protection/resume", "{}");
        // Time limits are part of what a row checks. This read gets 60 seconds and the restore
        // after it 600, so a limit that falls back to 15 fails the row.
        op("rollbackStatus", "GET", "/protection/rollback", "", 60);
        op("restoreFiles", "POST", "/protection/rollback/restore", "{}", 600);
        op("dismissAlerts", "POST", "/protection/alerts/dismiss", "{}");
        op("update", "POST", "/updates", "{}", 180);
        op("setDoNotDisturb", "POST", "/alerts/dnd", R"({"choice":"1h"})");

        // Settings, start with Windows, permissions, advisor and report.
        op("settings", "GET", "/settings", "");
        op("saveSettings", "PUT", "/settings", R"({"auto_clean":false,"quiet_mode":true})");
        // The result is the bare bool taken out of the answer.
        op("autostart", "GET", "/autostart", "", 15, R"({"enabled":true})", "true");
        // Only a real true counts as on. A missing field, null, the text "true" and the number 1
        // all read as false and raise no error; an answer that is not an object does raise one.
        for (const char* answer :
             {"{}", R"({"enabled":null})", R"({"enabled":"true"})", R"({"enabled":1})"}) {
            // The answer is passed as an argument to addRow() and not as its format, so it is
            // printed as it stands and gives every row its own name.
            QTest::addRow("autostart: %s", answer)
                << QString("autostart") << QByteArray("GET") << QByteArray("/autostart") << QByteArray() << 15
                << answerOf(answer) << QByteArray("false");
        }
        shape("autostart: not an object", "autostart", "GET", "/autostart", "", "[true]", "!");
        op("setAutostart", "PUT", "/autostart", R"({"enabled":true})", 15, R"({"enabled":true})", "true");
        // The result is what the answer says and not what was asked for: on was sent, off came
        // back, so the caller gets false.
        shape("setAutostart: answer says off", "setAutostart", "PUT", "/autostart", R"({"enabled":true})",
              R"({"enabled":false})", "false");
        op("permissions", "GET", "/permissions", "", 15, objects, objects);
        // Of six elements the two objects remain; the empty array is dropped like the number, the
        // text and the null. The list itself must still be an array, as the next row shows.
        shape("permissions: elements not objects are skipped", "permissions", "GET", "/permissions", "",
              R"([{"a":1},2,"x",null,[],{"b":2}])", objects);
        shape("permissions: not an array", "permissions", "GET", "/permissions", "", R"({"a":1})", "!");
        op("askPermission", "POST", "/permissions/camera/ask", "{}");
        op("advisor", "GET", "/advisor", "", 45);
        op("fixAdvisor", "POST", "/advisor/firewall/fix", "{}");
        op("weeklyReport", "GET", "/reports/weekly", "", 30);

        // Behaviour guards and the guard family.
        op("guards", "GET", "/guards", "");
        // Kind, id and decision become three path segments in the order of the arguments.
        op("guardDecide", "POST", "/guards/credential/g1/allow", "{}", 30);
        // Looser and stricter than clearThreatHistory() at once: 4.9 is cut down to 4, but a
        // missing count is an error and not 0. A shared helper for both would break one of them.
        op("clearGuards", "POST", "/guards/clear", "{}", 15, R"({"cleared":4.9})", "4");
        shape("clearGuards: no cleared", "clearGuards", "POST", "/guards/clear", "{}", "{}", "!");
        shape("clearGuards: cleared text", "clearGuards", "POST", "/guards/clear", "{}", R"({"cleared":"4"})",
              "!");
        op("startupItems", "GET", "/guard/startup", "");
        // The id travels in the body here, while untrust() and the quarantine calls put theirs in
        // the path.
        op("keepStartupItem", "POST", "/guard/startup/keep", R"({"id":"i1"})");
        op("removeStartupItem", "POST", "/guard/startup/remove", R"({"id":"i1"})");
        op("remoteTools", "GET", "/guard/remote", "", 15,
           R"({"tools":[{"pid":7,"name":"AnyDesk","peers":["x"]}]})", R"(["AnyDesk"])");
        shape("remoteTools: no tools", "remoteTools", "GET", "/guard/remote", "", "{}", "[]");
        // Null is treated like a missing list. An object in its place, as in the next row, is an
        // error.
        shape("remoteTools: null tools", "remoteTools", "GET", "/guard/remote", "", R"({"tools":null})",
              "[]");
        shape("remoteTools: tools not an array", "remoteTools", "GET", "/guard/remote", "", R"({"tools":{}})",
              "!");
        shape("remoteTools: a tool not an object", "remoteTools", "GET", "/guard/remote", "",
              R"({"tools":[1]})", "!");
        // A tool needs its pid even though the result shows just the name; endRemoteTool() takes
        // such a number.
        shape("remoteTools: a tool without pid", "remoteTools", "GET", "/guard/remote", "",
              R"({"tools":[{"name":"x"}]})", "!");
        // The pid is written into the path as plain decimal digits.
        op("endRemoteTool", "POST", "/guard/remote/4242/end", "{}");
        op("deviceUse", "GET", "/guard/privacy", "", 15, R"({"uses":[{"device":"camera","app":"Zoom"}]})",
           R"(["Zoom"])");
        shape("deviceUse: no uses", "deviceUse", "GET", "/guard/privacy", "", "{}", "[]");
        op("browserExtensions", "GET", "/guard/extensions", "", 15,
           R"([{"browser":"chrome","id":"ext1","name":"Helper"}])", R"(["ext1"])");
        // This answer is the list itself and not an object with a list inside, so {} is an error
        // here, where deviceUse() reads it as empty.
        shape("browserExtensions: not an array", "browserExtensions", "GET", "/guard/extensions", "", "{}",
              "!");
        op("openExtension", "POST", "/guard/extensions/open", R"({"browser":"chrome","id":"ext1"})");
        op("checkMessage", "POST", "/guard/scam", R"({"text":"You won!"})");

        // Web protection.
        op("webEvents", "GET", "/web/events", "", 15, objects, objects);
        shape("webEvents: an element not an object", "webEvents", "GET", "/web/events", "", R"(["x"])", "!");
        op("checkUrl", "POST", "/web/check", "{\"url\":\"http://x.test/a\"}", 15, R"({"verdict":"safe"})",
           R"("safe")");
        shape("checkUrl: no verdict", "checkUrl", "POST", "/web/check", "{\"url\":\"http://x.test/a\"}", "{}",
              "!");
        op("allowSite", "POST", "/web/allow", R"({"domain":"x.test"})");
        op("extensionSetup", "GET", "/web/extension", "");
        // Only the text under "pick" is returned. The two rows after this one show that it must be
        // there and must be text.
        op("startExtensionSetup", "POST", "/web/extension/setup", R"({"browser":"chrome"})", 15,
           R"({"pick":"/ext"})", R"("/ext")");
        shape("startExtensionSetup: no pick", "startExtensionSetup", "POST", "/web/extension/setup",
              R"({"browser":"chrome"})", "{}", "!");
        shape("startExtensionSetup: pick not text", "startExtensionSetup", "POST", "/web/extension/setup",
              R"({"browser":"chrome"})", R"({"pick":3})", "!");

        // Network, firewall and DNS.
        op("connections", "GET", "/network/connections", "", 15,
           R"([{"name":"chrome","connections":2,"remotes":["1.2.3.4"],"malicious":[]}])", R"(["chrome"])");
        // The inner value is an array, which does not pass for an object even when it is empty.
        shape("connections: an element not an object", "connections", "GET", "/network/connections", "",
              "[[]]", "!");
        op("wifi", "GET", "/network/wifi", "");
        op("firewall", "GET", "/network/firewall", "");
        // Calls that change the firewall get 120 seconds, while reading its state or its rules
        // keeps the usual 15.
        op("enableFirewall", "POST", "/network/firewall/enable", "", 120);
        op("setFirewallSetting", "POST", "/network/firewall/setting", R"({"setting":"stealth","on":true})",
           120);
        op("setFirewallApp", "POST", "/network/firewall/app", R"({"path":"/opt/a","allow":false})", 120);
        // Handed on raw: the number and the text stay in the list. The client checks just the
        // outer array, so code that uses the result has to check the elements.
        op("talvixFirewallRules", "GET", "/network/firewall/talvix/rules", "", 15, R"([{"name":"r"},1,"x"])",
           R"([{"name":"r"},1,"x"])");
        shape("talvixFirewallRules: not an array", "talvixFirewallRules", "GET",
              "/network/firewall/talvix/rules", "", "{}", "!");
        op("createTalvixFirewall", "POST", "/network/firewall/talvix/create", "", 120);
        op("setTalvixFirewall", "POST", "/network/firewall/talvix", R"({"on":true})", 120);
        op("deleteTalvixFirewall", "POST", "/network/firewall/talvix/delete", "", 120);
        // The call takes action, direction, name, port, program and protocol, while the body has
        // another order. The arguments are all given as text, so a swapped pair would still
        // compile, and this row is what would catch it. The empty program is sent as "" and not
        // left out.
        op("addTalvixRule", "POST", "/network/firewall/talvix/rules",
           R"({"name":"No SMB","direction":"in","action":"block","protocol":"tcp","port":"445","program":""})",
           120);
        op("setTalvixRuleEnabled", "POST", "/network/firewall/talvix/rules/toggle",
           R"({"name":"No SMB","on":false})", 120);
        op("removeTalvixRule", "POST", "/network/firewall/talvix/rules/delete", R"({"name":"No SMB"})", 120);
        op("dnsStatus", "GET", "/network/dns", "");
        op("setDns", "POST", "/network/dns", R"({"on":true})", 300);

        // Privacy checks.
        op("dataLeaks", "GET", "/privacy/leaks", "", 15, objects, objects);
        op("checkDataLeaks", "POST", "/privacy/leaks", R"({"email":"a@b.test"})", 45);
        op("forgetDataLeaks", "POST", "/privacy/leaks/forget", R"({"email":"a@b.test"})");
        // The number is taken out of "times_seen" and returned on its own.
        op("passwordTimesSeen", "POST", "/privacy/password-check", R"({"password":"hunter2"})", 15,
           R"({"times_seen":12})", "12");
        // The count must be a whole number, however it is spelled: 12.0 gives 12, while 12.5,
        // text, null and a missing field are errors. Unlike clearThreatHistory(), nothing falls
        // back to 0, so an unreadable answer is not taken for "not seen".
        for (const char* answer : {R"({"times_seen":12.0})", R"({"times_seen":12.5})",
                                   R"({"times_seen":"12"})", R"({"times_seen":null})", "{}"}) {
            // Finds the one answer in the list that is accepted. A further good answer would need
            // its own test here, or its row would expect an error.
            const bool whole = QByteArray(answer).contains("12.0");
            QTest::addRow("passwordTimesSeen: %s", answer)
                << QString("passwordTimesSeen") << QByteArray("POST") << QByteArray("/privacy/password-check")
                << QByteArray(R"({"password":"hunter2"})") << 15 << answerOf(answer)
                << QByteArray(whole ? "12" : "!");
        }
        // Half an hour, the longest limit in this table.
        op("shred", "POST", "/shred", R"({"paths":["/home/u/f"]})", 1800);

        // Home network.
        op("homeNetworks", "GET", "/home/networks", "");
        op("homeDevices", "GET", "/home/devices", "");
        // In a query a space becomes "+", so a real plus must be escaped: "Home Net+1/&" turns
        // into Home+Net%2B1%2F%26. An unescaped & would end the value and begin a new parameter.
        // Without a network the whole query is left out, as in the row above.
        op("homeDevices network", "GET", "/home/devices?network=Home+Net%2B1%2F%26", "");
        op("homeWifi", "GET", "/home/wifi", "");
        op("homeScan", "POST", "/home/scan", "{}", 90);
        op("approveHomeNetwork", "POST", "/home/networks/approve", R"({"id":"n1"})");
        op("forgetHomeNetwork", "POST", "/home/networks/forget", R"({"id":"n1"})");

        // PC speed, junk, files and programs.
        op("speedOverview", "GET", "/speed/overview", "");
        op("speedHealth", "GET", "/speed/health", "", 120);
        op("quickBoost", "POST", "/speed/boost", "{}", 180);
        op("cancelBoost", "POST", "/speed/boost/cancel", "{}");
        // An empty reply is fine here and gives an undefined value, written as "" in the result
        // column.
        shape("cancelBoost: empty answer", "cancelBoost", "POST", "/speed/boost/cancel", "{}", nullptr, "");
        op("optimizeNow", "POST", "/speed/optimize", "{}", 600);
        op("cancelOptimize", "POST", "/speed/optimize/cancel", "{}");
        op("closeApp", "POST", "/speed/close", R"({"name":"Chrome"})");
        // The list is returned raw, so the number in it is kept.
        op("startupApps", "GET", "/speed/startup", "", 15, "[1]", "[1]");
        // The keys are in sorted order because "enabled" was already in the item; in the next row
        // it is added and comes last.
        op("setStartupApp", "POST", "/speed/startup", R"({"enabled":false,"name":"Spotify","path":"/s"})");
        op("setStartupApp adds enabled", "POST", "/speed/startup",
           R"({"name":"Zoom","path":"/z","enabled":true})");
        op("speedJunk", "GET", "/speed/junk?mode=deep", "", 120, R"([{"key":"temp"}])",
           R"([{"key":"temp"}])");
        // The limit has to be given again: it belongs to the request and is checked before the
        // answer, so the default of 15 would fail the row.
        shape("speedJunk: not an array", "speedJunk", "GET", "/speed/junk?mode=deep", "", "{}", "!", 120);
        // The shortest limit in this table, a third of the usual 15 seconds.
        op("speedJunkProgress", "GET", "/speed/junk/progress", "", 5);
        op("cleanJunk", "POST", "/speed/clean", R"({"keys":["temp"],"parts":{"temp":["/tmp/a","/tmp/b"]}})",
           600);
        op("cleanJunk no parts", "POST", "/speed/clean", R"({"keys":["temp","logs"]})", 600);
        op("cancelClean", "POST", "/speed/clean/cancel", "{}");
        op("startDiskSearch", "POST", "/speed/disk/large", "{}");
        // Starting and reading a search share one address; the method alone tells them apart, and
        // the kind is a path segment.
        op("diskSearch", "GET", "/speed/disk/duplicates", "");
        op("recycleFiles", "POST", "/speed/recycle", R"({"paths":["/a","/b"]})", 300);
        op("programs", "GET", "/speed/programs", "", 60);
        op("uninstallProgram", "POST", "/speed/programs/uninstall", R"({"id":"p1"})");
        // The same query escaping as for a home network: spaces become "+" and the slash %2F. In a
        // path segment, as in the app updates below, a space becomes %20.
        op("leftovers", "GET", "/speed/programs/leftovers?id=Vendor+App%2F1+2", "");
        op("removeLeftovers", "POST", "/speed/programs/leftovers", R"({"id":"p1","paths":["/l"]})", 300);
        op("openRemovalTool", "POST", "/speed/programs/removal-tool", "{\"url\":\"https://v.test/tool\"}");
        op("removeBloatware", "POST", "/speed/bloatware", R"({"packages":["Candy.Crush"]})", 360);
        op("drives", "GET", "/speed/drives", "", 15, "[]", "[]");
        op("unmountedDrives", "GET", "/speed/drives/unmounted", "", 15, "[]", "[]");
        op("rescanDevices", "POST", "/speed/drives/rescan", "{}");
        // Both numbers are sent as JSON numbers, without quotes.
        op("mountVolume", "POST", "/speed/drives/mount", R"({"disk_number":1,"partition_number":2})");
        // No drive given is sent as null, so the key is there in both rows.
        op("optimizeDrives", "POST", "/speed/drives/optimize", R"({"drive":null})");
        op("optimizeDrives C", "POST", "/speed/drives/optimize", R"({"drive":"C:"})");
        op("repairDrive", "POST", "/speed/drives/repair", R"({"drive":"D:"})");
        op("powerPlans", "GET", "/speed/power", "");
        op("setPowerPlan", "POST", "/speed/power", R"({"guid":"381b4222"})");

        // App updates.
        op("appUpdates", "GET", "/apps/updates", "", 240);
        // The query appears only when a refresh is asked for; without it the target ends at
        // /apps/updates. The limit is 240 seconds either way.
        op("appUpdates refresh", "GET", "/apps/updates?refresh=true", "", 240);
        op("updateApp", "POST", "/apps/updates/Mozilla.Firefox", "{}");
        // One path segment each: the id cannot reach another address.
        op("updateApp own updater", "POST", "/apps/updates/app--Contoso%20Notes", "{}");
        // The & becomes %26 and the slash %2F, so "Draw/.." stays within one segment. The two dots
        // may remain as they are: with the slash escaped they are no segment of their own and do
        // not lead one level up.
        op("updateApp ampersand", "POST", "/apps/updates/Fabrikam.Paint%26Draw%2F..", "{}");

        // Recovery.
        op("recoveryDrives", "GET", "/recovery/drives", "", 30, objects, objects);
        // The job's name is the last path segment; cancelRecovery() puts "/cancel" behind it.
        op("recoveryStatus", "GET", "/recovery/versions-restore", "");
        op("cancelRecovery", "POST", "/recovery/scan/cancel", "{}");
        op("startRecoveryScan", "POST", "/recovery/scan", R"({"drive":"E:","deep":true})", 180);
        // Reading what a scan found gets 60 seconds, while asking how a job is doing keeps the
        // usual 15.
        op("recoveryItems", "GET", "/recovery/scan/items", "", 60);
        // The ids go out as numbers, followed by the folder to write to; the earlier versions use
        // the same body at another address.
        op("restoreRecovered", "POST", "/recovery/restore", R"({"ids":[1,2],"dest":"/out"})", 180);
        op("startEarlierVersions", "POST", "/recovery/versions", R"({"folder":"/docs"})", 180);
        op("earlierVersions", "GET", "/recovery/versions/items", "", 60);
        op("restoreEarlierVersions", "POST", "/recovery/versions/restore", R"({"ids":[3],"dest":"/v"})", 180);
        op("enableEarlierVersions", "POST", "/recovery/versions/enable", R"({"drive":"C:"})");
        op("startDriveCheck", "POST", "/recovery/repair", R"({"drive":"E:"})", 180);
        op("repairFile", "POST", "/recovery/file-repair", R"({"path":"/a.docx"})", 120);
        op("checkUsbVirus", "POST", "/recovery/usb-virus/check", R"({"drive":"F:"})", 120);
        op("fixUsbVirus", "POST", "/recovery/usb-virus/fix", R"({"drive":"F:"})", 300);
    }

    // Checks the request before the result, so a wrong address is reported as such and not as an
    // answer that could not be read.
    void catalogue() {
        QFETCH(QString, call);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        QFETCH(int, seconds);
        QFETCH(FakeAnswer, answer);
        QFETCH(QByteArray, result);

        TestHome home;
        {
            // The inner block closes the file, which writes the buffered token to disk before a
            // client can look for it.
            QFile token(home.file("api.token"));
            QVERIFY(token.open(QIODevice::WriteOnly));
            token.write("t0ken");
        }
        FakeEngineServer server;
        QVERIFY(server.listen());
        // The same answer for any target, so a request to a wrong address still gets a reply and
        // fails at the comparison below, with a clear message.
        server.answerAll(answer);
        // Declared before the client, because the callback below keeps a reference to it and
        // locals are destroyed in reverse order.
        std::optional<std::chrono::milliseconds> limit;
        EngineClient::TestOptions options;
        options.port = server.port();
        // Notes the limit and returns it unchanged, so the client behaves as usual. Rows with
        // limits of many minutes cost no time, since the server answers and nothing waits for the
        // limit to run out.
        options.adjustLimit = [&limit](std::chrono::milliseconds given) {
            limit = given;
            return given;
        };
        auto client = EngineClient::forTests(options);

        // A name without an entry would give an empty std::function, and calling that throws.
        // Checking first names the missing call in the report.
        QVERIFY2(calls().contains(call), qPrintable(call));
        // Starts as null and not undefined, so a row that expects nothing cannot pass merely
        // because no value was set.
        QJsonValue value;
        std::optional<EngineException> failure;
        // Just the client's own exception is expected here; any other kind escapes and fails the
        // test.
        try {
            value = awaitTask(calls().value(call)(*client));
        } catch (const EngineException& error) {
            failure = error;
        }

        // Collected for the failure message: when the count is wrong, it lists what was sent.
        QStringList seen;
        for (const RecordedRequest& r : server.requests())
            seen << QString::fromLatin1(r.method + ' ' + r.target);
        // Exactly one request: no extra calls behind the scenes and no repeat after an answer the
        // client cannot use. It also makes first() below valid.
        QVERIFY2(server.requests().size() == 1, qPrintable(seen.join(" | ")));
        const RecordedRequest& sent = server.requests().first();
        QCOMPARE(sent.method, method);
        QCOMPARE(sent.target, target);
        // Compares bytes and not parsed JSON, so key order, spacing and the difference between no
        // body and "{}" all count.
        QCOMPARE(sent.body, body);
        QCOMPARE(sent.header("Authorization"), "Bearer t0ken");
        // Fails as well when the callback was not called, since the limit is then still unset.
        QCOMPARE(limit, std::optional(std::chrono::milliseconds(seconds * 1000)));

        // An answer that came but cannot be used must differ from the other failures: it has no
        // status code, as a refusal by the engine would, and is not marked unreachable, as a
        // failed connection would be.
        if (result == "!") {
            QVERIFY(failure);
            QCOMPARE(failure->message(), kCouldNotUnderstand);
            QCOMPARE(failure->statusCode(), std::nullopt);
            QVERIFY(!failure->unreachable());
            return;
        }
        // The message is read only if there is a failure, since the optional is empty in the good
        // case.
        QVERIFY2(!failure, failure ? qPrintable(failure->message()) : "");
        if (result.isEmpty()) {
            // Tested directly, because compact() would show an undefined value as null.
            QVERIFY(value.isUndefined());
        } else {
            QCOMPARE(compact(value), result);
        }
    }

    // An error answer reaches the caller unchanged, whatever the operation's shape.
    void errorPassesThrough() {
        // One home, server and client serve all five calls; the answer is the same for each, so
        // nothing needs to be reset in between.
        TestHome home;
        QFile token(home.file("api.token"));
        QVERIFY(token.open(QIODevice::WriteOnly));
        token.write("t");
        // The file object lives to the end of the test, so it is closed by hand; otherwise the
        // token could still sit in its buffer when the client reads the file.
        token.close();
        FakeEngineServer server;
        QVERIFY(server.listen());
        server.answerAll(FakeAnswer::json(QJsonObject{{"detail", "Scan not found."}}, 404));
        EngineClient::TestOptions options;
        options.port = server.port();
        auto client = EngineClient::forTests(options);
        // One call for each way of reading an answer: a model, a count, a bool, a list and raw
        // JSON. autostart() matters most, since it reads an object without "enabled" as false and
        // could turn this error into a plain "off".
        for (const QString name : {"scan", "clearGuards", "autostart", "remoteTools", "cancelScan"}) {
            const auto failure = failureOf(calls().value(name)(*client));
            // Without a failure there is nothing to look into, so this must come before the fields
            // are read; it names the call that let the error through.
            QVERIFY2(failure, qPrintable(name));
            // The engine's "detail" text with the status code in brackets behind it; the code is
            // also available on its own, as checked next.
            QCOMPARE(failure->message(), "Scan not found. (404)");
            QCOMPARE(failure->statusCode(), std::optional(404));
        }
    }
};

TALVIX_TEST_GUILESS_MAIN(EngineOperationsTest)
#include "engine_operations_test.moc"
