// Open threats and what the user decides about them: GET /threats, POST /threats/{id}/{action},
// POST /threats/recheck, GET and DELETE /threats/history, GET /trusted, DELETE /trusted/{sha256},
// GET and POST /exclusions, POST /exclusions/remove.
//
// Every threat a scan files stays in the threat store; a decision only changes its state, so the
// open list, the history, the trusted files, the quarantine and the counts in /status are all
// views of that one store.

#include "threats.h"
#include "routes.h"
#include "text_case.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>

namespace talvix::demo {

namespace {

// Answers the threat, trusted-file and exclusion requests by moving each threat between states: it
// leaves "open" for "skipped", "quarantined", "deleted", "allowed", "ignored" or "resolved", and
// nothing here erases it from the store. Requests look at the state first and change it last,
// while the trusted list, the exclusions and the set of removed files decide which threats may be
// open. advanceThreats applies the first two, so a change to either reaches the open list through
// that hook. Quarantine and restore are also open to other code, linked to a threat by its
// quarantine id.
bool inFolder(const std::string& path, std::string folder) {
    // Trailing separators go first, so "C:\Games\" and "C:\Games" name the same folder.
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) {
        folder.pop_back();
    }
    const std::string p = lowered(path);
    const std::string f = lowered(folder);
    // The character after the prefix must be a separator: "C:\Games\a.exe" is in "C:\Games", but
    // "C:\GamesOld\a.exe" is not, and neither is the folder itself. The size test comes first and
    // keeps p[f.size()] within the text.
    return p.size() > f.size() && p.compare(0, f.size(), f) == 0 &&
           (p[f.size()] == '\\' || p[f.size()] == '/');
}

// Returns a reference into the store, so what the caller changes is the threat itself. An unknown
// id ends the request with a 404 rather than a null to test for.
Threat& findThreat(EngineState& state, const std::string& id) {
    for (Threat& t : state.threats.threats) {
        if (t.id == id) {
            return t;
        }
    }
    throw Refusal(404, "The Talvix engine has no threat with the id \"" + id + "\".");
}

// The pointer leads into the trusted list and holds only until that list next grows or shrinks.
TrustedFile* trustedBySha(EngineState& state, const std::string& sha) {
    for (TrustedFile& file : state.threats.trusted) {
        if (file.sha256 == sha) {
            return &file;
        }
    }
    return nullptr;
}

bool excluded(const EngineState& state, const Threat& t) {
    return std::any_of(
        state.threats.exclusions.begin(), state.threats.exclusions.end(), [&](const Json& rule) {
            // The empty defaults let a rule without one of these members be read without throwing.
            // Only "path" and "threat" rules can match here: a path rule covers what lies below
            // its folder whatever the case, a threat rule needs the very same name.
            const std::string type = rule.value("type", "");
            const std::string value = rule.value("value", "");
            return (type == "path" && inFolder(t.path, value)) || (type == "threat" && t.name == value);
        });
}

// Threats that are trusted or excluded never stay open: a scan that finds one files it, and this
// hook takes it off the list again before anyone reads it.
void advanceThreats(EngineState& state) {
    for (Threat& t : state.threats.threats) {
        // The fingerprint is filled in before the trust test below, which looks threats up by it.
        // One that is already set is kept.
        if (t.sha256.empty()) {
            t.sha256 = fingerprintOf(t.path);
        }
        // Only open threats are touched, so a decision the user has made is not overwritten and
        // running the hook again changes nothing more.
        if (t.state == "open" && (trustedBySha(state, t.sha256) || excluded(state, t))) {
            t.state = "skipped";
            // A skipped threat was not decided by the user, so it stays out of the history as
            // well.
            t.inHistory = false;
        }
    }
}

Json threatJson(const Threat& t) {
    Json detections = Json::array();
    detections.push_back(
        {{"engine", "signatures"}, {"name", t.name}, {"detail", "matched the virus database"}});
    // The signature entry above is there for any verdict; a suspicious threat gets this second
    // one, so the list holds one or two entries.
    if (t.verdict == "suspicious") {
        detections.push_back(
            {{"engine", "heuristics"}, {"name", "Bundler.Behaviour"}, {"detail", "installs other programs"}});
    }
    return {
        {"id", t.id},
        {"path", t.path},
        {"verdict", t.verdict},
        {"name", t.name},
        {"sha256", t.sha256},
        {"found_at", isoTime(t.foundAt)},
        {"source", t.source},
        {"result", {{"explanation", {{"sentence", t.sentence}}}, {"detections", detections}}},
    };
}

// Keeps one entry per fingerprint: a second path with the same fingerprint joins the paths of the
// existing entry, and a known path adds nothing. The date of the first trust stays.
void trust(EngineState& state, const Threat& t) {
    if (TrustedFile* file = trustedBySha(state, t.sha256)) {
        if (std::find(file->paths.begin(), file->paths.end(), t.path) == file->paths.end()) {
            file->paths.push_back(t.path);
        }
        return;
    }
    state.threats.trusted.push_back({t.sha256, {t.path}, state.now});
}

// Counted in code points, not bytes, so a value of four-byte characters may take up to 4,096
// bytes.
constexpr std::size_t kLongestExclusion = 1024;
constexpr const char* kRuleKeys[] = {"type", "value", "scope"};

// Code points of a UTF-8 text.
std::size_t characters(const std::string& text) {
    // Bytes of the form 10xxxxxx continue a character and are not counted: "é" is C3 A9, where C3
    // counts and A9 does not, which makes one.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Makes a missing member equal to an explicit null, so a rule stored without a scope can be
// removed by a body that leaves scope out or sends null.
Json memberOrNull(const Json& object, const char* key) {
    return object.contains(key) ? object[key] : Json();
}

// What a fresh engine leaves alone: a games folder, disc images in scans and a compiler's
// activity.
void seedExclusions(EngineState& state) {
    const std::string home = state.userHome();
    state.threats.exclusions = {
        {{"type", "path"}, {"value", home + "\\Games\\SteamLibrary"}, {"scope", "all"}},
        {{"type", "extension"}, {"value", ".iso"}, {"scope", "scan"}},
        {{"type", "process"}, {"value", "C:\\Tools\\mingw64\\bin\\gcc.exe"}, {"scope", "realtime"}},
    };
}

} // namespace

// Adds nine fixed rules with unusual shapes, then numbered ones until the list holds 200. These go
// straight into the list, past the checks of POST /exclusions, which is how an unknown or missing
// scope gets in.
void raiseManyExclusions(EngineState& state) {
    const std::string home = state.userHome();
    auto& rules = state.threats.exclusions;
    const char* scopes[] = {"all", "scan", "realtime"};
    const auto add = [&](const std::string& type, const std::string& value, const std::string& scope) {
        rules.push_back({{"type", type}, {"value", value}, {"scope", scope}});
    };
    add("path", "\\\\nas\\share\\Backups", "all");
    add("path", "//nas/media/Films", "scan");
    add("path", "C:\\Games\\*", "all");
    add("path", home + "\\Projects\\build-??\\*.obj", "realtime");
    add("threat", "PUP.Optional.*", "all");
    add("extension", ".vhdx", "weekly"); // a scope this app does not know
    rules.push_back({{"type", "path"}, {"value", home + "\\Downloads\\Keep"}}); // and none at all
    std::string deep = home + "\\Projects";
    // Each round adds 29 or 30 characters, and the length so far in the name keeps the folder
    // names apart. With a home path of ordinary length the result stays below 930, so the two
    // rules built on it remain under kLongestExclusion.
    while (deep.size() < 900) {
        deep += "\\a-rather-long-folder-name-" + std::to_string(deep.size());
    }
    add("path", deep + "\\output.bin", "all");
    add("process", deep + "\\tools\\compiler-daemon.exe", "scan");
    // Starts at the current size, so the total comes to 200 whatever was there before; a list
    // already that long gets no numbered rules. After the three seeded and nine fixed rules i
    // starts at 12: 12 % 5 is 2 and 12 % 3 is 0, a process rule for "C:\Program Files\Vendor
    // 12\tool-12.exe" with scope "all".
    for (int i = static_cast<int>(rules.size()); i < 200; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 5) {
        case 0:
            add("path", home + "\\Projects\\project-" + n + "\\node_modules", scopes[i % 3]);
            break;
        case 1:
            add("extension", ".ext" + n, scopes[i % 3]);
            break;
        case 2:
            add("process", "C:\\Program Files\\Vendor " + n + "\\tool-" + n + ".exe", scopes[i % 3]);
            break;
        case 3:
            add("threat", "Adware.Family" + n + ".*", scopes[i % 3]);
            break;
        default:
            add("path", home + "\\Documents\\Work " + n + "\\report-" + n + ".docx", scopes[i % 3]);
            break;
        }
    }
}

std::string fingerprintOf(const std::string& path) {
    // FNV-1a over the bytes of the path, wrapping at 64 bits. The file's content plays no part,
    // and the bytes are taken as they stand, so the same path in another case gets another
    // fingerprint.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : path) {
        h = (h ^ c) * 0x100000001b3ull;
    }
    std::string out;
    for (int i = 0; i < 4; ++i) {
        // Sixteen hex digits and the terminator. The zero padding in the format keeps each part at
        // full width, so four parts always make 64 digits.
        char part[17];
        std::snprintf(part, sizeof part, "%016llx", static_cast<unsigned long long>(splitMix(h + i)));
        out += part;
    }
    return out;
}

// Leaves the threat's state and handledAt to the caller, which sets both after this returns.
void quarantineThreat(EngineState& state, Threat& t) {
    char id[24];
    // Number 7 becomes "q-0007"; past 9999 the id simply grows longer. The buffer holds even a
    // 20-digit number with its prefix and terminator.
    std::snprintf(id, sizeof id, "q-%04llu",
                  static_cast<unsigned long long>(state.threats.nextQuarantineId++));
    QuarantineItem item;
    item.id = id;
    item.originalPath = t.path;
    item.threatName = t.name;
    // An invented size that depends on the path alone within a run; the remainder stays below
    // 4,000,000, so it is at most 4,000,067 bytes.
    item.size = static_cast<std::int64_t>(splitMix(std::hash<std::string>{}(t.path)) % 4'000'000) + 68;
    item.quarantinedAt = state.now;
    state.quarantine.push_back(item);
    // This link is what restoreThreat searches by. The item was copied into the list, so its id
    // can still be read here.
    t.quarantineId = item.id;
    state.threats.removedFiles.insert(t.path);
}

// Does not touch the quarantine list itself; removing the item is left to the caller. An id that
// no threat carries changes nothing.
void restoreThreat(EngineState& state, const std::string& quarantineId) {
    for (Threat& t : state.threats.threats) {
        if (t.quarantineId && *t.quarantineId == quarantineId) {
            t.quarantineId.reset();
            t.state = "allowed";
            t.handledAt = state.now;
            // The file counts as present again, which lets a later DELETE /trusted reopen this
            // threat.
            state.threats.removedFiles.erase(t.path);
            trust(state, t);
        }
    }
}

void addThreatRoutes(Routes& routes) {
    routes.onStart(seedExclusions);
    routes.onAdvance(advanceThreats);

    routes.get("/threats", [](EngineState& state, const Call&) {
        Json list = Json::array();
        for (const Threat& t : state.threats.threats) {
            if (t.state == "open") {
                list.push_back(threatJson(t));
            }
        }
        return Reply{200, list};
    });

    routes.post("/threats/recheck", [](EngineState& state, const Call& call) {
        const std::vector<std::string> ids = textList(objectBody(call), "ids");
        int resolved = 0;
        int still = 0;
        for (Threat& t : state.threats.threats) {
            // An empty id list means all open threats. Ids that are unknown or no longer open are
            // passed over and appear in neither count.
            const bool chosen = ids.empty() || std::find(ids.begin(), ids.end(), t.id) != ids.end();
            if (t.state != "open" || !chosen) {
                continue;
            }
            // With today's database the bundler no longer counts as a threat.
            if (t.verdict == "suspicious") {
                t.state = "resolved";
                t.handledAt = state.now;
                ++resolved;
            } else {
                ++still;
            }
        }
        return Reply{200, {{"resolved", resolved}, {"still_threats", still}}};
    });

    routes.post("/threats/{id}/{action}", [](EngineState& state, const Call& call) {
        // The action is checked before the id, so a wrong action gives 422 even when the threat
        // does not exist.
        const std::string& action = call.arg("action");
        if (action != "quarantine" && action != "delete" && action != "allow" && action != "ignore") {
            throw Refusal(422, "The Talvix engine has no threat action \"" + action +
                                   "\". Use quarantine, delete, allow or ignore.");
        }
        Threat& t = findThreat(state, call.arg("id"));
        // A threat is decided once. Without this test a second quarantine would file another item
        // and overwrite the id that leads back to the first.
        if (t.state != "open") {
            throw Refusal(409, "This threat has already been dealt with.");
        }
        if (action == "quarantine") {
            quarantineThreat(state, t);
            t.state = "quarantined";
        } else if (action == "delete") {
            // Nothing goes into quarantine here, so restoreThreat cannot bring the file back, and
            // the removed path keeps the threat from being reopened.
            state.threats.removedFiles.insert(t.path);
            t.state = "deleted";
        } else if (action == "allow") {
            // Other open threats with the same fingerprint are not changed here; the next
            // advanceThreats turns them to skipped.
            trust(state, t);
            t.state = "allowed";
        } else {
            t.state = "ignored";
        }
        t.handledAt = state.now;
        t.inHistory = true;
        return Reply{200,
                     {{"id", t.id},
                      {"status", t.state},
                      {"quarantine_id", t.quarantineId ? Json(*t.quarantineId) : Json()}}};
    });

    routes.get("/threats/history", [](EngineState& state, const Call&) {
        std::vector<const Threat*> dealt;
        for (const Threat& t : state.threats.threats) {
            if (t.state != "open" && t.state != "skipped" && t.inHistory) {
                dealt.push_back(&t);
            }
        }
        // Newest decision first, with the time of discovery standing in where no decision time is
        // set. Equal times keep the order of the store.
        std::stable_sort(dealt.begin(), dealt.end(), [](const Threat* a, const Threat* b) {
            return a->handledAt.value_or(a->foundAt) > b->handledAt.value_or(b->foundAt);
        });
        Json list = Json::array();
        for (const Threat* t : dealt) {
            list.push_back({{"id", t->id},
                            {"path", t->path},
                            {"name", t->name},
                            {"verdict", t->verdict},
                            {"status", t->state},
                            {"found_at", isoTime(t->foundAt)},
                            {"handled_at", t->handledAt ? Json(isoTime(*t->handledAt)) : Json()}});
        }
        return Reply{200, list};
    });

    // Clearing only hides: the threats keep their state, so trust and quarantine go on working. A
    // second call in a row answers 0.
    routes.del("/threats/history", [](EngineState& state, const Call&) {
        int cleared = 0;
        for (Threat& t : state.threats.threats) {
            if (t.state != "open" && t.state != "skipped" && t.inHistory) {
                t.inHistory = false;
                ++cleared;
            }
        }
        return Reply{200, {{"cleared", cleared}}};
    });

    routes.get("/trusted", [](EngineState& state, const Call&) {
        Json list = Json::array();
        for (const TrustedFile& file : state.threats.trusted) {
            list.push_back(
                {{"sha256", file.sha256}, {"paths", file.paths}, {"added_at", isoTime(file.addedAt)}});
        }
        return Reply{200, list};
    });

    // Untrusting puts the file's threats back on the open list.
    routes.del("/trusted/{sha256}", [](EngineState& state, const Call& call) {
        const std::string& sha = call.arg("sha256");
        auto& trusted = state.threats.trusted;
        const auto it = std::find_if(trusted.begin(), trusted.end(),
                                     [&](const TrustedFile& f) { return f.sha256 == sha; });
        if (it == trusted.end()) {
            throw Refusal(404, "This file is not on your trusted list.");
        }
        // The entry has to go before threats are reopened, or the next advanceThreats would find
        // it and skip them again.
        trusted.erase(it);
        for (Threat& t : state.threats.threats) {
            if (t.sha256 == sha && (t.state == "allowed" || t.state == "skipped") &&
                !state.threats.removedFiles.count(t.path)) {
                // Looked up afresh for each threat, so of two allowed threats with the same path
                // the first is reopened and the second, now finding it open, stays as it is.
                const bool alreadyOpen =
                    std::any_of(state.threats.threats.begin(), state.threats.threats.end(),
                                [&](const Threat& o) { return o.state == "open" && o.path == t.path; });
                if (!alreadyOpen) {
                    t.state = "open";
                    t.handledAt.reset();
                    // advanceThreats took skipped threats out of the history; this lets the next
                    // decision show there.
                    t.inHistory = true;
                }
            }
        }
        return Reply{200, {{"removed", sha}}};
    });

    routes.get("/exclusions", [](EngineState& state, const Call&) {
        return Reply{200, {{"rules", state.threats.exclusions}}};
    });

    routes.post("/exclusions", [](EngineState& state, const Call& call) {
        const Json& body = objectBody(call);
        const std::string type = textMember(body, "type");
        const std::string value = textMember(body, "value");
        // A missing scope and a null one both mean "all"; anything else must be a text and pass
        // the check below.
        const std::string scope =
            body.contains("scope") && !body["scope"].is_null() ? textMember(body, "scope") : "all";
        if (type != "path" && type != "threat" && type != "extension" && type != "process") {
            throw Refusal(422, "\"type\" must be path, threat, extension or process.");
        }
        if (scope != "all" && scope != "scan" && scope != "realtime") {
            throw Refusal(422, "\"scope\" must be all, scan or realtime.");
        }
        if (value.empty()) {
            throw Refusal(422, "Choose what to exclude.");
        }
        if (characters(value) > kLongestExclusion) {
            throw Refusal(422, "That is too long to exclude. Keep it under 1,024 characters.");
        }
        Json rule = {{"type", type}, {"value", value}, {"scope", scope}};
        auto& rules = state.threats.exclusions;
        // Compares whole rules, so type, value and scope must all agree for a duplicate. Sending
        // one again still succeeds and leaves the list as it was.
        if (std::find(rules.begin(), rules.end(), rule) == rules.end()) {
            rules.push_back(rule);
        }
        // Applies the new rule at once, so threats it covers have left the open list by the time
        // the answer goes out.
        advanceThreats(state);
        return Reply{200, {{"rules", rules}}};
    });

    // The rule whose three members equal the body's; a member missing on either side is null.
    routes.post("/exclusions/remove", [](EngineState& state, const Call& call) {
        const Json& body = objectBody(call);
        auto& rules = state.threats.exclusions;
        const auto it = std::find_if(rules.begin(), rules.end(), [&](const Json& rule) {
            // Only these three members count, so extra ones in the body do no harm. The first
            // match alone is removed.
            return std::all_of(std::begin(kRuleKeys), std::end(kRuleKeys), [&](const char* key) {
                return memberOrNull(rule, key) == memberOrNull(body, key);
            });
        });
        if (it == rules.end()) {
            throw Refusal(404, "This exclusion is not on the list any more.");
        }
        rules.erase(it);
        return Reply{200, {{"rules", rules}}};
    });
}

} // namespace talvix::demo
