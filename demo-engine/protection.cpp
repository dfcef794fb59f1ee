// The protection switches and what the dashboard does with them: POST /realtime/start|stop,
// /shield/start|stop, /protection/pause, /protection/resume, /updates (virus database),
// GET and PUT /settings, GET /guard/remote, POST /guard/remote/{pid}/end and POST /speed/close (also a heavy
// app of the speed overview, see speed.cpp). Each changes the facts that /status reports, so the next status
// read shows the result.

#include "routes.h"

#include <algorithm>
#include <charconv>

namespace talvix::demo {

namespace {

// Answers the protection and settings requests by changing the simulated state at once, with no
// waiting. Three settings, `usb_autoscan`, `web_protection` and `ransomware_shield`, are really
// live switches held outside the settings document: writes are routed to them, and reads copy them
// back in. The other settings live in the document itself. The helpers check the input and throw a
// Refusal before a handler changes anything.
constexpr SimTime kUpdateEvery = 6 * kHour;
// 1440 minutes. The refusal text in pauseEnd spells the number out, so the two have to change
// together.
constexpr int kLongestPauseMinutes = 24 * 60;

// Settings keys that are protection switches: the document shows the switch as it is now.
void mirrorSwitches(const EngineState& state, Json& settings) {
    // Overwrites whatever the document holds under these keys; the switch is the truth and the
    // document only a copy.
    settings["usb_autoscan"] = state.protection.usbAutoscan;
    settings["web_protection"] = state.web.enabled;
    settings["ransomware_shield"] = state.protection.shieldRunning;
}

void seedSettings(EngineState& state) {
    state.settings = {
        {"realtime_on_start", true},      {"startup_watch", true},    {"ransomware_auto_kill", true},
        {"auto_quarantine", false},       {"detect_pup", true},       {"scan_archives", true},
        {"scheduled_scan_time", "13:00"}, {"auto_update_hours", 4},   {"heuristic_threshold", 60},
        {"alert_level", "all"},           {"quiet_mode", false},      {"auto_clean", false},
        {"credential_guard", true},       {"behavior_guard", true},   {"guard_auto_block", true},
        {"home_monitor", false},          {"taskbar_pet", "working"}, {"alert_animation", true},
    };
    // The list above leaves out the three live switches; this adds them from the state.
    mirrorSwitches(state, state.settings);
}

// Refreshes a copy on each read, because the switch routes don't touch `state.settings`. After
// /shield/stop the stored document may still say true, but the answer says false.
Json settingsJson(const EngineState& state) {
    Json settings = state.settings;
    mirrorSwitches(state, settings);
    return settings;
}

bool isClockText(const Json& value) {
    if (!value.is_string())
        return false;
    const std::string text = value.get<std::string>();
    // An empty text is a valid value here, not a missing one.
    if (text.empty())
        return true;
    const auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    // The length is tested first, and the order matters: `digit` indexes the text directly and
    // relies on it having five characters. "7:05" fails here already.
    if (text.size() != 5 || text[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4))
        return false;
    const int hour = (text[0] - '0') * 10 + (text[1] - '0');
    const int minute = (text[3] - '0') * 10 + (text[4] - '0');
    // "07:05" gives 7 and 5 and passes; "24:00" has the right form but fails on the hour.
    return hour < 24 && minute < 60;
}

// Tests the JSON type as well as the value, so 60.0 and "60" are both refused where 60 is allowed.
bool isOneOf(const Json& value, std::initializer_list<std::int64_t> allowed) {
    if (!value.is_number_integer())
        return false;
    const std::int64_t n = value.get<std::int64_t>();
    return std::find(allowed.begin(), allowed.end(), n) != allowed.end();
}

// Chosen over the number version by the type of the listed values. The comparison is by content
// and is case-sensitive: "All" doesn't match "all".
bool isOneOf(const Json& value, std::initializer_list<const char*> allowed) {
    if (!value.is_string())
        return false;
    const std::string text = value.get<std::string>();
    return std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return text == a; });
}

// The keys whose values the engine knows; others are stored as sent. The sentence of the first
// value that does not fit, or empty.
std::string refusalFor(const std::string& key, const Json& value) {
    // The PUT route reads three of these keys with get<bool>(), which throws on another type, so a
    // live switch must be listed here before it is handled there.
    static const char* const switches[] = {
        "realtime_on_start", "startup_watch",   "ransomware_shield",   "ransomware_auto_kill", "usb_autoscan",
        "auto_quarantine",   "detect_pup",      "scan_archives",       "web_protection",       "quiet_mode",
        "auto_clean",        "alert_animation", "remote_access_alarm", "camera_mic_alerts",    "home_monitor",
    };
    for (const char* name : switches) {
        if (key == name)
            return value.is_boolean() ? std::string() : "\"" + key + "\" must be true or false.";
    }
    // Each test from here on needs both the key and a bad value. A good value falls through them
    // all to the empty result at the end, as an unlisted key does.
    if (key == "scheduled_scan_time" && !isClockText(value))
        return "\"scheduled_scan_time\" must be empty or a time such as 07:05.";
    if (key == "auto_update_hours" && !isOneOf(value, {0, 1, 4, 24}))
        return "\"auto_update_hours\" must be 0, 1, 4 or 24.";
    if (key == "heuristic_threshold" && !isOneOf(value, {40, 60, 80}))
        return "\"heuristic_threshold\" must be 40, 60 or 80.";
    if (key == "alert_level" && !isOneOf(value, {"all", "warnings", "critical"}))
        return "\"alert_level\" must be all, warnings or critical.";
    if (key == "taskbar_pet" && !isOneOf(value, {"working", "off"}))
        return "\"taskbar_pet\" must be working or off.";
    return {};
}

// Gives a nested object, such as {"realtime": {"running": true}}.
Json switchJson(const char* name, bool running) {
    return {{name, {{"running", running}}}};
}

// "minutes": null pauses until resumed; otherwise a whole number of minutes.
std::optional<SimTime> pauseEnd(const EngineState& state, const Json& body) {
    const auto it = body.find("minutes");
    // A body without "minutes" counts the same as null: a pause with no end time.
    if (it == body.end() || it->is_null()) {
        return std::nullopt;
    }
    // The type test has to come first, since reading a text or null as a number would throw a JSON
    // error instead of the refusal. Both limits are allowed: 1 and 1440 pass, 0 and 1441 don't.
    if (!it->is_number_integer() || it->get<std::int64_t>() < 1 ||
        it->get<std::int64_t>() > kLongestPauseMinutes) {
        throw Refusal(422, "\"minutes\" must be a whole number from 1 to 1440, or null.");
    }
    return state.now + it->get<std::int64_t>() * kMinute;
}

// Hands back the tool stored in the list, so callers change it in place; the reference holds only
// until the list itself is altered. It never returns without a tool.
RemoteTool& findTool(EngineState& state, const std::string& pidText) {
    int pid = 0;
    const auto [end, error] = std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid);
    // Both parts are needed: from_chars stops without an error at the first character that isn't a
    // digit, so "12ab" would otherwise pass as 12. Empty or overflowing text gives an error, and
    // each of these ends in the same 404.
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
        // Worked out before the state is touched, so a refused length leaves a running pause as it
        // was. A valid one replaces the earlier end time, even with none.
        const std::optional<SimTime> until = pauseEnd(state, objectBody(call));
        state.protection.paused = true;
        state.protection.pausedUntil = until;
        return Reply{200, {{"paused", true}, {"until", until ? Json(isoTime(*until)) : Json()}}};
    });
    routes.post("/protection/resume", [](EngineState& state, const Call&) {
        state.protection.paused = false;
        // Clears the end time along with the flag, so no old time is left on a resumed protection.
        state.protection.pausedUntil.reset();
        return Reply{200, {{"paused", false}}};
    });

    routes.post("/updates", [](EngineState& state, const Call&) {
        // A reference, so the sums below build up from one update to the next; the answer reports
        // both the number added and the new total.
        auto& p = state.protection;
        const std::int64_t added = state.rng.between(800, 3500);
        p.signatures += added;
        p.yaraRules += state.rng.between(0, 12);
        p.lastUpdate = state.now;
        // Counted from this update, not from the earlier plan: an update at 10:00 puts the next
        // one at 16:00.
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
        // Check every change first, so a refused one leaves the document as it was.
        for (const auto& [key, value] : changes.items()) {
            // The first key that doesn't fit decides the answer, and later ones are not looked at.
            if (const std::string refusal = refusalFor(key, value); !refusal.empty())
                throw Refusal(422, refusal);
        }
        // The three live switches go to the state that owns them. Storing them in the document
        // instead would have no effect, since the next read overwrites them from the switches.
        for (const auto& [key, value] : changes.items()) {
            if (key == "usb_autoscan") {
                state.protection.usbAutoscan = value.get<bool>();
            } else if (key == "web_protection") {
                state.web.enabled = value.get<bool>();
            } else if (key == "ransomware_shield") {
                state.protection.shieldRunning = value.get<bool>();
            } else {
                // Adds the key if the document lacks it, so keys unknown to refusalFor show up in
                // later reads.
                state.settings[key] = value;
            }
        }
        return Reply{200, settingsJson(state)};
    });

    routes.get("/guard/remote", [](EngineState& state, const Call&) {
        Json tools = Json::array();
        for (const RemoteTool& tool : state.protection.remoteTools) {
            tools.push_back(
                {{"pid", tool.pid}, {"name", tool.name}, {"process", tool.process}, {"peers", tool.peers}});
        }
        return Reply{200, {{"tools", tools}}};
    });
    routes.post("/guard/remote/{pid}/end", [](EngineState& state, const Call& call) {
        RemoteTool& tool = findTool(state, call.arg("pid"));
        // Read before the peers are cleared, because it decides both the answer and the step
        // taken. Ending a tool in session only disconnects it; a second call then finds no peers
        // and removes the tool, with "ended" false.
        const bool wasInSession = !tool.peers.empty();
        // Built now because the erase below would leave `tool` referring to a shifted or removed
        // element.
        const Json answer = {{"pid", tool.pid}, {"name", tool.name}, {"ended", wasInSession}};
        if (wasInSession) {
            tool.peers.clear();
        } else {
            // Nobody connected: the tool itself is closed.
            auto& tools = state.protection.remoteTools;
            // The id is captured as a copy: remove_if moves elements while it runs, so reading it
            // through `tool` could compare with another tool's id.
            tools.erase(std::remove_if(tools.begin(), tools.end(),
                                       [pid = tool.pid](const RemoteTool& t) { return t.pid == pid; }),
                        tools.end());
        }
        return Reply{200, answer};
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
            // `contains` comes first because the index operator on a changeable JSON object would
            // add a null "suspects" to an alert without one.
            if (!alert.contains("suspects") || !alert["suspects"].is_array()) {
                continue;
            }
            Json kept = Json::array();
            for (const Json& suspect : alert["suspects"]) {
                // Entries that aren't objects are kept, and are tested first because `value` would
                // throw on them.
                if (suspect.is_object() && suspect.value("name", std::string()) == name) {
                    found = true;
                } else {
                    kept.push_back(suspect);
                }
            }
            // A smaller list means that something was taken out: closing A among A, B and A keeps
            // one of three. Alerts that didn't name the program keep their suspects and any
            // earlier "stopped".
            if (kept.size() != alert["suspects"].size()) {
                alert["suspects"] = kept;
                alert["stopped"] = {{"name", name}};
            }
        }
        // "closed" is true even for a name found nowhere; the other two flags tell whether it was
        // a suspect or a heavy app.
        return Reply{200, {{"name", name}, {"closed", true}, {"was_suspect", found}, {"was_heavy", heavy}}};
    });
}

} // namespace talvix::demo
