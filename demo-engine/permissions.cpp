// Operating-system permissions: GET /permissions, POST /permissions/{key}/ask, and for tests
// POST /demo/permissions/{key} (sets a status, as if the user changed it in the Windows settings).
//
// The simulated computer lets the engine ask for notifications and the microphone itself; the
// others have to be switched on in the Windows settings. An ask is answered "yes" by the
// simulated user a few seconds later, so the app sees the change on a later read.

#include "routes.h"

#include <map>
#include <optional>
#include <vector>

namespace talvix::demo {

namespace {

constexpr SimTime kAnswerAfter = 4 * kSecond;

struct Permission {
    std::string key;
    std::string name;
    std::string status; // "allowed", "off", "denied" or "prompt"
    std::string why;
    bool canAsk = false;
    std::string settingsUrl;
    std::optional<SimTime> grantAt; // the pending answer to an ask
};

struct PermissionData {
    std::vector<Permission> items;
};

// Kept beside the engine's state, under the same lock (every handler and hook runs under it).
PermissionData& data(const EngineState& state) {
    static std::map<const EngineState*, PermissionData> perState;
    return perState[&state];
}

void seedPermissions(EngineState& state) {
    auto& items = data(state).items;
    items = {
        {"notifications",
         "Notifications",
         "allowed",
         "Talvix Antivirus tells you about threats it blocked and scans that finished.",
         true,
         "ms-settings:notifications",
         {}},
        {"full_disk",
         "Full disk access",
         "denied",
         "Scans need to read every folder, including other apps' data, to find hidden threats.",
         false,
         "ms-settings:privacy-broadfilesystemaccess",
         {}},
        {"location",
         "Location",
         "off",
         "Windows shares the names of nearby Wi-Fi networks only with apps that may use location.",
         false,
         "ms-settings:privacy-location",
         {}},
        {"camera",
         "Camera",
         "allowed",
         "Talvix Antivirus warns you when an app turns on your camera without asking.",
         false,
         "ms-settings:privacy-webcam",
         {}},
        {"microphone",
         "Microphone",
         "prompt",
         "Talvix Antivirus warns you when an app listens through your microphone.",
         true,
         "ms-settings:privacy-microphone",
         {}},
    };
    // A few computers have location already on; the seed decides (through a generator of this
    // family's own, so the other families' numbers stay as they were).
    Rng rng(splitMix(state.seed ^ 0x7065726dULL));
    if (rng.chance(0.25)) {
        items[2].status = "allowed";
    }
}

void advancePermissions(EngineState& state) {
    for (Permission& p : data(state).items) {
        if (p.grantAt && *p.grantAt <= state.now) {
            p.status = "allowed";
            p.grantAt.reset();
        }
    }
}

Json permissionJson(const Permission& p) {
    return {{"key", p.key}, {"name", p.name},      {"status", p.status},
            {"why", p.why}, {"can_ask", p.canAsk}, {"settings_url", p.settingsUrl}};
}

Permission& findPermission(EngineState& state, const std::string& key) {
    for (Permission& p : data(state).items) {
        if (p.key == key) {
            return p;
        }
    }
    throw Refusal(404, "There is no permission called \"" + key + "\".");
}

} // namespace

std::string permissionStatus(const EngineState& state, const std::string& key) {
    for (const Permission& p : data(state).items) {
        if (p.key == key) {
            return p.status;
        }
    }
    return {};
}

void setPermissionStatus(EngineState& state, const std::string& key, const std::string& status) {
    for (Permission& p : data(state).items) {
        if (p.key == key) {
            p.status = status;
            p.grantAt.reset();
        }
    }
}

void addPermissionRoutes(Routes& routes) {
    routes.onStart(seedPermissions);
    routes.onAdvance(advancePermissions);

    routes.get("/permissions", [](EngineState& state, const Call&) {
        Json list = Json::array();
        for (const Permission& p : data(state).items) {
            list.push_back(permissionJson(p));
        }
        return Reply{200, list};
    });

    routes.post("/permissions/{key}/ask", [](EngineState& state, const Call& call) {
        Permission& p = findPermission(state, call.arg("key"));
        if (!p.canAsk) {
            throw Refusal(409, "Windows can't ask for " + p.name + " from here. Turn it on in Settings.");
        }
        if (p.status != "allowed" && !p.grantAt) {
            p.grantAt = state.now + kAnswerAfter;
        }
        return Reply{200, {{"key", p.key}, {"asked", true}, {"status", p.status}}};
    });

    routes.post("/demo/permissions/{key}", [](EngineState& state, const Call& call) {
        Permission& p = findPermission(state, call.arg("key"));
        const std::string status = textMember(objectBody(call), "status");
        p.status = status;
        p.grantAt.reset();
        return Reply{200, permissionJson(p)};
    });
}

} // namespace talvix::demo
