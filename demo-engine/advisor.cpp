// The security advisor: GET /advisor checks the simulated Windows settings, POST
// /advisor/{key}/fix puts one right.

#include "routes.h"

#include <algorithm>

namespace talvix::demo {

namespace {

// Keeps a list of checks as JSON objects in EngineState and serves it through two routes. The
// function given to onStart fills it with three open issues and three checks that are fine. GET
// hands out copies, while POST finds a check by its key and changes it in place, so the next GET
// shows it as fixed. Only this state changes, no real setting.
void seedAdvisor(EngineState& state) {
    auto& checks = state.advisor.checks;
    const auto issue = [](const char* key, const char* severity, const char* title, const char* detail,
                          Json fix, bool admin, bool restart) {
        return Json{{"key", key},     {"ok", false},       {"severity", severity},
                    {"title", title}, {"detail", detail},  {"fix", std::move(fix)},
                    {"admin", admin}, {"restart", restart}};
    };
    // A null fix marks a check with nothing to put right; the POST route refuses it with 409.
    const auto fine = [](const char* key, const char* title) {
        return Json{{"key", key},   {"ok", true},     {"severity", "warning"}, {"title", title},
                    {"detail", ""}, {"fix", nullptr}, {"admin", false},        {"restart", false}};
    };
    checks.push_back(issue("smartscreen", "danger", "SmartScreen is off",
                           "Windows does not warn you before you run a program downloaded from the internet.",
                           "Turn on", true, false));
    checks.push_back(issue("lsa_protection", "warning", "Password memory is not protected",
                           "Programs can read the passwords Windows keeps in memory.", "Protect it", true,
                           true));
    checks.push_back(issue("autoplay", "info", "AutoPlay opens USB drives by itself",
                           "A drive you plug in can start a program before you look at it.", "Open settings",
                           false, false));
    checks.push_back(fine("uac", "User Account Control asks before changes"));
    checks.push_back(fine("firewall", "Windows Firewall is on"));
    checks.push_back(fine("smb1", "The old SMB1 file sharing is off"));
}

} // namespace

void addAdvisorRoutes(Routes& routes) {
    routes.onStart(seedAdvisor);

    routes.get("/advisor", [](EngineState& state, const Call&) {
        Json checks = Json::array();
        for (const Json& c : state.advisor.checks) {
            Json shown = c;
            // Erased from the copy only: the stored check keeps the flag, and the client learns it
            // from the answer to the fix.
            shown.erase("restart");
            checks.push_back(shown);
        }
        return Reply{200, {{"supported", true}, {"checks", checks}}};
    });
    routes.post("/advisor/{key}/fix", [](EngineState& state, const Call& call) {
        auto& checks = state.advisor.checks;
        const auto it = std::find_if(checks.begin(), checks.end(),
                                     [&](const Json& c) { return c.value("key", "") == call.arg("key"); });
        if (it == checks.end()) {
            throw Refusal(404, "Talvix doesn't know that setting.");
        }
        // Also stops a second fix of the same check, because the first one sets fix to null. For
        // "lsa_protection" the first POST answers with restart true, the second with 409.
        if ((*it)["fix"].is_null()) {
            throw Refusal(409, "This setting can't be fixed from Talvix.");
        }
        // False when the check has no such key.
        const bool restart = it->value("restart", false);
        (*it)["ok"] = true;
        (*it)["fix"] = nullptr;
        return Reply{200, {{"ok", true}, {"restart", restart}}};
    });
}

} // namespace talvix::demo
