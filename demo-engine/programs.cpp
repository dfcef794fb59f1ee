// The uninstaller's engine answers: GET /speed/programs (installed programs and the removable
// apps that came with Windows), POST /speed/programs/uninstall (starts a program's own
// uninstaller, which takes 5 s), GET and POST /speed/programs/leftovers (what it left behind, and
// moving that to the Recycle Bin), POST /speed/programs/removal-tool and POST /speed/bloatware (an
// answer that waits about 3 s). Nothing real is uninstalled, moved, removed or opened.

#include "routes.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>

namespace talvix::demo {

namespace {

// Simulates an uninstall as a program moving through three parts of `state.programs`: the
// `programs` list, a timer in `ends`, and at last a record in `leftovers`. The start hook fills
// the lists from fixed tables and then from the seed. The uninstall route only sets the timer, and
// the advance hook does the removal once the simulated clock reaches it. The leftovers routes
// therefore depend on that hook having run. Removable Windows apps sit in a list of their own and
// go through a delayed answer instead.
constexpr SimTime kUninstallTakes = 5 * kSecond;
constexpr SimTime kBloatwareTakes = 3 * kSecond;

struct ProgramSeed {
    const char* id;
    const char* name;
    const char* publisher;
    const char* installed; // empty: the engine has no date
    std::int64_t bytes;
    // Used only when the id matches in leftoversOf; programs from the other tables or from
    // fillPrograms get a count drawn from the seed instead.
    int leftovers; // what its uninstaller leaves behind
};

// The programs a test can count on; the rest of the list is made from the seed.
constexpr ProgramSeed kPrograms[] = {
    {"Google Chrome", "Google Chrome", "Google LLC", "2024-11-02", 612 * kMiB, 4},
    {"Notepad++", "Notepad++ (64-bit x64)", "Notepad++ Team", "2023-08-19", 14 * kMiB, 0},
    {"Mozilla Firefox 128.0 (x64 en-US)", "Mozilla Firefox (x64 en-US)", "Mozilla", "2024-07-09", 247 * kMiB,
     3},
    {"Tom & Jerry Studio", "Tom & Jerry Studio 2.1", "", "", 0, 2},
    {"{6F1A5B3C-2D4E-4F60-8A9B-C0D1E2F3A4B5}", "Microsoft Visual C++ 2015-2022 Redistributable (x64)",
     "Microsoft Corporation", "2022-03-30", 23 * kMiB, 0},
    {"VLC media player", "VLC media player", "VideoLAN", "", 168 * kMiB, 1},
    {"Spotify", "Spotify", "Spotify AB", "2025-01-14", 388 * kMiB, 8},
    {"Zoom & Chat", "Zoom Workplace", "Zoom Video Communications, Inc.", "2024-05-21", 301 * kMiB, 5},
};

// Has no leftovers count, unlike ProgramSeed, so leftoversOf draws one for these programs.
struct Flagged {
    const char* id;
    const char* name;
    const char* publisher;
    const char* installed;
    std::int64_t bytes;
};

// Unwanted programs (with what makes them so), trial programs the PC maker added, and one that
// protects itself against being uninstalled.
constexpr Flagged kUnwanted[] = {
    {"SearchBar Plus", "SearchBar Plus", "Blue Coast Media", "2025-02-03", 38 * kMiB},
    {"PC Speed Booster Pro", "PC Speed Booster Pro", "Optimo Labs", "", 96 * kMiB},
};
// Paired with kUnwanted by position: entry i explains program i. Add, remove or reorder entries in
// both tables together, because seedPrograms takes its loop bound from kUnwanted alone.
constexpr const char* kUnwantedWhy[] = {"changes your browser's search engine and shows ads",
                                        "shows false warnings to sell a paid version"};
constexpr Flagged kTrials[] = {
    {"McAfee LiveSafe", "McAfee LiveSafe", "McAfee, LLC", "2024-01-10", 512 * kMiB},
    {"Office Trial", "Microsoft 365 - en-us (Trial)", "Microsoft Corporation", "2024-01-10", 2'870 * kMiB},
    {"Dropbox Promotion", "Dropbox 25 GB", "Dropbox, Inc.", "2024-01-10", 142 * kMiB},
};
constexpr Flagged kProtected = {"Norton 360", "Norton 360", "Gen Digital Inc.", "2024-01-10", 1'240 * kMiB};

// Combined with kMakers by index modulo each table's length, 12 and 8, so the same pair of words
// comes back after 24 programs. The version number and the index in the id tell such programs
// apart.
constexpr const char* kMade[] = {"Photo",  "Studio", "Sync",   "Viewer", "Player",   "Tools",
                                 "Backup", "Notes",  "Reader", "Editor", "Launcher", "Driver"};
constexpr const char* kMakers[] = {
    "Northwind Software", "Fabrikam",      "Contoso Ltd.",        "Adatum", "Litware",
    "Proseware, Inc.",    "Tailspin Toys", "Wide World Importers"};

constexpr std::pair<const char*, const char*> kBloatware[] = {
    {"Candy Crush Saga", "king.com.CandyCrushSaga_kgqvnymyfvs32"},
    {"Xbox Game Bar", "Microsoft.XboxGamingOverlay_8wekyb3d8bbwe"},
    {"Solitaire Collection", "Microsoft.MicrosoftSolitaireCollection_8wekyb3d8bbwe"},
    {"Clipchamp", "Clipchamp.Clipchamp_yxz26nhyzhsrt"},
    {"News", "Microsoft.BingNews_8wekyb3d8bbwe"},
    {"Spotify Music", "SpotifyAB.SpotifyMusic_zpdnekdrzrea0"},
    {"Disney+", "Disney.37853FC22B2CE_6rarf9sa4v8jt"},
    {"Weather", "Microsoft.BingWeather_8wekyb3d8bbwe"},
};

// Turns one table row into the JSON that the list route sends. The text pointers must not be null,
// since `installed` is read through its first character; an empty publisher stays an empty text,
// while an empty date becomes null.
Json program(const char* id, const char* name, const char* publisher, const char* installed,
             std::int64_t bytes) {
    Json p = {{"id", id}, {"name", name}, {"publisher", publisher}};
    p["installed"] = *installed ? Json(installed) : Json(nullptr);
    p["bytes"] = bytes;
    return p;
}

// Days stop at 28 so that each drawn date exists in its month, February included. The text takes
// 10 characters and its terminator, which fits the 16-byte buffer.
std::string date(Rng& rng) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", int(rng.between(2016, 2025)), int(rng.between(1, 12)),
                  int(rng.between(1, 28)));
    return text;
}

// The list made up to `count` programs past the ones a test can count on.
void fillPrograms(EngineState& state, std::size_t count) {
    auto& d = state.programs;
    // Mixing in `count` gives the fill to 120 and the fill to 400 different number sequences,
    // while the same seed and count repeat the same one.
    Rng rng(splitMix(state.seed ^ 0x70726f67ULL ^ count));
    // The index starts at the present list size, not at zero, so the repeating patterns below
    // carry on where the list ends. A list that already holds `count` programs or more is left as
    // it is.
    for (int i = int(d.programs.size()); d.programs.size() < count; ++i) {
        const std::string maker = kMakers[i % std::size(kMakers)];
        // Only the first word of the maker is used: "Tailspin Toys" gives "Tailspin". For a maker
        // without a space, find returns npos and substr keeps the whole word. At index 14 the name
        // is "Tailspin Sync", followed by a version ending in ".4".
        const std::string name = maker.substr(0, maker.find(' ')) + " " + kMade[i % std::size(kMade)] + " " +
                                 std::to_string(rng.between(1, 12)) + "." + std::to_string(i % 10);
        // The id holds spaces and an ampersand, so a client has to percent-encode it when it goes
        // into the ?id= query.
        Json p = {{"id", name + " & " + std::to_string(i)}, {"name", name}};
        // The three remainders leave regular gaps for the list to cope with: index 22 has no
        // publisher, index 20 no date and index 30 no size. Sizes are otherwise multiples of a
        // quarter MiB, up to 1000 MiB.
        p["publisher"] = i % 17 == 5 ? "" : maker;
        p["installed"] = i % 13 == 7 ? Json(nullptr) : Json(date(rng));
        p["bytes"] = i % 19 == 11 ? 0 : rng.between(1, 4'000) * kMiB / 4;
        d.programs.push_back(std::move(p));
    }
}

void seedPrograms(EngineState& state) {
    auto& d = state.programs;
    for (const ProgramSeed& s : kPrograms) {
        d.programs.push_back(program(s.id, s.name, s.publisher, s.installed, s.bytes));
    }
    // Counts by index rather than by element because the reason has to be read from kUnwantedWhy
    // at the same position.
    for (std::size_t i = 0; i < std::size(kUnwanted); ++i) {
        const Flagged& f = kUnwanted[i];
        d.programs.push_back(program(f.id, f.name, f.publisher, f.installed, f.bytes));
        d.programs.back()["pup"] = kUnwantedWhy[i];
    }
    for (const Flagged& f : kTrials) {
        d.programs.push_back(program(f.id, f.name, f.publisher, f.installed, f.bytes));
        d.programs.back()["trialware"] = true;
    }
    d.programs.push_back(program(kProtected.id, kProtected.name, kProtected.publisher, kProtected.installed,
                                 kProtected.bytes));
    // The removal-tool route accepts a url only if it equals one stored here on a listed program.
    d.programs.back()["protected_removal"] = {
        {"vendor", "Norton"},
        {"url", "https://support.norton.com/sp/en/us/home/current/solutions/kb20080710133834EN"}};
    // Must come after the fixed programs, because it fills up to a total: 14 are in the list by
    // now, so 106 are made.
    fillPrograms(state, 120);
    for (const auto& [name, package] : kBloatware) {
        d.bloatware.push_back({{"name", name}, {"package", package}});
    }
}

// What the program's uninstaller leaves behind: 0 to 8 folders and files.
std::vector<Json> leftoversOf(const EngineState& state, const Json& p) {
    const std::string id = p.value("id", "");
    // Marks an id that is not in kPrograms. Zero can't serve for this, since it is a real count
    // there.
    int count = -1;
    for (const ProgramSeed& s : kPrograms) {
        if (id == s.id) {
            count = s.leftovers;
        }
    }
    // Seeding from the id as well as the state's seed makes the result depend on the program, not
    // on the order in which programs are uninstalled.
    Rng rng(splitMix(state.seed ^ std::hash<std::string>{}(id)));
    if (count < 0) {
        count = int(rng.between(0, 8));
    }
    const std::string name = p.value("name", "App");
    const std::string places[] = {state.userHome() + "\\AppData\\Roaming\\",
                                  state.userHome() + "\\AppData\\Local\\", "C:\\ProgramData\\",
                                  "C:\\Program Files\\", "C:\\Program Files (x86)\\"};
    std::vector<Json> out;
    for (int i = 0; i < count; ++i) {
        std::string path = places[i % std::size(places)] + name;
        // The five places are used once each with the plain name. From the sixth item on they
        // repeat, so a numbered subfolder keeps the paths distinct: item 5 lands in the Roaming
        // folder again, as name\Logs 5. Moving leftovers relies on this, since it finds them by
        // path.
        if (i >= int(std::size(places))) {
            path += "\\Logs " + std::to_string(i);
        }
        out.push_back({{"path", path}, {"bytes", rng.between(4, 900'000) * 1024}});
    }
    return out;
}

// Uninstallers whose 5 s are up: the program is gone and its leftovers are there to find.
void finishUninstallers(EngineState& state) {
    auto& d = state.programs;
    for (auto it = d.ends.begin(); it != d.ends.end();) {
        // The end time itself counts as finished: an uninstaller started at 10 s is still running
        // at 14 s and done at 15 s.
        if (state.now < it->second) {
            ++it;
            continue;
        }
        const std::string id = it->first;
        const auto p = std::find_if(d.programs.begin(), d.programs.end(),
                                    [&](const Json& j) { return j.value("id", "") == id; });
        if (p != d.programs.end()) {
            // Has to run before the erase, which invalidates `p`. An entry is stored even when the
            // list is empty, and that is how the look-up tells "uninstalled, nothing left" from
            // "never uninstalled".
            d.leftovers[id] = leftoversOf(state, *p);
            d.programs.erase(p);
        }
        // erase returns the next entry, so the loop goes on without touching the removed one. The
        // timer goes even if the program was no longer listed.
        it = d.ends.erase(it);
    }
}

// Stays true while an uninstaller runs, because the program leaves the list only in
// finishUninstallers.
bool listed(const EngineState& state, const std::string& id) {
    const auto& list = state.programs.programs;
    return std::any_of(list.begin(), list.end(), [&](const Json& p) { return p.value("id", "") == id; });
}

// A missing id and an empty one get the same refusal, so callers can count on a text that isn't
// empty.
std::string queryId(const Call& call) {
    const auto it = call.query.find("id");
    if (it == call.query.end() || it->second.empty()) {
        throw Refusal(422, "Say which program: ?id=");
    }
    return it->second;
}

} // namespace

bool raiseProgramScenario(EngineState& state, const std::string& name) {
    if (name != "programs-many") {
        return false;
    }
    // 400 is the total, not an addition: a list of 120 gains 280 programs.
    fillPrograms(state, 400);
    return true;
}

void addProgramRoutes(Routes& routes) {
    routes.onStart(seedPrograms);
    // The routes below never compare the clock with `ends`; they take an entry there to mean
    // "still running". Without this hook an uninstall would never finish.
    routes.onAdvance(finishUninstallers);

    routes.get("/speed/programs", [](EngineState& state, const Call&) {
        Json programs = Json::array();
        for (const Json& p : state.programs.programs) {
            programs.push_back(p);
        }
        Json bloatware = Json::array();
        for (const Json& b : state.programs.bloatware) {
            bloatware.push_back(b);
        }
        return Reply{200, {{"programs", programs}, {"bloatware", bloatware}}};
    });

    routes.post("/speed/programs/uninstall", [](EngineState& state, const Call& call) {
        const std::string id = textMember(objectBody(call), "id");
        // Checked before the timer is set, so an unknown id leaves no entry in `ends`.
        if (!listed(state, id)) {
            throw Refusal(404, "No installed program has that id.");
        }
        // A second press while its uninstaller runs starts no second one.
        state.programs.ends.emplace(id, state.now + kUninstallTakes);
        // A repeated press gets this same answer, and emplace keeps the first end time, so
        // pressing again doesn't prolong the wait.
        return Reply{200, {{"started", true}}};
    });

    routes.get("/speed/programs/leftovers", [](EngineState& state, const Call& call) {
        const std::string id = queryId(call);
        const auto& d = state.programs;
        if (d.ends.count(id)) {
            return Reply{200, {{"still_installed", true}, {"leftovers", Json::array()}}};
        }
        const auto it = d.leftovers.find(id);
        if (it == d.leftovers.end()) {
            if (listed(state, id)) {
                // Installed, and no uninstaller was started for it.
                return Reply{200, {{"still_installed", true}, {"leftovers", Json::array()}}};
            }
            throw Refusal(404, "No program with that id was uninstalled.");
        }
        Json list = Json::array();
        for (const Json& l : it->second) {
            list.push_back(l);
        }
        return Reply{200, {{"still_installed", false}, {"leftovers", list}}};
    });

    routes.post("/speed/programs/leftovers", [](EngineState& state, const Call& call) {
        const Json& body = objectBody(call);
        const std::string id = textMember(body, "id");
        const std::vector<std::string> paths = textList(body, "paths");
        auto& d = state.programs;
        // Has to come before the leftovers check: a program being uninstalled for the first time
        // has no entry there yet and would be answered with 404 instead of 409.
        if (d.ends.count(id)) {
            throw Refusal(409, "Its uninstaller has not finished yet.");
        }
        const auto it = d.leftovers.find(id);
        if (it == d.leftovers.end()) {
            throw Refusal(404, "No program with that id was uninstalled.");
        }
        // Only what the look-up listed for this program moves; other paths are left alone.
        std::int64_t moved = 0;
        // A reference, so the erasing below shortens the stored list and the next look-up shows
        // only what remains. The entry itself stays when it becomes empty, and the look-up then
        // answers with an empty list, not 404.
        auto& left = it->second;
        for (const std::string& path : paths) {
            const auto l = std::find_if(left.begin(), left.end(),
                                        [&](const Json& j) { return j.value("path", "") == path; });
            // A path sent twice counts once, because the first match is already gone: with only A
            // listed, the paths A, A and X give a `moved` of 1.
            if (l != left.end()) {
                left.erase(l);
                ++moved;
            }
        }
        return Reply{200, {{"moved", moved}}};
    });

    routes.post("/speed/programs/removal-tool", [](EngineState& state, const Call& call) {
        const std::string url = textMember(objectBody(call), "url");
        for (const Json& p : state.programs.programs) {
            const auto r = p.find("protected_removal");
            // The object test comes first because `value` throws on JSON that isn't an object.
            // Once the program is uninstalled its page no longer matches and is refused.
            if (r != p.end() && r->is_object() && r->value("url", "") == url) {
                // The simulated computer has no browser: nothing is opened.
                return Reply{200, {{"opened", true}}};
            }
        }
        throw Refusal(422, "That page is not a removal tool of an installed program.");
    });

    routes.postWaiting("/speed/bloatware", [](EngineState& state, const Call& call) {
        const std::vector<std::string> packages = textList(objectBody(call), "packages");
        // Fixed when the request arrives. Both functions below run after this handler has
        // returned, so they capture copies of its locals, not references.
        const SimTime endsAt = state.now + kBloatwareTakes;
        return Waiting{[endsAt](const EngineState& s) { return s.now >= endsAt; },
                       [packages](EngineState& s) {
                           // Looked up in the state handed over at the end of the wait, so the
                           // removal works on the list as it is then.
                           auto& list = s.programs.bloatware;
                           std::int64_t removed = 0;
                           for (const std::string& package : packages) {
                               const auto b = std::find_if(list.begin(), list.end(), [&](const Json& j) {
                                   return j.value("package", "") == package;
                               });
                               // Packages that are not in the list, or are named twice, don't add
                               // to the count and cause no refusal.
                               if (b != list.end()) {
                                   list.erase(b);
                                   ++removed;
                               }
                           }
                           return Reply{200, {{"removed", removed}}};
                       }};
    });
}

} // namespace talvix::demo
