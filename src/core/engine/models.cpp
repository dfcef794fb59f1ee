/*
 * Turns the engine's JSON answers into plain value structs. Each fromJson fills a local struct
 * through the checked readers of json_read.h, so a bad key throws ModelError and the half-filled
 * struct is dropped with it. Nested records are built the same way: the status document hands its
 * web part, remote tools and last scan to their own fromJson, and a scan does so for its threats.
 * Nothing is kept between calls. The two queries on parsed values work from the fields, and
 * extensionActive also from the clock.
 */
#include "core/engine/models.h"

#include "core/engine/engine_exception.h"
#include "core/engine/json_read.h"
#include "core/format/engine_time.h"
#include "core/now.h"

#include <QJsonArray>
#include <algorithm>

namespace talvix {

namespace {

constexpr qint64 kExtensionActiveMs = 259'200'000; // 3 days

const QString kUnknown = QStringLiteral("Unknown");

// An absent or null key gives an empty list. An element that T rejects throws out of the loop, so
// a list is never returned with bad entries left out.
template <typename T> QList<T> modelsIn(const QJsonObject& obj, const QString& key) {
    QList<T> list;
    const QList<QJsonObject> objects = optObjects(obj, key);
    list.reserve(objects.size());
    for (const QJsonObject& element : objects)
        list.append(T::fromJson(element));
    return list;
}

} // namespace

WebStatus WebStatus::fromJson(const QJsonObject& json) {
    WebStatus web;
    web.enabled = optBool(json, "enabled", false);
    web.domains = optInt(json, "domains", 0);
    web.urls = optInt(json, "urls", 0);
    web.badIps = optInt(json, "bad_ips", 0);
    web.blockedToday = optInt(json, "blocked_today", 0);
    // Checked although no field takes it: a number here fails the web object, and with it the
    // whole status.
    testText(json, "last_update");
    web.extensionSeen = optText(json, "extension_seen");
    return web;
}

bool WebStatus::extensionActive() const {
    if (!extensionSeen)
        return false;
    // The text is parsed on each call because the result changes with the clock while the struct
    // stays the same. A text that gives no time counts as inactive.
    const std::optional<QDateTime> seen = parseEngineTime(*extensionSeen);
    // msecsTo is positive for a past time: two days ago gives 172'800'000 and is active, exactly
    // three days is not. A time ahead of now gives a negative number, which is below the limit.
    return seen && seen->msecsTo(now()) < kExtensionActiveMs;
}

RemoteTool RemoteTool::fromJson(const QJsonObject& json) {
    RemoteTool tool;
    tool.pid = reqInt(json, "pid");
    tool.name = reqText(json, "name");
    testText(json, "process");
    tool.peers = optTexts(json, "peers");
    return tool;
}

Threat Threat::fromJson(const QJsonObject& json) {
    Threat threat;
    threat.path = reqText(json, "path");
    threat.verdict = reqText(json, "verdict");
    // The same text as the member's default in models.h, so a Threat shows one name however it was
    // made; keep the two in step.
    threat.threatName = optText(json, "threat_name", kUnknown);
    threat.quarantineId = optText(json, "quarantine_id");
    // An absent explanation becomes an empty object, whose sentence is then absent too, so no
    // separate check is needed.
    threat.explanation = optText(optObject(json, "explanation"), "sentence");
    return threat;
}

ScanRecord ScanRecord::fromJson(const QJsonObject& json) {
    ScanRecord scan;
    scan.id = reqText(json, "id");
    scan.kind = reqText(json, "kind");
    scan.status = reqText(json, "status");
    scan.filesScanned = reqInt(json, "files_scanned");
    scan.threatsFound = reqInt(json, "threats_found");
    scan.startedAt = reqText(json, "started_at");
    scan.finishedAt = optText(json, "finished_at");
    scan.currentFile = optText(json, "current_file");
    scan.threats = modelsIn<Threat>(json, "threats");
    // These three stay none when the engine leaves them out, so an unknown value is not mistaken
    // for 0.
    scan.percent = optInt(json, "percent");
    scan.secondsLeft = optInt(json, "seconds_left");
    scan.usualSeconds = optInt(json, "usual_seconds");
    return scan;
}

EngineStatus EngineStatus::fromJson(const QJsonObject& json) {
    EngineStatus s;
    s.version = reqText(json, "version");
    s.signatures = reqInt(json, "signatures");
    // The result is dropped, but the key must be there: a status without it is rejected, while the
    // rule count below may be absent.
    reqBool(json, "yara_enabled");
    s.yaraRules = optInt(json, "yara_rules", 0);
    testText(json, "yara_forge_version");

    const QJsonObject realtime = reqObject(json, "realtime");
    s.realtimeRunning = reqBool(realtime, "running");
    s.realtimePaths = reqTexts(realtime, "paths");
    s.usbAutoscan = optBool(json, "usb_autoscan", false);

    // Unlike realtime, the shield may be missing. It then reads as not running, which
    // ProtectionState::of turns into attention or off.
    const QJsonObject shield = optObject(json, "ransomware_shield");
    s.shieldRunning = optBool(shield, "running", false);
    s.shieldFolders = optTexts(shield, "folders");
    s.shieldAlerts = optObjects(shield, "alerts");

    const QJsonObject schedule = optObject(json, "schedule");
    s.nextScan = optText(schedule, "next_scan");
    testText(schedule, "next_update");

    s.web = WebStatus::fromJson(optObject(json, "web"));

    const QJsonObject pause = optObject(json, "pause");
    s.paused = optBool(pause, "paused", false);
    // A time that can't be parsed does not fail the answer; the status is then paused with no
    // known end.
    s.pausedUntil = optTime(pause, "until");

    s.remoteTools = modelsIn<RemoteTool>(optObject(json, "remote_access"), "tools");

    const QJsonObject rollback = optObject(json, "rollback");
    const QJsonObject home = optObject(json, "home");
    s.rollbackFiles = optInt(rollback, "files", 0);
    s.homeDevices = optInt(home, "devices", 0);
    s.homeIssues = optInt(home, "issues", 0);
    s.homeAsk = optText(home, "ask");
    s.rollbackBytes = optInt(rollback, "bytes", 0);
    s.rollbackRunning = optBool(rollback, "running", false);
    s.lastAttack = optTime(rollback, "last_attack");

    s.quarantineCount = reqInt(json, "quarantine_count");
    s.dnd = optObject(json, "dnd");
    s.threatsOpen = optInt(json, "threats_open", 0);

    // Each element must be an object, but its id may have another type: the number 7 becomes the
    // text "7".
    for (const QJsonObject& scan : optObjects(json, "running_scans"))
        s.runningScans.append(textForm(scan.value(QLatin1String("id"))));

    s.lastUpdate = optText(json, "last_update");
    s.databaseStale = optBool(json, "database_stale");
    // Presence is checked first because optObject would turn an absent scan into an empty object,
    // and ScanRecord::fromJson would throw on its missing id. A value of another type still
    // reaches reqObject and fails.
    const QJsonValue lastScan = json.value(QLatin1String("last_scan"));
    if (!lastScan.isUndefined() && !lastScan.isNull())
        s.lastScan = ScanRecord::fromJson(reqObject(json, "last_scan"));

    const qint64 credential = optInt(optObject(json, "credential_guard"), "waiting", 0);
    const qint64 blocker = optInt(optObject(json, "attack_blocker"), "waiting", 0);
    // The builtin stores the sum and returns true when it does not fit: 2 and 3 give 5. Each count
    // can be any qint64, and a plain signed addition that overflows is undefined behaviour.
    if (__builtin_add_overflow(credential, blocker, &s.guardsWaiting))
        throw ModelError("guard waiting counts overflow");
    return s;
}

// A tool that runs without peers is not a session; one tool with a peer is enough.
bool EngineStatus::remoteSession() const {
    return std::any_of(remoteTools.begin(), remoteTools.end(),
                       [](const RemoteTool& tool) { return tool.inSession(); });
}

QuarantineItem QuarantineItem::fromJson(const QJsonObject& json) {
    QuarantineItem item;
    item.id = reqText(json, "id");
    item.originalPath = reqText(json, "original_path");
    item.threatName = reqText(json, "threat_name");
    reqInt(json, "size");
    item.quarantinedAt = reqText(json, "quarantined_at");
    return item;
}

NetworkApp NetworkApp::fromJson(const QJsonObject& json) {
    NetworkApp app;
    // Optional here, while RemoteTool requires its pid.
    testInt(json, "pid");
    app.name = reqText(json, "name");
    testText(json, "exe");
    app.connections = reqInt(json, "connections");
    app.remotes = reqTexts(json, "remotes");
    app.malicious = reqTexts(json, "malicious");
    return app;
}

BrowserExtension BrowserExtension::fromJson(const QJsonObject& json) {
    BrowserExtension ext;
    ext.browser = reqText(json, "browser");
    ext.profile = optText(json, "profile", QString());
    ext.id = reqText(json, "id");
    ext.name = reqText(json, "name");
    // Absent means enabled, whereas the other flags fall back to false.
    ext.enabled = optBool(json, "enabled", true);
    ext.fromStore = optBool(json, "from_store", false);
    ext.abilities = optTexts(json, "abilities");
    ext.access = optText(json, "access", QStringLiteral("limited"));
    ext.risk = optText(json, "risk", QStringLiteral("low"));
    ext.talvix = optBool(json, "talvix", false);
    return ext;
}

DeviceUse DeviceUse::fromJson(const QJsonObject& json) {
    DeviceUse use;
    use.device = reqText(json, "device");
    use.app = reqText(json, "app");
    testText(json, "path");
    // inUse() needs a start and no stop, so a record whose start is absent or unreadable never
    // counts as in use.
    use.started = optTime(json, "started");
    use.stopped = optTime(json, "stopped");
    return use;
}

UrlVerdict UrlVerdict::fromJson(const QJsonObject& json) {
    UrlVerdict verdict;
    verdict.host = optText(json, "host", QString());
    verdict.verdict = reqText(json, "verdict");
    testText(json, "category");
    verdict.reason = optText(json, "reason", QString());
    return verdict;
}

} // namespace talvix
