// The behaviour guards' record: GET /guards and POST /guards/clear. The credential guard's
// catches and the attack blocker's alerts are laid out at start, a few hours back.

#include "routes.h"

#include <algorithm>

namespace talvix::demo {

namespace {

// Lays out two catches and one alert, dated back from the moment the clock started. A draw of 5
// puts the first catch five hours before the start. Their actions are "deleted" and "stopped", so
// none of them waits for the user and both waiting counts begin at 0. The first catch has a "path"
// and no "exe", the second the reverse, so readers of these entries must cope with either one
// missing.
void seedGuards(EngineState& state) {
    const SimTime start = state.clock.startedAt();
    const std::string home = state.userHome();
    auto& g = state.guards;
    g.catches.push_back({{"id", "cg-1"},
                         {"kind", "staged"},
                         {"product", "Chrome"},
                         {"path", home + "\\AppData\\Local\\Temp\\ld_copy.db"},
                         {"process", "updater32.exe"},
                         {"action", "deleted"},
                         {"at", isoTime(start - state.rng.between(3, 9) * kHour)}});
    g.catches.push_back({{"id", "cg-2"},
                         {"kind", "read"},
                         {"product", "Firefox"},
                         {"process", "FreeVideoConverter.exe"},
                         {"exe", home + "\\Downloads\\FreeVideoConverter\\FreeVideoConverter.exe"},
                         {"action", "stopped"},
                         {"at", isoTime(start - state.rng.between(26, 40) * kHour)}});
    g.alerts.push_back({{"id", "ab-1"},
                        {"title", "Office document started a script"},
                        {"process", "WINWORD.EXE"},
                        {"why", "a document opened PowerShell with a hidden window"},
                        {"action", "stopped"},
                        {"at", isoTime(start - state.rng.between(10, 20) * kHour)}});
}

// Worked out from the list on each request. It uses the same test as recountGuardWaiting, which
// fills the counts in state.protection, and the two must agree or the pages would show different
// numbers.
int waiting(const std::vector<Json>& entries) {
    return static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                          [](const Json& e) { return e.value("action", "") == "paused"; }));
}

// A guard watches only while its own switch is on and real-time protection runs unpaused: it
// sees programs through the same file and process events.
bool guardRunning(const EngineState& state, const char* settingKey) {
    const auto& p = state.protection;
    const auto it = state.settings.find(settingKey);
    // A setting that is missing or isn't a boolean counts as on, so just an explicit false
    // switches a guard off.
    const bool on = it == state.settings.end() || !it->is_boolean() || it->get<bool>();
    return on && p.realtimeRunning && !p.paused;
}

} // namespace

void addGuardRoutes(Routes& routes) {
    routes.onStart(seedGuards);

    routes.get("/guards", [](EngineState& state, const Call&) {
        const auto& g = state.guards;
        // Starting from an empty array makes a guard without entries answer [] and not null.
        Json catches = Json::array();
        for (const Json& e : g.catches) {
            catches.push_back(e);
        }
        Json alerts = Json::array();
        for (const Json& e : g.alerts) {
            alerts.push_back(e);
        }
        return Reply{200,
                     {{"credential_guard",
                       {{"running", guardRunning(state, "credential_guard")},
                        {"protecting", {"Chrome", "Edge", "Firefox", "Windows Credential Manager"}},
                        {"waiting", waiting(g.catches)},
                        {"catches", catches}}},
                      {"attack_blocker",
                       {{"running", guardRunning(state, "behavior_guard")},
                        {"rules", 214},
                        {"waiting", waiting(g.alerts)},
                        {"alerts", alerts}}}}};
    });

    // Entries still waiting for a decision stay.
    routes.post("/guards/clear", [](EngineState& state, const Call&) {
        auto& g = state.guards;
        // The sizes before and after give the number removed: three entries of which one is paused
        // go down to one, and the answer is 2.
        const size_t before = g.catches.size() + g.alerts.size();
        // "paused" is the one action that keeps an entry. The rest goes, including an entry with
        // no action at all. Because no paused entry is removed, the waiting counts stay right
        // without a recount.
        const auto done = [](const Json& e) { return e.value("action", "") != "paused"; };
        std::erase_if(g.catches, done);
        std::erase_if(g.alerts, done);
        return Reply{200,
                     {{"cleared", static_cast<std::int64_t>(before - g.catches.size() - g.alerts.size())}}};
    });
}

} // namespace talvix::demo
