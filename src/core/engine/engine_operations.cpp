// The engine's endpoints, one operation each: verb, path, body, time limit and result shape.
#include "core/engine/engine_client.h"

#include "core/engine/engine_answer.h"

namespace talvix {
namespace {

using namespace std::chrono_literals;

// An empty list becomes an empty JSON array, not null, so callers can pass their list on
// unchecked.
QJsonArray texts(const QStringList& list) {
    return QJsonArray::fromStringList(list);
}

// Builds the array by hand because the ids are integers: they go out as JSON numbers, so 3 and 7
// give [3,7] and not ["3","7"].
QJsonArray numbers(const QList<qint64>& list) {
    QJsonArray array;
    for (qint64 value : list) {
        array.append(value);
    }
    return array;
}

// Keeps "no text" and "empty text" apart: nullopt becomes JSON null, while an optional holding an
// empty string is still sent as a string.
QJsonValue optionalText(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

} // namespace

// --- Status, scans and devices ---

QCoro::Task<QJsonObject> EngineClient::statusJson() {
    // Hands back map()'s task as it is. Operations written this way are not coroutines themselves
    // and add no frame; those that still have to shape the result use co_await and co_return.
    return map("GET", "/status");
}

// The first half of a status read split in two: it yields the HTTP answer before it is parsed, and
// statusFrom() later makes the object from it.
QCoro::Task<HttpAnswer> EngineClient::statusAnswer() {
    return answer("GET", "/status");
}

// The parameter hides the member function answer() in here. It is moved into the parsing step, so
// it must not be read again after that call.
QCoro::Task<QJsonObject> EngineClient::statusFrom(HttpAnswer answer) {
    co_return answerObject(co_await answerValueAside(std::move(answer)));
}

// Builds on statusJson(), so the typed and the untyped status come from the same request and
// differ only in the last conversion.
QCoro::Task<EngineStatus> EngineClient::status() {
    co_return answerModel<EngineStatus>(co_await statusJson());
}

// The arguments are taken by value because this is a coroutine: its frame keeps them and the body
// alive across the co_await, even when the caller's own strings are gone by then.
QCoro::Task<ScanRecord> EngineClient::startScan(QString kind, QStringList paths) {
    const Body body{{"kind", kind}, {"paths", texts(paths)}};
    co_return answerModel<ScanRecord>(co_await send("POST", "/scans", body));
}

QCoro::Task<ScanRecord> EngineClient::scan(QString id) {
    // An id goes through segment() before it joins a path. The target escaping in http_exchange
    // leaves '/' and '?' as they are, so a bare id holding one of them would change which path is
    // asked for.
    co_return answerModel<ScanRecord>(co_await send("GET", "/scans/" + segment(id)));
}

QCoro::Task<QList<ScanRecord>> EngineClient::history() {
    // The default limit is spelled out only because the size argument stands behind it; the time
    // allowed is no different from a plain list() call.
    co_return answerModels<ScanRecord>(co_await list("/scans", kDefaultLimit, Size::LongList));
}

QCoro::Task<QJsonValue> EngineClient::cancelScan(QString id) {
    return send("POST", "/scans/" + segment(id) + "/cancel");
}

QCoro::Task<QList<QJsonObject>> EngineClient::externalDrives() {
    return objects("/devices/external");
}

QCoro::Task<QJsonValue> EngineClient::ejectDrive(QString drive) {
    // The drive goes in the body, so the path stays fixed and the text needs no path escaping.
    return send("POST", "/devices/eject", Body{{"drive", drive}});
}

// --- Threats, trusted files and exclusions ---

QCoro::Task<QList<QJsonObject>> EngineClient::threats() {
    return objects("/threats", kDefaultLimit, Size::LongList);
}

QCoro::Task<QList<QJsonObject>> EngineClient::threatHistory() {
    return objects("/threats/history", kDefaultLimit, Size::LongList);
}

// Both the threat and what to do with it are in the path: id "t1" with action "keep" posts to
// /threats/t1/keep. The body is there but empty.
QCoro::Task<QJsonObject> EngineClient::handleThreat(QString id, QString action) {
    return map("POST", "/threats/" + segment(id) + "/" + segment(action), Body{});
}

QCoro::Task<QJsonObject> EngineClient::recheckThreats(QStringList ids) {
    // All ids go in one request, and the 300 s cover that whole request. The exchange starts its
    // timer once and does not renew it when bytes arrive, so a slow answer counts against the same
    // limit.
    return map("POST", "/threats/recheck", Body{{"ids", texts(ids)}}, 300s);
}

// Uses the same path as threatHistory(); the verb alone decides between reading the history and
// clearing it. The number returned is taken from the engine's answer, not counted here.
QCoro::Task<qint64> EngineClient::clearThreatHistory() {
    co_return historyCleared(co_await map("DELETE", "/threats/history"));
}

QCoro::Task<QList<QJsonObject>> EngineClient::trustedFiles() {
    return objects("/trusted");
}

QCoro::Task<QJsonValue> EngineClient::untrust(QString id) {
    return send("DELETE", "/trusted/" + segment(id));
}

QCoro::Task<QJsonObject> EngineClient::trust() {
    return map("GET", "/trust");
}

// Reading, adding and removing all pass their answer through exclusionRules(), so the three
// endpoints have to answer in the same shape. A caller gets rules back from a change without a
// second request.
QCoro::Task<QList<QJsonObject>> EngineClient::exclusions() {
    co_return exclusionRules(co_await map("GET", "/exclusions"));
}

QCoro::Task<QList<QJsonObject>> EngineClient::addExclusion(QString type, QString value, QString scope) {
    const Body body{{"type", type}, {"value", value}, {"scope", scope}};
    co_return exclusionRules(co_await map("POST", "/exclusions", body));
}

// A rule is named by its type, value and scope together, not by an id. Other members of the object
// are left out of the request.
QCoro::Task<QList<QJsonObject>> EngineClient::removeExclusion(QJsonObject rule) {
    // Each member as the rule holds it; a missing one goes as null.
    const auto member = [&rule](const char* key) {
        // value() gives Undefined for a missing key, and Qt drops an undefined value when it is
        // put into a JSON object. Turning it into null keeps the key: a rule without a scope is
        // sent with "scope": null.
        const QJsonValue value = rule.value(QLatin1String(key));
        return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
    };
    const Body body{{"type", member("type")}, {"value", member("value")}, {"scope", member("scope")}};
    co_return exclusionRules(co_await map("POST", "/exclusions/remove", body));
}

// --- Quarantine ---

QCoro::Task<QList<QuarantineItem>> EngineClient::quarantine() {
    co_return answerModels<QuarantineItem>(co_await list("/quarantine", kDefaultLimit, Size::LongList));
}

// Shares its path with deleteQuarantined() up to the id. The "/restore" ending and the verb are
// all that separate bringing a file back from deleting it, so change either with care.
QCoro::Task<QJsonValue> EngineClient::restore(QString id) {
    return send("POST", "/quarantine/" + segment(id) + "/restore", Body{});
}

QCoro::Task<QJsonValue> EngineClient::deleteQuarantined(QString id) {
    return send("DELETE", "/quarantine/" + segment(id));
}

// --- Protection switches, pause, rollback, alerts and updates ---

QCoro::Task<QJsonValue> EngineClient::setRealtime(bool on) {
    // The wanted state is chosen by the path and not by a body. Sending the same state twice
    // therefore repeats the same request; it does not toggle.
    return send("POST", on ? "/realtime/start" : "/realtime/stop");
}

QCoro::Task<QJsonValue> EngineClient::setShield(bool on) {
    return send("POST", on ? "/shield/start" : "/shield/stop");
}

QCoro::Task<QJsonValue> EngineClient::pause(std::optional<int> minutes) {
    // The test is on the optional, not on the number: pause(0) sends 0, while pause(nullopt) sends
    // null. The "minutes" key is present in both cases.
    const QJsonValue value = minutes ? QJsonValue(*minutes) : QJsonValue(QJsonValue::Null);
    return send("POST", "/protection/pause", Body{{"minutes", value}});
}

QCoro::Task<QJsonValue> EngineClient::resume() {
    return send("POST", "/protection/resume", Body{});
}

QCoro::Task<QJsonObject> EngineClient::rollbackStatus() {
    // The nullopt fills the body's place so that the time limit can follow. An empty Body{} would
    // not mean the same: a request that has a body states its length even when it is a GET.
    return map("GET", "/protection/rollback", std::nullopt, 60s);
}

QCoro::Task<QJsonObject> EngineClient::restoreFiles() {
    // Ten minutes for the one request, against one minute for reading the rollback status; the
    // caller's task stays pending until the answer or the limit comes.
    return map("POST", "/protection/rollback/restore", Body{}, 600s);
}

QCoro::Task<QJsonValue> EngineClient::dismissAlerts() {
    return send("POST", "/protection/alerts/dismiss", Body{});
}

QCoro::Task<QJsonObject> EngineClient::update() {
    return map("POST", "/updates", Body{}, 180s);
}

QCoro::Task<QJsonObject> EngineClient::setDoNotDisturb(QString choice) {
    return map("POST", "/alerts/dnd", Body{{"choice", choice}});
}

// --- Settings, start with Windows, permissions, advisor and report ---

QCoro::Task<QJsonObject> EngineClient::settings() {
    return map("GET", "/settings");
}

// Sends just the keys found in changes, so a setting the caller leaves out is not mentioned to the
// engine. With no changes at all the request still goes out, with an empty body.
QCoro::Task<QJsonObject> EngineClient::saveSettings(QJsonObject changes) {
    Body body;
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        body.append({it.key(), it.value()});
    }
    return map("PUT", "/settings", body);
}

QCoro::Task<bool> EngineClient::autostart() {
    co_return enabledIn(co_await map("GET", "/autostart"));
}

// Returns what the engine's answer says, read the same way as in autostart(), and not the value
// asked for. A caller should show the result and not assume that the switch took.
QCoro::Task<bool> EngineClient::setAutostart(bool enabled) {
    const Body body{{"enabled", enabled}};
    co_return enabledIn(co_await map("PUT", "/autostart", body));
}

QCoro::Task<QList<QJsonObject>> EngineClient::permissions() {
    // The panel skips an item it cannot show; one bad item must not lose the others.
    co_return mapsIn(co_await list("/permissions"));
}

QCoro::Task<QJsonValue> EngineClient::askPermission(QString key) {
    return send("POST", "/permissions/" + segment(key) + "/ask", Body{});
}

QCoro::Task<QJsonObject> EngineClient::advisor() {
    return map("GET", "/advisor", std::nullopt, 45s);
}

QCoro::Task<QJsonObject> EngineClient::fixAdvisor(QString key) {
    return map("POST", "/advisor/" + segment(key) + "/fix", Body{});
}

QCoro::Task<QJsonObject> EngineClient::weeklyReport() {
    return map("GET", "/reports/weekly", std::nullopt, 30s);
}

// --- Behaviour guards and the guard family ---

QCoro::Task<QJsonObject> EngineClient::guards() {
    return map("GET", "/guards");
}

// The order of the three path parts matters, and all three are strings, so the compiler cannot
// catch a swap. Guard "g", id "7" and decision "allow" post to /guards/g/7/allow.
QCoro::Task<QJsonObject> EngineClient::guardDecide(QString guard, QString id, QString decision) {
    return map("POST", "/guards/" + segment(guard) + "/" + segment(id) + "/" + segment(decision), Body{},
               30s);
}

QCoro::Task<qint64> EngineClient::clearGuards() {
    co_return guardsCleared(co_await map("POST", "/guards/clear", Body{}));
}

QCoro::Task<QJsonObject> EngineClient::startupItems() {
    return map("GET", "/guard/startup");
}

QCoro::Task<QJsonValue> EngineClient::keepStartupItem(QString id) {
    return send("POST", "/guard/startup/keep", Body{{"id", id}});
}

QCoro::Task<QJsonValue> EngineClient::removeStartupItem(QString id) {
    return send("POST", "/guard/startup/remove", Body{{"id", id}});
}

// The list comes wrapped in an object here, under "tools", so it is unpacked before the models are
// made. deviceUse() does the same with "uses", while browserExtensions() reads a bare array.
QCoro::Task<QList<RemoteTool>> EngineClient::remoteTools() {
    const QJsonObject answer = co_await map("GET", "/guard/remote");
    co_return answerModels<RemoteTool>(arrayMember(answer, QStringLiteral("tools")));
}

QCoro::Task<QJsonValue> EngineClient::endRemoteTool(qint64 pid) {
    // The process id needs no segment(): QString::number() writes plain decimal digits, which are
    // valid in a path as they are.
    return send("POST", "/guard/remote/" + QString::number(pid) + "/end", Body{});
}

QCoro::Task<QList<DeviceUse>> EngineClient::deviceUse() {
    const QJsonObject answer = co_await map("GET", "/guard/privacy");
    co_return answerModels<DeviceUse>(arrayMember(answer, QStringLiteral("uses")));
}

QCoro::Task<QList<BrowserExtension>> EngineClient::browserExtensions() {
    co_return answerModels<BrowserExtension>(co_await list("/guard/extensions"));
}

QCoro::Task<QJsonValue> EngineClient::openExtension(QString browser, QString id) {
    return send("POST", "/guard/extensions/open", Body{{"browser", browser}, {"id", id}});
}

// The message is posted in the body, so its length, line breaks and special characters do not
// touch the request target.
QCoro::Task<QJsonObject> EngineClient::checkMessage(QString text) {
    return map("POST", "/guard/scam", Body{{"text", text}});
}

// --- Web protection ---

QCoro::Task<QList<QJsonObject>> EngineClient::webEvents() {
    return objects("/web/events", kDefaultLimit, Size::LongList);
}

QCoro::Task<UrlVerdict> EngineClient::checkUrl(QString url) {
    // The address being checked has slashes and question marks of its own; as a body value it
    // needs no escaping and cannot be mixed up with the engine's path.
    const Body body{{"url", url}};
    co_return answerModel<UrlVerdict>(co_await send("POST", "/web/check", body));
}

QCoro::Task<QJsonValue> EngineClient::allowSite(QString domain) {
    return send("POST", "/web/allow", Body{{"domain", domain}});
}

QCoro::Task<QJsonObject> EngineClient::extensionSetup() {
    return map("GET", "/web/extension");
}

// Starting the setup is a POST below the path that extensionSetup() reads. The text returned is
// picked out of the answer by extensionPick().
QCoro::Task<QString> EngineClient::startExtensionSetup(QString browser) {
    const Body body{{"browser", browser}};
    co_return extensionPick(co_await map("POST", "/web/extension/setup", body));
}

// --- Network, firewall and DNS ---

QCoro::Task<QList<NetworkApp>> EngineClient::connections() {
    co_return answerModels<NetworkApp>(co_await list("/network/connections", kDefaultLimit, Size::LongList));
}

QCoro::Task<QJsonObject> EngineClient::wifi() {
    return map("GET", "/network/wifi");
}

QCoro::Task<QJsonObject> EngineClient::firewall() {
    return map("GET", "/network/firewall");
}

QCoro::Task<QJsonValue> EngineClient::enableFirewall() {
    // No body at all, yet the exchange still writes "Content-Length: 0" for a POST, so the engine
    // does not wait for one. The changing calls in this firewall group all have 120 s.
    return send("POST", "/network/firewall/enable", std::nullopt, 120s);
}

QCoro::Task<QJsonValue> EngineClient::setFirewallSetting(QString setting, bool on) {
    return send("POST", "/network/firewall/setting", Body{{"setting", setting}, {"on", on}}, 120s);
}

QCoro::Task<QJsonValue> EngineClient::setFirewallApp(QString path, bool allow) {
    return send("POST", "/network/firewall/app", Body{{"path", path}, {"allow", allow}}, 120s);
}

QCoro::Task<QJsonArray> EngineClient::talvixFirewallRules() {
    return list("/network/firewall/talvix/rules");
}

QCoro::Task<QJsonValue> EngineClient::createTalvixFirewall() {
    return send("POST", "/network/firewall/talvix/create", std::nullopt, 120s);
}

QCoro::Task<QJsonValue> EngineClient::setTalvixFirewall(bool on) {
    return send("POST", "/network/firewall/talvix", Body{{"on", on}}, 120s);
}

QCoro::Task<QJsonValue> EngineClient::deleteTalvixFirewall() {
    return send("POST", "/network/firewall/talvix/delete", std::nullopt, 120s);
}

// Six strings in a row, in alphabetical order and not in the order of the body below: a swapped
// pair still compiles. The body names each value, so only the call site can get it wrong.
QCoro::Task<QJsonValue> EngineClient::addTalvixRule(QString action, QString direction, QString name,
                                                    QString port, QString program, QString protocol) {
    return send("POST", "/network/firewall/talvix/rules",
                Body{{"name", name},
                     {"direction", direction},
                     {"action", action},
                     {"protocol", protocol},
                     {"port", port},
                     {"program", program}},
                120s);
}

// The rule is found by its name, sent in the body; addTalvixRule() gives that name and
// removeTalvixRule() uses it too. The wanted state is sent outright, so a repeated call asks for
// the same thing despite "toggle" in the path.
QCoro::Task<QJsonValue> EngineClient::setTalvixRuleEnabled(QString name, bool on) {
    return send("POST", "/network/firewall/talvix/rules/toggle", Body{{"name", name}, {"on", on}}, 120s);
}

QCoro::Task<QJsonValue> EngineClient::removeTalvixRule(QString name) {
    return send("POST", "/network/firewall/talvix/rules/delete", Body{{"name", name}}, 120s);
}

QCoro::Task<QJsonObject> EngineClient::dnsStatus() {
    return map("GET", "/network/dns");
}

QCoro::Task<QJsonObject> EngineClient::setDns(bool on) {
    // Has 300 s, while dnsStatus() reads the same path under the default limit.
    return map("POST", "/network/dns", Body{{"on", on}}, 300s);
}

// --- Privacy checks ---

QCoro::Task<QList<QJsonObject>> EngineClient::dataLeaks() {
    return objects("/privacy/leaks");
}

// A POST to the path that dataLeaks() reads with GET. Forgetting an address has a path of its own,
// so the address can go in a body there as well.
QCoro::Task<QJsonObject> EngineClient::checkDataLeaks(QString email) {
    return map("POST", "/privacy/leaks", Body{{"email", email}}, 45s);
}

QCoro::Task<QJsonValue> EngineClient::forgetDataLeaks(QString email) {
    return send("POST", "/privacy/leaks/forget", Body{{"email", email}});
}

// The password is put in the body and kept out of the request target. The result is the count that
// timesSeen() reads from the answer.
QCoro::Task<qint64> EngineClient::passwordTimesSeen(QString password) {
    const Body body{{"password", password}};
    co_return timesSeen(co_await map("POST", "/privacy/password-check", body));
}

QCoro::Task<QJsonObject> EngineClient::shred(QStringList paths) {
    // 1800 s is half an hour, the longest limit written out among these operations. All paths
    // share it, as they go in one request.
    return map("POST", "/shred", Body{{"paths", texts(paths)}}, 1800s);
}

// --- Home network ---

QCoro::Task<QJsonObject> EngineClient::homeNetworks() {
    return map("GET", "/home/networks");
}

// Without a network the query is left out altogether. With one, its name goes through
// queryValue(), since '&' and '=' pass the target escaping unchanged and would otherwise split the
// query. An optional holding an empty string still sends "?network=".
QCoro::Task<QJsonObject> EngineClient::homeDevices(std::optional<QString> network) {
    const QString path =
        network ? "/home/devices?network=" + queryValue(*network) : QStringLiteral("/home/devices");
    return map("GET", path, std::nullopt, kDefaultLimit, Size::LongList);
}

QCoro::Task<QJsonObject> EngineClient::homeWifi() {
    return map("GET", "/home/wifi");
}

QCoro::Task<QJsonObject> EngineClient::homeScan() {
    return map("POST", "/home/scan", Body{}, 90s);
}

QCoro::Task<QJsonValue> EngineClient::approveHomeNetwork(QString id) {
    return send("POST", "/home/networks/approve", Body{{"id", id}});
}

QCoro::Task<QJsonValue> EngineClient::forgetHomeNetwork(QString id) {
    return send("POST", "/home/networks/forget", Body{{"id", id}});
}

// --- PC speed, junk, files and programs ---

QCoro::Task<QJsonObject> EngineClient::speedOverview() {
    return map("GET", "/speed/overview");
}

QCoro::Task<QJsonObject> EngineClient::speedHealth() {
    return map("GET", "/speed/health", std::nullopt, 120s);
}

QCoro::Task<QJsonObject> EngineClient::quickBoost() {
    return map("POST", "/speed/boost", Body{}, 180s);
}

// A request of its own beside the one quickBoost() is waiting on. Each exchange opens its own
// connection, so the cancel does not need the pending answer to arrive first.
QCoro::Task<QJsonValue> EngineClient::cancelBoost() {
    return send("POST", "/speed/boost/cancel", Body{});
}

QCoro::Task<QJsonObject> EngineClient::optimizeNow() {
    return map("POST", "/speed/optimize", Body{}, 600s);
}

QCoro::Task<QJsonValue> EngineClient::cancelOptimize() {
    return send("POST", "/speed/optimize/cancel", Body{});
}

QCoro::Task<QJsonValue> EngineClient::closeApp(QString name) {
    return send("POST", "/speed/close", Body{{"name", name}});
}

QCoro::Task<QJsonArray> EngineClient::startupApps() {
    return list("/speed/startup");
}

QCoro::Task<QJsonValue> EngineClient::setStartupApp(QJsonObject app, bool enabled) {
    // The app's members as listed, "enabled" in its place or behind the others.
    Body body;
    // Remembers whether the loop has already written "enabled", so that the key is sent once. For
    // {"enabled": false, "name": "X"} and enabled = true, the first pair is replaced in place and
    // nothing is appended.
    bool placed = false;
    for (auto it = app.constBegin(); it != app.constEnd(); ++it) {
        // Keys in a JSON object are unique, so this matches once at most. The comparison minds
        // upper and lower case: a key "Enabled" would be copied like any other.
        if (it.key() == QLatin1String("enabled")) {
            body.append({it.key(), enabled});
            placed = true;
        } else {
            body.append({it.key(), it.value()});
        }
    }
    // Reached when the app came without the key: {"name": "X"} is sent as "name" followed by
    // "enabled".
    if (!placed) {
        body.append({QStringLiteral("enabled"), enabled});
    }
    return send("POST", "/speed/startup", body);
}

QCoro::Task<QJsonArray> EngineClient::speedJunk(QString mode) {
    return list("/speed/junk?mode=" + mode, 120s, Size::LongList);
}

QCoro::Task<QJsonObject> EngineClient::speedJunkProgress() {
    // A short limit, as this only asks how far the search is, while speedJunk() itself may wait
    // 120 s. A progress read that gets no answer is given up after 5 s.
    return map("GET", "/speed/junk/progress", std::nullopt, 5s);
}

QCoro::Task<QJsonObject> EngineClient::cleanJunk(QStringList keys, QJsonObject parts) {
    Body body{{"keys", texts(keys)}};
    // An empty object is taken as "no parts given" and the key is left out, so the engine does not
    // see an empty "parts".
    if (!parts.isEmpty()) {
        body.append({QStringLiteral("parts"), parts});
    }
    return map("POST", "/speed/clean", body, 600s);
}

QCoro::Task<QJsonValue> EngineClient::cancelClean() {
    return send("POST", "/speed/clean/cancel", Body{});
}

// Starts the search with POST, and diskSearch() reads it with GET from the same path, so both must
// be given the same kind.
QCoro::Task<QJsonObject> EngineClient::startDiskSearch(QString kind) {
    return map("POST", "/speed/disk/" + segment(kind), Body{});
}

QCoro::Task<QJsonObject> EngineClient::diskSearch(QString kind) {
    return map("GET", "/speed/disk/" + segment(kind), std::nullopt, kDefaultLimit, Size::LongList);
}

QCoro::Task<QJsonObject> EngineClient::recycleFiles(QStringList paths) {
    return map("POST", "/speed/recycle", Body{{"paths", texts(paths)}}, 300s);
}

QCoro::Task<QJsonObject> EngineClient::programs() {
    return map("GET", "/speed/programs", std::nullopt, 60s, Size::LongList);
}

QCoro::Task<QJsonValue> EngineClient::uninstallProgram(QString id) {
    return send("POST", "/speed/programs/uninstall", Body{{"id", id}});
}

QCoro::Task<QJsonObject> EngineClient::leftovers(QString id) {
    // A GET carries no body here, so the id goes in the query and needs queryValue().
    // removeLeftovers() posts to the same path and puts the id in its body instead.
    return map("GET", "/speed/programs/leftovers?id=" + queryValue(id));
}

QCoro::Task<QJsonObject> EngineClient::removeLeftovers(QString id, QStringList paths) {
    // As long as a move to the Recycle Bin: big leftover folders take a while.
    return map("POST", "/speed/programs/leftovers", Body{{"id", id}, {"paths", texts(paths)}}, 300s);
}

QCoro::Task<QJsonValue> EngineClient::openRemovalTool(QString url) {
    return send("POST", "/speed/programs/removal-tool", Body{{"url", url}});
}

QCoro::Task<QJsonObject> EngineClient::removeBloatware(QStringList packages) {
    return map("POST", "/speed/bloatware", Body{{"packages", texts(packages)}}, 360s);
}

QCoro::Task<QJsonArray> EngineClient::drives() {
    return list("/speed/drives");
}

QCoro::Task<QJsonArray> EngineClient::unmountedDrives() {
    return list("/speed/drives/unmounted");
}

QCoro::Task<QJsonValue> EngineClient::rescanDevices() {
    return send("POST", "/speed/drives/rescan", Body{});
}

// Two numbers of the same type stand next to each other, disk first and partition second; swapping
// them compiles and names another volume.
QCoro::Task<QJsonValue> EngineClient::mountVolume(qint64 diskNumber, qint64 partitionNumber) {
    return send("POST", "/speed/drives/mount",
                Body{{"disk_number", diskNumber}, {"partition_number", partitionNumber}});
}

QCoro::Task<QJsonValue> EngineClient::optimizeDrives(std::optional<QString> drive) {
    // No drive is sent as "drive": null and not as a missing key, so the body has the same shape
    // either way.
    return send("POST", "/speed/drives/optimize", Body{{"drive", optionalText(drive)}});
}

QCoro::Task<QJsonValue> EngineClient::repairDrive(QString drive) {
    return send("POST", "/speed/drives/repair", Body{{"drive", drive}});
}

QCoro::Task<QJsonObject> EngineClient::powerPlans() {
    return map("GET", "/speed/power");
}

QCoro::Task<QJsonValue> EngineClient::setPowerPlan(QString guid) {
    return send("POST", "/speed/power", Body{{"guid", guid}});
}

// --- App updates ---

QCoro::Task<QJsonObject> EngineClient::appUpdates(bool refresh) {
    // The query is added only when a refresh is asked for; otherwise the plain path is used and
    // "refresh=false" is not sent. Both forms have the same 240 s.
    return map("GET", refresh ? "/apps/updates?refresh=true" : "/apps/updates", std::nullopt, 240s);
}

QCoro::Task<QJsonValue> EngineClient::updateApp(QString id) {
    return send("POST", "/apps/updates/" + segment(id), Body{});
}

// --- Recovery ---

QCoro::Task<QList<QJsonObject>> EngineClient::recoveryDrives() {
    return objects("/recovery/drives", 30s);
}

QCoro::Task<QJsonObject> EngineClient::recoveryStatus(QString job) {
    // The job's id stands directly below /recovery, and cancelRecovery() adds "/cancel" to the
    // same path. Both need the id of the job they are about.
    return map("GET", "/recovery/" + segment(job));
}

QCoro::Task<QJsonValue> EngineClient::cancelRecovery(QString job) {
    return send("POST", "/recovery/" + segment(job) + "/cancel", Body{});
}

QCoro::Task<QJsonObject> EngineClient::startRecoveryScan(QString drive, bool deep) {
    return map("POST", "/recovery/scan", Body{{"drive", drive}, {"deep", deep}}, 180s);
}

QCoro::Task<QJsonObject> EngineClient::recoveryItems() {
    return map("GET", "/recovery/scan/items", std::nullopt, 60s, Size::LongList);
}

QCoro::Task<QJsonObject> EngineClient::restoreRecovered(QList<qint64> ids, QString dest) {
    // Here the ids are numbers, unlike the text ids of threats and quarantine. Ids 3 and 7 are
    // sent as "ids": [3,7] next to the destination folder.
    return map("POST", "/recovery/restore", Body{{"ids", numbers(ids)}, {"dest", dest}}, 180s);
}

QCoro::Task<QJsonObject> EngineClient::startEarlierVersions(QString folder) {
    return map("POST", "/recovery/versions", Body{{"folder", folder}}, 180s);
}

QCoro::Task<QJsonObject> EngineClient::earlierVersions() {
    return map("GET", "/recovery/versions/items", std::nullopt, 60s, Size::LongList);
}

// Has the same arguments as restoreRecovered() but another path. The compiler cannot tell ids of
// recovered files from ids of earlier versions, so keep the two lists apart.
QCoro::Task<QJsonObject> EngineClient::restoreEarlierVersions(QList<qint64> ids, QString dest) {
    return map("POST", "/recovery/versions/restore", Body{{"ids", numbers(ids)}, {"dest", dest}}, 180s);
}

QCoro::Task<QJsonValue> EngineClient::enableEarlierVersions(QString drive) {
    return send("POST", "/recovery/versions/enable", Body{{"drive", drive}});
}

QCoro::Task<QJsonObject> EngineClient::startDriveCheck(QString drive) {
    return map("POST", "/recovery/repair", Body{{"drive", drive}}, 180s);
}

QCoro::Task<QJsonObject> EngineClient::repairFile(QString path) {
    return map("POST", "/recovery/file-repair", Body{{"path", path}}, 120s);
}

QCoro::Task<QJsonObject> EngineClient::checkUsbVirus(QString drive) {
    return map("POST", "/recovery/usb-virus/check", Body{{"drive", drive}}, 120s);
}

// Checking and fixing are separate requests, and nothing here makes checkUsbVirus() run first;
// that order is up to the caller. The fix has 300 s against 120 s for the check.
QCoro::Task<QJsonObject> EngineClient::fixUsbVirus(QString drive) {
    return map("POST", "/recovery/usb-virus/fix", Body{{"drive", drive}}, 300s);
}

} // namespace talvix
