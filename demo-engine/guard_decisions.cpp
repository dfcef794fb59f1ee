// The user's answer to a behaviour guard: POST /guards/{guard}/{id}/{decision}, guard "credential"
// or "attack", decision "allow" or "remove". Only entries that wait for the user (paused, or an
// attack alert that was only reported) take a decision.

#include "routes.h"

#include <algorithm>

namespace talvix::demo {

namespace {

// An entry without an "action" reads as empty text and isn't counted.
int countPaused(const std::vector<Json>& entries) {
    return static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                          [](const Json& e) { return e.value("action", "") == "paused"; }));
}

} // namespace

// Recounts from the lists instead of adding or subtracting, so the numbers can't drift. It has to
// run after an entry's action changes. Alerts that were only "reported" can take a decision but
// are not part of the count.
void recountGuardWaiting(EngineState& state) {
    state.protection.credentialWaiting = countPaused(state.guards.catches);
    state.protection.attackWaiting = countPaused(state.guards.alerts);
}

void addGuardDecisionRoutes(Routes& routes) {
    routes.post("/guards/{guard}/{id}/{decision}", [](EngineState& state, const Call& call) {
        const std::string& guard = call.arg("guard");
        const std::string& decision = call.arg("decision");
        if (guard != "credential" && guard != "attack") {
            throw Refusal(404, "There is no such guard.");
        }
        if (decision != "allow" && decision != "remove") {
            throw Refusal(422, "The decision must be allow or remove.");
        }
        auto& entries = guard == "credential" ? state.guards.catches : state.guards.alerts;
        const auto it = std::find_if(entries.begin(), entries.end(),
                                     [&](const Json& e) { return e.value("id", "") == call.arg("id"); });
        if (it == entries.end()) {
            throw Refusal(404, "That catch is no longer there.");
        }
        const std::string action = it->value("action", "");
        // An entry already "allowed" or "removed" is refused, so a repeated request can't reverse
        // the first decision or add a second quarantine item.
        if (action != "paused" && !(guard == "attack" && action == "reported")) {
            throw Refusal(409, "This program was already dealt with.");
        }
        (*it)["action"] = decision == "allow" ? "allowed" : "removed";
        // Only a removed credential catch goes to quarantine; a removed attack alert just changes
        // its action.
        if (guard == "credential" && decision == "remove") {
            QuarantineItem q;
            // Built from the entry's id, so "cg-2" becomes "q-guard-cg-2".
            q.id = "q-guard-" + it->value("id", "");
            // Prefers the program's own file and falls back to "path" for a catch that has no
            // "exe".
            q.originalPath = it->value("exe", it->value("path", ""));
            q.threatName = "PasswordStealer." + it->value("process", "program");
            q.quarantinedAt = state.now;
            state.quarantine.push_back(q);
        }
        recountGuardWaiting(state);
        return Reply{200, {{"ok", true}, {"action", (*it)["action"]}}};
    });
}

} // namespace talvix::demo
