// The firewall and protective DNS answers: GET /network/firewall and its writes (Windows Firewall
// on, the Talvix Firewall group and its custom rules, the macOS settings and apps), and GET and
// POST /network/dns. All simulated: no firewall or DNS setting of this computer is touched and no
// value is handed to a program. Writes answer 1-2 s later without holding the state lock.

#include "routes.h"
#include "text_case.h"

#include <algorithm>
#include <cctype>

namespace talvix::demo {

namespace {

// Fixes the due time when the request arrives and leaves the work to a second step. With the clock
// at 50000 and a draw of 1500, the answer runs at the first check where the clock shows 51500 or
// later. Other requests can change the state in between, so an answer must look things up again
// and may still throw a Refusal. What it needs from the request has to be captured by value,
// because it runs after the handler has returned.
template <typename Answer>
Waiting shortly(EngineState& state, Answer answer, SimTime least = 1000, SimTime most = 2000) {
    const SimTime endsAt = state.now + state.rng.between(least, most);
    return Waiting{[endsAt](const EngineState& s) { return s.now >= endsAt; },
                   [answer = std::move(answer)](EngineState& s) { return answer(s); }};
}

// Strict on purpose of the contract: a missing key, null, 0 or 1 and the text "true" are refused
// with 422, so no switch gets flipped by a default.
bool flagMember(const Json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_boolean()) {
        throw Refusal(422, std::string("\"") + key + "\" must be true or false.");
    }
    return it->get<bool>();
}

Json rule(const std::string& name, bool enabled, const std::string& action, const std::string& direction,
          const std::string& program, const std::string& port, const std::string& protocol) {
    return {{"name", name},       {"enabled", enabled}, {"action", action},    {"direction", direction},
            {"program", program}, {"port", port},       {"protocol", protocol}};
}

// The firewall counts as on only when no profile is off: two profiles on and one off give false.
// An empty profile list gives true, as all_of does for an empty range.
bool allOn(const FirewallData& f) {
    return std::all_of(f.profiles.begin(), f.profiles.end(), [](const auto& p) { return p.second; });
}

Json macApp(const std::string& name, const std::string& path, bool allowed, bool system) {
    return {{"name", name}, {"path", path}, {"allowed", allowed}, {"system", system}};
}

// Gives one of two shapes, and "mac" tells the client which. The macOS shape carries the stealth,
// block-all and app settings; the other carries the profiles and the state of the Talvix group.
// The routes that change a setting answer with this same object, so a client can replace what it
// holds.
Json firewallJson(const EngineState& state) {
    const FirewallData& f = state.firewall;
    if (f.mac) {
        return {{"supported", true},       {"mac", true},   {"enabled", f.macEnabled}, {"stealth", f.stealth},
                {"block_all", f.blockAll}, {"apps", f.apps}};
    }
    Json profiles = Json::object();
    for (const auto& [name, on] : f.profiles) {
        profiles[name] = on;
    }
    return {{"supported", f.supported},
            {"enabled", allOn(f)},
            {"profiles", profiles},
            {"talvix", {{"created", f.created}, {"active", f.active}}},
            {"mac", false}};
}

// Guards the routes that work on the group's rules or delete the group. The on/off route does its
// own check because it answers 409 instead of 404.
void needGroup(const EngineState& state) {
    if (!state.firewall.created) {
        throw Refusal(404, "There is no Talvix Firewall yet.");
    }
}

// Matches the name exactly, case included, and gives end() when there is none. The iterator is
// good only until the rule list changes, so the delayed answers call this again instead of keeping
// one.
std::vector<Json>::iterator findRule(EngineState& state, const std::string& name) {
    auto& rules = state.firewall.rules;
    return std::find_if(rules.begin(), rules.end(), [&](const Json& r) { return r["name"] == name; });
}

// Compares lowered copies, so adding "block game" clashes with an existing "Block Game". This is
// wider than the exact match in findRule and keeps names that differ only in case out of the list.
bool nameTaken(const EngineState& state, const std::string& name) {
    const std::string wanted = lowered(name);
    const auto& rules = state.firewall.rules;
    return std::any_of(rules.begin(), rules.end(),
                       [&](const Json& r) { return lowered(r["name"].get<std::string>()) == wanted; });
}

// Accepts a value only in the exact spelling listed, so "block" is refused where "Block" is
// expected. The refusal names the choices, for example: "action" must be one of Block, Allow.
std::string oneOf(const Json& body, const char* key, std::initializer_list<const char*> values) {
    const std::string value = textMember(body, key);
    for (const char* v : values) {
        if (value == v) {
            return value;
        }
    }
    std::string list;
    for (const char* v : values) {
        list += (list.empty() ? "" : ", ") + std::string(v);
    }
    throw Refusal(422, std::string("\"") + key + "\" must be one of " + list + ".");
}

std::string checkedPort(const Json& body) {
    const std::string port = textMember(body, "port");
    // An empty port is a valid answer and is kept as it is, so it must leave before the digit and
    // range checks.
    if (port.empty()) {
        return port;
    }
    // The limit of five characters keeps the number well inside an int, so stoi can't overflow,
    // and the check below calls stoi only once this has passed. "99999" gets through here and is
    // refused by the range. The character is taken as unsigned because isdigit is undefined for
    // negative values.
    const bool digits = port.size() <= 5 && std::all_of(port.begin(), port.end(),
                                                        [](unsigned char c) { return std::isdigit(c) != 0; });
    if (!digits || std::stoi(port) < 1 || std::stoi(port) > 65535) {
        throw Refusal(422, "\"port\" must be empty or a number from 1 to 65535.");
    }
    return port;
}

Json ruleFromBody(const Json& body) {
    const std::string name = textMember(body, "name");
    // Refuses a name made of nothing but spaces, tabs or line breaks. The name is otherwise stored
    // without trimming it here.
    if (name.find_first_not_of(" \t\r\n") == std::string::npos) {
        throw Refusal(422, "\"name\" must not be empty.");
    }
    const std::string direction = oneOf(body, "direction", {"Outbound", "Inbound"});
    const std::string action = oneOf(body, "action", {"Block", "Allow"});
    const std::string protocol = oneOf(body, "protocol", {"Any", "TCP", "UDP"});
    const std::string port = checkedPort(body);
    const std::string program = textMember(body, "program");
    // A new rule starts enabled; an "enabled" member in the body is not looked at. The port stays
    // text, in the form it was sent.
    return rule(name, true, action, direction, program, port, protocol);
}

const char* const kTaken = "A rule with that name already exists.";

} // namespace

// Returns true when the name is one of the scenarios handled here and false, with the state
// untouched, when it isn't. The changes are made at once, without the delay that the routes have.
bool raiseFirewallScenario(EngineState& state, const std::string& name) {
    FirewallData& f = state.firewall;
    if (name == "mac-firewall") {
        f.mac = true;
        f.macEnabled = true;
        f.stealth = true;
        f.blockAll = false;
        f.apps = {
            macApp("Spotify", "/Applications/Spotify.app", true, false),
            macApp("Zoom", "/Applications/zoom.us.app", true, false),
            macApp("Plex Media Server", "/Applications/Plex Media Server.app", false, false),
            macApp("Screen Sharing", "/System/Library/CoreServices/Applications/Screen Sharing.app", true,
                   true),
            macApp("sharingd", "/usr/libexec/sharingd", true, true),
            macApp("rapportd", "/usr/libexec/rapportd", true, true),
            macApp("ControlCenter", "/System/Library/CoreServices/ControlCenter.app", true, true),
        };
        return true;
    }
    if (name == "dns-declined") {
        // Changes nothing that a client can see yet. The flag takes effect in the POST
        // /network/dns answer, which then leaves the setting as it was.
        state.dns.declines = true;
        return true;
    }
    if (name == "dns-unsupported") {
        state.dns.supported = false;
        // Switched off as well, so that GET /network/dns doesn't report "on" for something it
        // calls unsupported.
        state.dns.on = false;
        return true;
    }
    return false;
}

void addFirewallRoutes(Routes& routes) {
    routes.get("/network/firewall", [](EngineState& state, const Call&) {
        return Reply{200, firewallJson(state)};
    });
    routes.postWaiting("/network/firewall/enable", [](EngineState& state, const Call&) {
        return shortly(state, [](EngineState& s) {
            // Turns on every profile, after which allOn gives true. The macOS switch is a separate
            // field and is changed through /network/firewall/setting.
            for (auto& profile : s.firewall.profiles) {
                profile.second = true;
            }
            return Reply{200, firewallJson(s)};
        });
    });

    routes.postWaiting("/network/firewall/talvix/create", [](EngineState& state, const Call&) {
        // Refuses straight away when the group exists, so the client doesn't wait for an answer
        // that is already known.
        if (state.firewall.created) {
            throw Refusal(409, "The Talvix Firewall is already set up.");
        }
        return shortly(state, [](EngineState& s) {
            FirewallData& f = s.firewall;
            // Checked again because two create requests can both pass the first check while
            // neither has finished. The later one must fail here, or it would overwrite the rules
            // and switch the group off.
            if (f.created) {
                throw Refusal(409, "The Talvix Firewall is already set up.");
            }
            f.created = true;
            f.active = false;
            // The new group starts inactive with one enabled and one disabled rule, so both states
            // can be seen right after creation. The assignment replaces the whole list.
            f.rules = {rule("Block Game", true, "Block", "Outbound", "C:\\Games\\game.exe", "27015", "UDP"),
                       rule("Allow NAS", false, "Allow", "Inbound", "", "445", "TCP")};
            return Reply{200, {{"created", true}, {"active", false}}};
        });
    });
    routes.postWaiting("/network/firewall/talvix", [](EngineState& state, const Call& call) {
        const bool on = flagMember(objectBody(call), "on");
        if (!state.firewall.created) {
            throw Refusal(409, "There is no Talvix Firewall yet. Create it first.");
        }
        return shortly(state, [on](EngineState& s) {
            // The group may have been deleted during the wait. Without this check it would become
            // active while not created.
            if (!s.firewall.created) {
                throw Refusal(409, "There is no Talvix Firewall yet. Create it first.");
            }
            s.firewall.active = on;
            return Reply{200, {{"created", true}, {"active", on}}};
        });
    });
    routes.postWaiting("/network/firewall/talvix/delete", [](EngineState& state, const Call&) {
        needGroup(state);
        // Needs no second check: if another delete finished first, clearing again changes nothing
        // and the answer is the same.
        return shortly(state, [](EngineState& s) {
            s.firewall.created = false;
            s.firewall.active = false;
            // The rules go with the group. The list route and the toggle and delete answers look
            // only at this list, so leftovers would still be found there.
            s.firewall.rules.clear();
            return Reply{200, {{"created", false}, {"active", false}}};
        });
    });

    routes.get("/network/firewall/talvix/rules", [](EngineState& state, const Call&) {
        // There is no group check here: after a delete the list is empty and the answer is an
        // empty array, not a 404.
        return Reply{200, Json(state.firewall.rules)};
    });
    routes.postWaiting("/network/firewall/talvix/rules", [](EngineState& state, const Call& call) {
        // The body is checked before the group, so a malformed rule gets 422 even when there is no
        // group.
        Json added = ruleFromBody(objectBody(call));
        needGroup(state);
        if (nameTaken(state, added["name"].get<std::string>())) {
            throw Refusal(409, kTaken);
        }
        return shortly(state, [added](EngineState& s) {
            // Both checks are repeated because the group can be deleted, or a rule with the same
            // name added, while this request waits.
            needGroup(s);
            if (nameTaken(s, added["name"].get<std::string>())) {
                throw Refusal(409, kTaken);
            }
            s.firewall.rules.push_back(added);
            return Reply{200, added};
        });
    });
    routes.postWaiting("/network/firewall/talvix/rules/toggle", [](EngineState& state, const Call& call) {
        const Json& body = objectBody(call);
        const std::string name = textMember(body, "name");
        const bool on = flagMember(body, "on");
        needGroup(state);
        if (findRule(state, name) == state.firewall.rules.end()) {
            throw Refusal(404, "There is no rule with that name.");
        }
        return shortly(state, [name, on](EngineState& s) {
            // The lookup is repeated by name since rules may have come or gone during the wait. A
            // deleted group needs no check of its own: its rule list was cleared, so the name
            // isn't found and the answer is 404.
            const auto it = findRule(s, name);
            if (it == s.firewall.rules.end()) {
                throw Refusal(404, "There is no rule with that name.");
            }
            (*it)["enabled"] = on;
            return Reply{200, *it};
        });
    });
    routes.postWaiting("/network/firewall/talvix/rules/delete", [](EngineState& state, const Call& call) {
        const std::string name = textMember(objectBody(call), "name");
        needGroup(state);
        if (findRule(state, name) == state.firewall.rules.end()) {
            throw Refusal(404, "There is no rule with that name.");
        }
        return shortly(state, [name](EngineState& s) {
            const auto it = findRule(s, name);
            if (it == s.firewall.rules.end()) {
                throw Refusal(404, "There is no rule with that name.");
            }
            s.firewall.rules.erase(it);
            return Reply{200, {{"removed", name}}};
        });
    });

    routes.postWaiting("/network/firewall/setting", [](EngineState& state, const Call& call) {
        const Json& body = objectBody(call);
        // Since oneOf lets just these three names through, the choice below can treat whatever is
        // neither "enabled" nor "stealth" as "block_all".
        const std::string setting = oneOf(body, "setting", {"enabled", "stealth", "block_all"});
        const bool on = flagMember(body, "on");
        return shortly(state, [setting, on](EngineState& s) {
            FirewallData& f = s.firewall;
            (setting == "enabled" ? f.macEnabled : setting == "stealth" ? f.stealth : f.blockAll) = on;
            return Reply{200, firewallJson(s)};
        });
    });
    routes.postWaiting("/network/firewall/app", [](EngineState& state, const Call& call) {
        const Json& body = objectBody(call);
        const std::string path = textMember(body, "path");
        const bool allow = flagMember(body, "allow");
        // Holds its own copy of the path, so the same lookup can serve now and again in the
        // delayed answer, when the request body is no longer at hand. Paths must match exactly.
        const auto known = [path](EngineState& s) {
            auto& apps = s.firewall.apps;
            return std::find_if(apps.begin(), apps.end(), [&](const Json& a) { return a["path"] == path; });
        };
        if (known(state) == state.firewall.apps.end()) {
            throw Refusal(404, "No app at that path has asked to accept connections.");
        }
        return shortly(state, [known, allow](EngineState& s) {
            const auto it = known(s);
            if (it == s.firewall.apps.end()) {
                throw Refusal(404, "No app at that path has asked to accept connections.");
            }
            (*it)["allowed"] = allow;
            return Reply{200, *it};
        });
    });

    routes.get("/network/dns", [](EngineState& state, const Call&) {
        return Reply{200, {{"supported", state.dns.supported}, {"on", state.dns.on}}};
    });
    routes.postWaiting("/network/dns", [](EngineState& state, const Call& call) {
        const bool on = flagMember(objectBody(call), "on");
        if (!state.dns.supported) {
            throw Refusal(409, "Protective DNS isn't available on this computer.");
        }
        // Equal bounds at the end of this call leave no spread, so this answer takes a fixed 2000
        // instead of a random time.
        return shortly(
            state,
            [on](EngineState& s) {
                // Declined: the user said no to Windows, so nothing changed.
                if (!s.dns.declines) {
                    s.dns.on = on;
                }
                // A declined change still answers 200. The client sees the refusal by comparing
                // "on" with what it asked for.
                return Reply{200, {{"supported", true}, {"on", s.dns.on}}};
            },
            2000, 2000);
    });
}

} // namespace talvix::demo
