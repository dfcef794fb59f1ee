// GET /health (no key needed) and GET /status, with the protection facts that the status
// document reports. The document holds no value that moves with the clock by itself: two reads
// with nothing happening in between give the same bytes.

#include "routes.h"
#include "scans.h"

namespace talvix::demo {

namespace {

constexpr SimTime kStatusUpdateEvery = 6 * kHour;

// An empty optional becomes JSON null, so the key stays in the document even when there is no time
// to show.
Json timeOrNull(const std::optional<SimTime>& t) {
    return t ? Json(isoTime(*t)) : Json();
}

// The draws come from the shared generator in a fixed order, which is what makes a seed
// repeatable. Adding, removing or moving one changes every value drawn after it, here and in
// whatever else uses state.rng later.
void seedProtection(EngineState& state) {
    auto& p = state.protection;
    Rng& rng = state.rng;
    const SimTime start = state.clock.startedAt();
    const std::string home = state.userHome();

    p.signatures = rng.between(8'400'000, 8'900'000);
    p.yaraRules = rng.between(4'600, 5'200);
    p.yaraForgeVersion = dateTag(start - rng.between(2, 9) * kDay);
    // The last update lies 120 to 300 minutes before the start, always less than the six-hour
    // interval, so the next one falls one to four hours after the start and not in the past.
    p.lastUpdate = start - rng.between(2 * 60, 5 * 60) * kMinute;
    p.nextUpdate = p.lastUpdate + kStatusUpdateEvery;

    p.realtimePaths = {home + "\\Downloads", home + "\\Desktop", home + "\\Documents",
                       home + "\\AppData\\Local\\Temp"};
    p.shieldFolders = {home + "\\Documents", home + "\\Pictures", home + "\\Desktop", home + "\\Videos"};
    p.homeDevices = rng.between(6, 14);
    // Installed but idle: a remote-access tool only matters while someone is connected.
    p.remoteTools = {{static_cast<int>(rng.between(800, 3000) * 4), "AnyDesk", "AnyDesk.exe", {}}};

    auto& w = state.web;
    w.domains = rng.between(180'000, 260'000);
    w.urls = rng.between(40'000, 90'000);
    w.badIps = rng.between(15'000, 30'000);
    w.blockedToday = rng.between(0, 6);
    w.lastUpdate = start - rng.between(30, 110) * kMinute;
    // Set here, so the status shows a time for the extension from the first read instead of null.
    w.extensionSeen = start - rng.between(1, 10) * kHour;
}

// Catches up on whatever fell due since the previous request: database updates first, then the end
// of a timed pause and of a timed do-not-disturb.
void advanceProtection(EngineState& state) {
    auto& p = state.protection;
    // The virus database updates itself every few hours.
    while (p.nextUpdate <= state.now) {
        // Steps from the time the update was due, not from the present, so the six-hour rhythm
        // holds after a long gap. If the clock stands 13 hours past the due time, the loop runs
        // three times (at 0, 6 and 12 hours past it), adds signatures each time and leaves the
        // next update 5 hours ahead.
        p.lastUpdate = p.nextUpdate;
        p.nextUpdate += kStatusUpdateEvery;
        p.signatures += state.rng.between(800, 3500);
    }
    // A pause without an end time is not ended here. A timed one ends at the very instant it
    // names, and its end time is cleared with it so that the status reports null.
    if (p.paused && p.pausedUntil && *p.pausedUntil <= state.now) {
        p.paused = false;
        p.pausedUntil.reset();
    }
    // The "always" setting wins over an end time: while it is on, a time that has passed does not
    // switch do-not-disturb off.
    if (p.dndOn && !p.dndAlways && p.dndUntil && *p.dndUntil <= state.now) {
        p.dndOn = false;
        p.dndUntil.reset();
    }
}

// Only reads the state, so a status request changes nothing itself; the timed values are as
// current as the last advanceProtection() run left them.
Json statusJson(const EngineState& state) {
    const auto& p = state.protection;
    const auto& w = state.web;

    Json tools = Json::array();
    for (const RemoteTool& tool : p.remoteTools) {
        tools.push_back(
            {{"pid", tool.pid}, {"name", tool.name}, {"process", tool.process}, {"peers", tool.peers}});
    }
    Json running = Json::array();
    for (const Scan* scan : runningScans(state)) {
        running.push_back({{"id", scan->id}, {"kind", scan->kind}, {"started_at", isoTime(scan->startedAt)}});
    }
    // Null when no scan has finished yet, in which case "last_scan" is reported as null.
    const Scan* last = lastFinishedScan(state);
    // The engine's own schedule: the next smart scan, or none while it runs.
    const SimTime nextScan = state.scans.nextScheduled;

    // Braced lists of string-led pairs become JSON objects, and the ordered type prints the keys
    // in the order written here. Counts such as "quarantine_count" and "threats_open" are worked
    // out on each read, so they cannot drift from the lists behind them. "database_stale" turns
    // true only once the age exceeds the limit, not when it equals it.
    return {
        {"version", p.version},
        {"signatures", p.signatures},
        {"yara_enabled", p.yaraEnabled},
        {"yara_rules", p.yaraRules},
        {"yara_forge_version", p.yaraForgeVersion},
        {"realtime", {{"running", p.realtimeRunning}, {"paths", p.realtimePaths}}},
        {"usb_autoscan", p.usbAutoscan},
        {"ransomware_shield",
         {{"running", p.shieldRunning}, {"folders", p.shieldFolders}, {"alerts", p.shieldAlerts}}},
        {"schedule", {{"next_scan", isoTime(nextScan)}, {"next_update", isoTime(p.nextUpdate)}}},
        {"web",
         {{"enabled", w.enabled},
          {"domains", w.domains},
          {"urls", w.urls},
          {"bad_ips", w.badIps},
          {"blocked_today", w.blockedToday},
          {"last_update", isoTime(w.lastUpdate)},
          {"extension_seen", timeOrNull(w.extensionSeen)}}},
        {"pause", {{"paused", p.paused}, {"until", timeOrNull(p.pausedUntil)}}},
        {"rollback",
         {{"files", p.rollbackFiles},
          {"bytes", p.rollbackBytes},
          {"running", p.rollbackRunning},
          {"last_attack", timeOrNull(p.lastAttack)}}},
        {"home",
         {{"devices", p.homeDevices},
          {"issues", p.homeIssues},
          {"ask", p.homeAsk ? Json(*p.homeAsk) : Json()}}},
        {"remote_access", {{"tools", tools}}},
        {"quarantine_count", static_cast<std::int64_t>(state.quarantine.size())},
        {"dnd", {{"on", p.dndOn}, {"always", p.dndAlways}, {"until", timeOrNull(p.dndUntil)}}},
        {"threats_open", state.threats.openCount()},
        {"running_scans", running},
        {"last_update", isoTime(p.lastUpdate)},
        {"database_stale", state.now - p.lastUpdate > kSignaturesStaleAfter},
        {"last_scan", last ? scanJson(state, *last) : Json()},
        {"credential_guard", {{"waiting", p.credentialWaiting}}},
        {"attack_blocker", {{"waiting", p.attackWaiting}}},
    };
}

} // namespace

void addStatusRoutes(Routes& routes) {
    // Seeding has to come before the first advance: with `nextUpdate` still at 0, the catch-up
    // loop would count six-hour steps from there and add signatures for each.
    routes.onStart(seedProtection);
    routes.onAdvance(advanceProtection);

    // Takes its version from the same field as the status document, so the two answers agree.
    routes.get("/health", [](EngineState& state, const Call&) {
        return Reply{200, {{"status", "ok"}, {"version", state.protection.version}}};
    });
    routes.get("/status", [](EngineState& state, const Call&) { return Reply{200, statusJson(state)}; });
}

} // namespace talvix::demo
