// Engine states the settings page changes outside the settings document:
// GET and PUT /autostart {"enabled"} (start with Windows, a simulated flag) and
// POST /alerts/dnd {"choice"} (do not disturb; /status "dnd" follows it and it ends on the
// simulated clock).

#include "routes.h"

#include <ctime>

namespace talvix::demo {

namespace {

Json autostartJson(const EngineState& state) {
    return {{"enabled", state.protection.autostart}};
}

Json dndJson(const ProtectionData& p) {
    return {{"on", p.dndOn},
            {"always", p.dndAlways},
            {"until", p.dndUntil ? Json(isoTime(*p.dndUntil)) : Json()}};
}

// 07:00 on the next local day after `t`.
SimTime nextMorning(SimTime t) {
    const std::time_t seconds = static_cast<std::time_t>(t / kSecond);
    std::tm local{};
    localtime_r(&seconds, &local);
    local.tm_mday += 1;
    local.tm_hour = 7;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    return static_cast<SimTime>(std::mktime(&local)) * kSecond;
}

} // namespace

void addPreferenceRoutes(Routes& routes) {
    routes.get("/autostart", [](EngineState& state, const Call&) {
        return Reply{200, autostartJson(state)};
    });
    routes.put("/autostart", [](EngineState& state, const Call& call) {
        const Json& body = objectBody(call);
        const auto it = body.find("enabled");
        if (it == body.end() || !it->is_boolean())
            throw Refusal(422, "\"enabled\" must be true or false.");
        state.protection.autostart = it->get<bool>();
        return Reply{200, autostartJson(state)};
    });

    routes.post("/alerts/dnd", [](EngineState& state, const Call& call) {
        const std::string choice = textMember(objectBody(call), "choice");
        auto& p = state.protection;
        if (choice == "off") {
            p.dndOn = false;
            p.dndAlways = false;
            p.dndUntil.reset();
        } else if (choice == "1h") {
            p.dndOn = true;
            p.dndAlways = false;
            p.dndUntil = state.now + kHour;
        } else if (choice == "tomorrow") {
            p.dndOn = true;
            p.dndAlways = false;
            p.dndUntil = nextMorning(state.now);
        } else if (choice == "always") {
            p.dndOn = true;
            p.dndAlways = true;
            p.dndUntil.reset();
        } else {
            throw Refusal(422, "\"choice\" must be off, 1h, tomorrow or always.");
        }
        return Reply{200, dndJson(p)};
    });
}

} // namespace talvix::demo
