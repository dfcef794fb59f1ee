// The protection switches and what the dashboard does with them: POST /realtime/start|stop,
// /shield/start|stop, /protection/pause, /protection/resume, /updates (virus database),
// GET and PUT /settings, POST /guard/remote/{pid}/end and POST /speed/close (also a heavy app of
// the speed overview, see speed.cpp). Each changes the
// facts that /status reports, so the next status read shows the result.

#include "routes.h"

#include <charconv>

namespace talvix::demo {

namespace {

constexpr SimTime kUpdateEvery = 6 * kHour;
constexpr int kLongestPauseMinutes = 24 * 60;

// Settings keys that are protection switches: the document shows the switch as it is now.
void mirrorSwitches(const EngineState& state, Json& settings) {
    settings["usb_autoscan"] = state.protection.usbAutoscan;
    settings["web_protection"] = state.web.enabled;
    settings["ransomware_shield"] = state.protection.shieldRunning;
}

void seedSettings(EngineState& state) {
    state.settings = {
        {"realtime_on_start", true},      {"startup_watch", true},     {"ransomware_auto_kill", true},
        {"auto_quarantine", false},       {"detect_pup", true},        {"scan_archives", true},
        {"scheduled_scan_time", "13:00"}, {"auto_update_hours", 4},    {"heuristic_threshold", 60},
        {"alert_level", "all"},           {"quiet_mode", false},       {"auto_clean", false},
        {"credential_guard", true},       {"behavior_guard", true},    {"guard_auto_block", true},
        {"remote_access_alarm", true},    {"camera_mic_alerts", true}, {"home_monitor", false},
    };
    mirrorSwitches(state, state.settings);
}

Json settingsJson(const EngineState& state) {
    Json settings = state.settings;
    mirrorSwitches(state, settings);
    return settings;
}

Json switchJson(const char* name, bool running) {
    return {{name, {{"running", running}}}};
}

// "minutes": null pauses until resumed; otherwise a whole number of minutes.
std::optional<SimTime> pauseEnd(const EngineState& state, const Json& body) {
    const auto it = body.find("minutes");
    if (it == body.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_number_integer() || it->get<std::int64_t>() < 1 ||
        it->get<std::int64_t>() > kLongestPauseMinutes) {
        throw Refusal(422, "\"minutes\" must be a whole number from 1 to 1440, or null.");
    }
    return state.now + it->get<std::int64_t>() * kMinute;
}

RemoteTool& findTool(EngineState& state, const std::string& pidText) {
    int pid = 0;
    const auto [end, error] = std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid);
    if (error == std::errc() && end == pidText.data() + pidText.size()) {
        for (RemoteTool& tool : state.protection.remoteTools) {
            if (tool.pid == pid) {
                return tool;
            }
        }
    }
    throw Refusal(404, "No remote-access program runs with process id " + pidText + ".");
}

} // namespace

void addProtectionRoutes(Routes& routes) {
    routes.onStart(seedSettings);

    routes.post("/realtime/start", [](EngineState& state, const Call&) {
        state.protection.realtimeRunning = true;
        return Reply{200, switchJson("realtime", true)};
    });
    routes.post("/realtime/stop", [](EngineState& state, const Call&) {
        state.protection.realtimeRunning = false;
        return Reply{200, switchJson("realtime", false)};
    });
    routes.post("/shield/start", [](EngineState& state, const Call&) {
        state.protection.shieldRunning = true;
        return Reply{200, switchJson("ransomware_shield", true)};
    });
    routes.post("/shield/stop", [](EngineState& state, const Call&) {
        state.protection.shieldRunning = false;
        return Reply{200, switchJson("ransomware_shield", false)};
    });

    routes.post("/protection/pause", [](EngineState& state, const Call& call) {
        const std::optional<SimTime> until = pauseEnd(state, objectBody(call));
        state.protection.paused = true;
        state.protection.pausedUntil = until;
        return Reply{200, {{"paused", true}, {"until", until ? Json(isoTime(*until)) : Json()}}};
    });
    routes.post("/protection/resume", [](EngineState& state, const Call&) {
        state.protection.paused = false;
        state.protection.pausedUntil.reset();
        return Reply{200, {{"paused", false}}};
    });

    routes.post("/updates", [](EngineState& state, const Call&) {
        auto& p = state.protection;
        const std::int64_t added = state.rng.between(800, 3500);
        p.signatures += added;
        p.yaraRules += state.rng.between(0, 12);
        p.lastUpdate = state.now;
        p.nextUpdate = state.now + kUpdateEvery;
        return Reply{200,
                     {{"updated", true},
                      {"added", added},
                      {"signatures", p.signatures},
                      {"yara_rules", p.yaraRules},
                      {"last_update", isoTime(p.lastUpdate)}}};
    });

    routes.get("/settings", [](EngineState& state, const Call&) { return Reply{200, settingsJson(state)}; });
    routes.put("/settings", [](EngineState& state, const Call& call) {
        const Json& changes = objectBody(call);
        // Check every switch first, so a refused change leaves the document as it was.
        for (const char* key :
             {"usb_autoscan", "web_protection", "ransomware_shield", "auto_clean", "quiet_mode"}) {
            if (changes.contains(key) && !changes[key].is_boolean()) {
                throw Refusal(422, std::string("\"") + key + "\" must be true or false.");
            }
        }
        for (const auto& [key, value] : changes.items()) {
            if (key == "usb_autoscan") {
                state.protection.usbAutoscan = value.get<bool>();
            } else if (key == "web_protection") {
                state.web.enabled = value.get<bool>();
            } else if (key == "ransomware_shield") {
                state.protection.shieldRunning = value.get<bool>();
            } else {
                state.settings[key] = value;
            }
        }
        return Reply{200, settingsJson(state)};
    });

    routes.post("/guard/remote/{pid}/end", [](EngineState& state, const Call& call) {
        RemoteTool& tool = findTool(state, call.arg("pid"));
        const bool wasInSession = !tool.peers.empty();
        tool.peers.clear();
        return Reply{200, {{"pid", tool.pid}, {"name", tool.name}, {"ended", wasInSession}}};
    });

    // The simulated computer runs no real program: closing one takes it off the shield alerts'
    // suspects, where it was writing files, and names it as the one stopped.
    routes.post("/speed/close", [](EngineState& state, const Call& call) {
        const std::string name = textMember(objectBody(call), "name");
        if (name.empty()) {
            throw Refusal(422, "\"name\" must name a program.");
        }
        // A heavy app of the speed overview closes too ("explorer" refuses).
        const bool heavy = closeHeavyApp(state, name);
        bool found = false;
        for (Json& alert : state.protection.shieldAlerts) {
            if (!alert.contains("suspects") || !alert["suspects"].is_array()) {
                continue;
            }
            Json kept = Json::array();
            for (const Json& suspect : alert["suspects"]) {
                if (suspect.is_object() && suspect.value("name", std::string()) == name) {
                    found = true;
                } else {
                    kept.push_back(suspect);
                }
            }
            if (kept.size() != alert["suspects"].size()) {
                alert["suspects"] = kept;
                alert["stopped"] = {{"name", name}};
            }
        }
        return Reply{200, {{"name", name}, {"closed", true}, {"was_suspect", found}, {"was_heavy", heavy}}};
    });
}

} // namespace talvix::demo
