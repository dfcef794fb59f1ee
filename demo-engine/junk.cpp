// The junk cleaner's computer: GET /speed/junk?mode=quick|deep (an answer that waits for the
// scan), GET /speed/junk/progress while it runs, POST /speed/clean (an answer that waits for the
// clean) and POST /speed/clean/cancel. Nothing real is measured or deleted: the categories are a
// made-up list from which cleans take what was chosen, so the next scan shows what is left.

#include "routes.h"

#include <algorithm>

namespace talvix::demo {

namespace {

// One row of the built-in catalogue. seedJunk turns each row into a Json object, and seedParts
// then adds the parts of those categories that are listed piece by piece. The rows themselves
// never change; what cleans take away is kept apart in the junk state.
struct CategorySeed {
    const char* key;
    const char* name;
    const char* description;
    std::int64_t bytes; // without listed parts: the whole; with parts: what the unlisted ones hold
    bool deep;
};

// The order here is the order of the scan's answer and of the steps progress reports. Seven rows
// are not deep, so a quick scan has 7 steps and a deep one has all 27. The keys matter beyond
// display: seedParts picks its branch by them, and clean requests name them, so a changed key must
// change in both places.
constexpr CategorySeed kCategories[] = {
    {"temp", "Temporary files", "Files apps leave in your temporary folder and forget.", 612 * kMiB, false},
    {"browser", "Browser cache", "Pages and pictures your browsers keep to load sites faster.", 0, false},
    {"crash", "Crash reports", "Reports apps wrote when they stopped unexpectedly.", 0, false},
    {"windows_temp", "Windows temporary files", "Files Windows itself left behind.", 238 * kMiB, false},
    {"shaders", "Graphics caches", "Shader caches your games and graphics driver rebuild when needed.", 0,
     false},
    {"app_caches", "App caches", "Caches of the apps you use, rebuilt when they need them.", 0, false},
    {"recycle", "Recycle Bin", "Files you deleted that still take up space.", 1'310 * kMiB, false},
    {"update_cache", "Windows Update cache", "Update files Windows has already installed.", 2'150 * kMiB,
     true},
    {"ide_caches", "Developer and creative app caches", "Indexes and caches of Android Studio and others.", 0,
     true},
    {"dev_caches", "Developer caches", "Package caches of npm, pip, Gradle and Maven.", 0, true},
    {"windows_system", "Windows system files", "Old logs and memory dumps Windows keeps.", 420 * kMiB, true},
    {"android_emulators", "Android emulator data", "Snapshots of Android emulators.", 1'840 * kMiB, true},
    {"docker", "Docker", "Unused Docker images and build cache.", 3'260 * kMiB, true},
    {"jenkins", "Jenkins workspaces", "Workspaces of finished Jenkins builds.", 0, true},
    {"conda", "Conda package downloads", "Packages Conda downloaded and installed.", 905 * kMiB, true},
    {"iphone_backups", "iPhone and iPad backups", "Backups of devices you no longer sync.", 0, true},
    {"android_avds", "Android emulators", "Virtual devices you have not started for months.", 0, true},
    {"sdk_versions", "Older Android SDK versions", "SDK platforms older than the ones you build with.",
     1'120 * kMiB, true},
    {"language_versions", "Older Node.js, Ruby and Python versions", "Versions a newer one replaced.", 0,
     true},
    {"ai_models", "Downloaded AI models", "Model files downloaded by AI tools.", 0, true},
    {"installers", "Old installers", "Installers you already ran, in Downloads.", 0, true},
    {"delivery_opt", "Delivery Optimization cache", "Update pieces shared with other PCs.", 330 * kMiB, true},
    {"thumbnails", "Thumbnail cache", "Pictures Explorer makes of your files.", 96 * kMiB, true},
    {"error_reports", "Pending error reports", "Error reports waiting to be sent.", 57 * kMiB, true},
    {"opera_cache", "Opera browser cache", "Pages and pictures Opera keeps.", 142 * kMiB, true},
    {"partial_downloads", "Unfinished downloads", "Downloads that never finished.", 0, true},
    {"vendor_tools", "Vendor tool leftovers", "Logs of the tools your PC's maker installed.", 76 * kMiB,
     true},
};

// The id is what a clean request sends back and what removals are remembered by, so it must be
// unique within its category.
Json part(const std::string& id, const std::string& section, const std::string& name, const std::string& path,
          std::int64_t bytes) {
    return {{"id", id}, {"section", section}, {"name", name}, {"path", path}, {"bytes", bytes}};
}

std::string key(const Json& category) {
    return category.value("key", "");
}

// Adds the listed parts to a freshly made category, chosen by its key; a category with no branch
// here is left as a plain total. Besides "parts" it may set "more_parts" and "extra", the number
// of parts that are not listed and the bytes they hold.
void seedParts(EngineState& state, Json& c) {
    const std::string home = state.userHome();
    const std::string k = key(c);
    Json parts = Json::array();
    if (k == "browser") {
        // Two browsers' profiles; Chrome is open, so its first profile's cache is in use.
        for (int i = 0; i < 40; ++i) {
            // The first 24 parts are Chrome's and the other 16 are Edge's, and n starts again from
            // 0 for Edge. So i = 5 gives "chrome:Profile 5:Code Cache" (5 % 4 = 1), and i = 24
            // gives "edge:Default:Cache".
            const bool chrome = i < 24;
            const std::string browser = chrome ? "Chrome" : "Edge";
            const int n = chrome ? i : i - 24;
            const std::string profile = n == 0 ? "Default" : "Profile " + std::to_string(n);
            const char* kinds[] = {"Cache", "Code Cache", "GPUCache", "Service Worker"};
            const std::string kind = kinds[i % 4];
            const std::string id = (chrome ? "chrome:" : "edge:") + profile + ":" + kind;
            const std::string path = home + "\\AppData\\Local\\" +
                                     (chrome ? "Google\\Chrome" : "Microsoft\\Edge") + "\\User Data\\" +
                                     profile + "\\" + kind;
            // Sizes fall as i grows: the first part is 44 * 3 = 132 MiB and the last (i = 39) is
            // 15 MiB plus 273 KiB. The small KiB term keeps the sizes from being round numbers.
            Json p = part(id, browser, profile + " · " + kind, path, (44 - i) * 3 * kMiB + i * 7 * kKiB);
            if (i == 0) {
                p["blocked_by"] = "Google Chrome";
            }
            // Gives the note to 8 of the 40 parts: i = 2, 7, 12 and so on up to 37.
            if (i % 5 == 2) {
                p["note"] = "Sites load a little slower the first time after this.";
            }
            parts.push_back(std::move(p));
        }
        c["more_parts"] = 120;
        c["extra"] = 96 * kMiB; // what the unlisted ones hold
    } else if (k == "shaders") {
        parts.push_back(part("steam:shadercache", "Games", "Steam shader cache",
                             "C:\\Program Files (x86)\\Steam\\steamapps\\shadercache", 684 * kMiB));
        // Marks the part just pushed, so this has to stay directly after its push_back.
        parts.back()["blocked_by"] = "Steam";
        parts.push_back(part("epic:shadercache", "Games", "Epic Games shader cache",
                             home + "\\AppData\\Local\\EpicGamesLauncher\\Saved\\webcache_4430", 212 * kMiB));
        parts.back()["blocked_by"] = "Epic Games Launcher";
    } else if (k == "app_caches") {
        const char* apps[] = {"Spotify", "Microsoft Teams", "Discord", "Slack", "Zoom", "Figma"};
        for (int i = 0; i < 6; ++i) {
            parts.push_back(part(std::string("app:") + apps[i] + ":cache", "Apps", apps[i],
                                 home + "\\AppData\\Roaming\\" + apps[i] + "\\Cache\\Cache_Data",
                                 (180 - 25 * i) * kMiB));
        }
        // Index 2 is Discord in the apps array above; reordering that array would put the mark on
        // another app's part.
        parts[2]["blocked_by"] = "Discord";
    } else if (k == "ide_caches") {
        parts.push_back(
            part("studio:caches", "Android Studio", "Android Studio caches",
                 home + "\\AppData\\Local\\Google\\AndroidStudio2023.1\\caches\\modules-2\\files-2.1",
                 1'420 * kMiB));
        parts.push_back(part("studio:index", "Android Studio", "Android Studio index",
                             home + "\\AppData\\Local\\Google\\AndroidStudio2023.1\\index", 610 * kMiB));
        parts.push_back(part("vscode:cache", "Visual Studio Code", "Code cache",
                             home + "\\AppData\\Roaming\\Code\\Cache", 230 * kMiB));
    } else if (k == "dev_caches") {
        parts.push_back(part("npm cache", "Packages", "npm cache",
                             home + "\\AppData\\Local\\npm-cache\\_cacache", 880 * kMiB));
        parts.push_back(
            part("pip cache", "Packages", "pip cache", home + "\\AppData\\Local\\pip\\cache", 410 * kMiB));
        parts.push_back(
            part("gradle caches", "Packages", "Gradle caches", home + "\\.gradle\\caches", 1'260 * kMiB));
        // With the three listed parts at 880 + 410 + 1260 = 2550 MiB, the 35 MiB of unlisted ones
        // bring a scan's total to 2585 MiB.
        c["more_parts"] = 3;
        c["extra"] = 35 * kMiB;
    } else if (k == "jenkins") {
        for (int i = 1; i <= 4; ++i) {
            parts.push_back(part("ws:" + std::to_string(i), "Workspaces",
                                 "build-" + std::to_string(i) + " workspace",
                                 "C:\\ProgramData\\Jenkins\\.jenkins\\workspace\\build-" + std::to_string(i),
                                 (300 + 40 * i) * kMiB));
        }
    } else if (k == "iphone_backups") {
        parts.push_back(part("backup:iPhone 12", "Backups", "Sam's iPhone 12, March",
                             home + "\\Apple\\MobileSync\\Backup\\00008101-000A3C2E0E22001E", 3'940 * kMiB));
    } else if (k == "android_avds") {
        parts.push_back(part("avd:Pixel_4_API_30", "Devices", "Pixel 4 (API 30)",
                             home + "\\.android\\avd\\Pixel_4_API_30.avd", 2'310 * kMiB));
        parts.push_back(part("avd:Nexus_5X_API_28", "Devices", "Nexus 5X (API 28)",
                             home + "\\.android\\avd\\Nexus_5X_API_28.avd", 1'480 * kMiB));
    } else if (k == "language_versions") {
        parts.push_back(part("node:16.20.2", "Node.js", "Node.js 16.20.2",
                             home + "\\AppData\\Roaming\\nvm\\v16.20.2", 82 * kMiB));
        parts.push_back(part("python:3.8", "Python", "Python 3.8",
                             home + "\\AppData\\Local\\Programs\\Python\\Python38", 118 * kMiB));
        parts.push_back(part("ruby:2.7", "Ruby", "Ruby 2.7", "C:\\Ruby27-x64", 96 * kMiB));
    } else if (k == "ai_models") {
        parts.push_back(
            part("models:llama", "Models", "llama-2-7b.Q4_K_M.gguf",
                 home + "\\.cache\\lm-studio\\models\\TheBloke\\Llama-2-7B-GGUF\\llama-2-7b.Q4_K_M.gguf",
                 3'891 * kMiB));
    } else if (k == "installers") {
        // Both flags reach the client unchanged in the scan's answer. applyClean does not read
        // them and treats this category like any other with parts.
        c["to_bin"] = true;
        c["default_on"] = false;
        const char* files[] = {"VSCodeUserSetup-x64-1.85.1.exe", "ChromeSetup.exe", "python-3.12.1-amd64.exe",
                               "Docker Desktop Installer.exe"};
        // Matched to files by index, so the two arrays and the loop's count of 4 have to change
        // together.
        const std::int64_t sizes[] = {92 * kMiB, 11 * kMiB, 26 * kMiB, 540 * kMiB};
        for (int i = 0; i < 4; ++i) {
            parts.push_back(part(std::string("download:") + files[i], "Downloads", files[i],
                                 home + "\\Downloads\\" + files[i], sizes[i]));
        }
    } else if (k == "partial_downloads") {
        parts.push_back(part("partial:ubuntu", "Downloads", "ubuntu-22.04.3-desktop-amd64.iso.crdownload",
                             home + "\\Downloads\\ubuntu-22.04.3-desktop-amd64.iso.crdownload",
                             1'730 * kMiB));
    }
    // The presence of "parts" is what measured and applyClean branch on, so a category without any
    // must not get an empty array: it would then be summed from its parts and lose its own
    // "bytes".
    if (!parts.empty()) {
        c["parts"] = std::move(parts);
    }
}

// Builds the full catalogue at engine start. Scans and cleans only read it, and measured works out
// what is left from it each time; raiseJunkScenario is the one other place here that changes it.
void seedJunk(EngineState& state) {
    auto& catalogue = state.junk.catalogue;
    // Seeding again replaces the list instead of adding every category a second time.
    catalogue.clear();
    for (const CategorySeed& seed : kCategories) {
        Json c = {
            {"key", seed.key}, {"name", seed.name}, {"description", seed.description}, {"bytes", seed.bytes}};
        // Only deep categories carry "mode"; scanResult reads a missing one as part of every scan.
        if (seed.deep) {
            c["mode"] = "deep";
        }
        seedParts(state, c);
        catalogue.push_back(std::move(c));
    }
}

// Part ids are only unique within their category, so removals are stored under both. The line
// break keeps the two halves from running together: without it, "a" with "bc" and "ab" with "c"
// would give the same key.
std::string partKey(const std::string& category, const std::string& id) {
    return category + "\n" + id;
}

// The category as a scan would find it now, with what cleans removed taken away.
Json measured(const EngineState& state, const Json& seed) {
    const auto& junk = state.junk;
    const std::string k = key(seed);
    Json c = seed;
    // "extra" is bookkeeping for the total and stays out of the answer. Code that needs it has to
    // read it from the catalogue entry, as applyClean does.
    c.erase("extra");
    const bool emptied = junk.emptied.count(k) > 0;
    // An emptied category without parts stays in the list at 0 bytes; it does not disappear.
    if (!seed.contains("parts")) {
        if (emptied) {
            c["bytes"] = 0;
        }
        return c;
    }
    Json parts = Json::array();
    std::int64_t total = 0;
    for (const Json& p : seed["parts"]) {
        if (junk.removedParts.count(partKey(k, p.value("id", "")))) {
            continue;
        }
        total += p.value("bytes", std::int64_t{0});
        parts.push_back(p);
    }
    // Emptied means the unlisted rest is gone too, so neither its count nor its bytes are shown.
    // Listed parts can still remain, because those in use survive a clean: after a whole clean of
    // "browser" the next scan shows one part of 132 MiB.
    if (emptied) {
        c.erase("more_parts");
    } else {
        total += seed.value("extra", std::int64_t{0});
    }
    c["parts"] = std::move(parts);
    // Replaces the catalogue's own "bytes" with the sum of the remaining parts and, until the
    // category is emptied, the unlisted rest.
    c["bytes"] = total;
    return c;
}

// Runs twice for each scan: at the start, to give progress something to count through, and at the
// end, for the answer itself. Catalogue order is kept.
std::vector<Json> scanResult(const EngineState& state, bool deep) {
    std::vector<Json> list;
    for (const Json& seed : state.junk.catalogue) {
        if (seed.value("mode", "") == "deep" && !deep) {
            continue;
        }
        list.push_back(measured(state, seed));
    }
    return list;
}

// Looks in the last finished scan's list, not in the catalogue. The pointer goes into
// state.junk.listed and is good only until another scan replaces that list.
const Json* listedCategory(const EngineState& state, const std::string& k) {
    for (const Json& c : state.junk.listed) {
        if (key(c) == k) {
            return &c;
        }
    }
    return nullptr;
}

// Checks the clean body against the last scan's list; refuses with 422 for anything it did not
// list.
void checkClean(const EngineState& state, const Json& body) {
    const std::vector<std::string> keys = textList(body, "keys");
    if (keys.empty()) {
        throw Refusal(422, "Choose at least one category to clean.");
    }
    for (const std::string& k : keys) {
        if (!listedCategory(state, k)) {
            throw Refusal(422, "\"" + k + "\" was not found by the last scan. Scan again first.");
        }
    }
    const auto parts = body.find("parts");
    // A null "parts" counts as left out, which means every chosen category is cleaned whole;
    // applyClean reads it the same way.
    if (parts == body.end() || parts->is_null()) {
        return;
    }
    if (!parts->is_object()) {
        throw Refusal(422, "\"parts\" must map categories to lists of part ids.");
    }
    for (const auto& [k, ids] : parts->items()) {
        const Json* category = listedCategory(state, k);
        if (!category || std::find(keys.begin(), keys.end(), k) == keys.end()) {
            throw Refusal(422, "\"" + k + "\" in \"parts\" is not one of the chosen categories.");
        }
        if (!ids.is_array()) {
            throw Refusal(422, "\"parts\" must map categories to lists of part ids.");
        }
        for (const Json& id : ids) {
            const bool listed =
                id.is_string() && std::any_of((*category)["parts"].begin(), (*category)["parts"].end(),
                                              [&](const Json& p) { return p.value("id", "") == id; });
            if (!listed) {
                throw Refusal(422,
                              "A part of \"" + k + "\" was not found by the last scan. Scan again first.");
            }
        }
    }
}

// Removes what the body chose, except parts in use; gives the clean's answer.
Json applyClean(EngineState& state, const Json& body) {
    auto& junk = state.junk;
    std::int64_t freed = 0;
    std::int64_t skipped = 0;
    std::vector<std::string> blockedBy;
    const Json parts = body.contains("parts") && body["parts"].is_object() ? body["parts"] : Json::object();
    // Does more than test: each part in use also adds to skipped, and its app is named once
    // however many of its parts were left. Call it once per part.
    auto blocked = [&](const Json& p) {
        const std::string by = p.value("blocked_by", "");
        if (by.empty()) {
            return false;
        }
        skipped += 3; // the files of a part in use
        if (std::find(blockedBy.begin(), blockedBy.end(), by) == blockedBy.end()) {
            blockedBy.push_back(by);
        }
        return true;
    };
    for (const std::string& k : textList(body, "keys")) {
        const auto seed = std::find_if(junk.catalogue.begin(), junk.catalogue.end(),
                                       [&](const Json& c) { return key(c) == k; });
        if (seed == junk.catalogue.end()) {
            continue;
        }
        // A copy, so recording removals in the loop below cannot disturb the parts being walked. A
        // key sent twice frees nothing the second time, since this already leaves out what the
        // first pass removed.
        const Json now = measured(state, *seed);
        if (!now.contains("parts")) {
            freed += now.value("bytes", std::int64_t{0});
            junk.emptied.insert(k);
            continue;
        }
        // A category missing from "parts" is cleaned whole, while one with an empty list is not:
        // nothing in it is chosen, so nothing is removed.
        const bool whole = !parts.contains(k);
        for (const Json& p : now["parts"]) {
            const std::string id = p.value("id", "");
            // A part in use stays, sent or not, and is named as left for later.
            if (blocked(p)) {
                continue;
            }
            const Json& chosen = whole ? Json::array() : parts[k];
            if (!whole && std::find(chosen.begin(), chosen.end(), Json(id)) == chosen.end()) {
                continue;
            }
            freed += p.value("bytes", std::int64_t{0});
            junk.removedParts.insert(partKey(k, id));
        }
        // Unlisted parts go only with a whole clean; sending the id of every listed part still
        // leaves them. The bytes come from the catalogue entry because measured strips "extra",
        // and the emptied check keeps them from being counted again in a later clean.
        if (whole && !junk.emptied.count(k)) {
            freed += seed->value("extra", std::int64_t{0});
            junk.emptied.insert(k);
        }
    }
    return {{"freed_bytes", freed}, {"skipped", skipped}, {"blocked_by", blockedBy}};
}

// Works out progress from the clock alone: elapsed time is spread evenly over the categories,
// whatever their size. It reads the list made when the scan began, so a clean during the scan does
// not make the found bytes jump back. The state is not const because each read advances pathReads.
Json progressJson(EngineState& state) {
    auto& junk = state.junk;
    // Once the end time has passed the scan counts as over, even if its waiting answer has not yet
    // cleared the flag.
    if (!junk.scanRunning || state.now >= junk.scanEnds) {
        return {{"scanning", false}};
    }
    const auto& cats = junk.scanCats;
    const int steps = static_cast<int>(cats.size());
    // Divides as doubles, since whole-number division would give 0 for the entire scan; the max
    // keeps the divisor from being 0.
    const double share = static_cast<double>(state.now - junk.scanStart) /
                         static_cast<double>(std::max<SimTime>(1, junk.scanEnds - junk.scanStart));
    // Steps count from 1. Halfway through a quick scan of 7 categories share * steps is 3.5, so
    // step is 4 and within below is 0.5: found is the first three categories in full plus half of
    // the fourth's 238 MiB. The clamp keeps the index within the list if rounding reaches the end.
    const int step = std::clamp(static_cast<int>(share * steps) + 1, 1, steps);
    std::int64_t found = 0;
    for (int i = 0; i < step - 1; ++i) {
        found += cats[static_cast<std::size_t>(i)].value("bytes", std::int64_t{0});
    }
    const Json& current = cats[static_cast<std::size_t>(step - 1)];
    const double within = share * steps - (step - 1);
    found += static_cast<std::int64_t>(within * static_cast<double>(current.value("bytes", std::int64_t{0})));
    // A new path on every read, under a folder of the category being checked.
    const std::uint64_t n = ++junk.pathReads;
    std::string path = state.userHome() + "\\AppData\\Local\\Temp";
    if (current.contains("parts") && !current["parts"].empty()) {
        // Goes round the category's parts as the counter grows; a category without parts shows the
        // temporary folder instead.
        const Json& p = current["parts"][n % current["parts"].size()];
        path = p.value("path", path);
    }
    path += "\\f" + std::to_string(n) + ".tmp";
    return {{"scanning", true},    {"steps", steps}, {"step", step},  {"category", current.value("name", "")},
            {"key", key(current)}, {"path", path},   {"found", found}};
}

} // namespace

// Swaps the parts of "app_caches" for 2000 generated ones and returns true; any other name returns
// false and changes nothing. It edits the catalogue, so seedJunk must have run first, and the new
// parts show once a scan finishes.
bool raiseJunkScenario(EngineState& state, const std::string& name) {
    if (name != "junk-many-parts") {
        return false;
    }
    for (Json& c : state.junk.catalogue) {
        if (key(c) != "app_caches") {
            continue;
        }
        Json parts = Json::array();
        // Half the parts go under "Apps" and half under "Helpers". Sizes fall steadily from 2000 *
        // 37 + 4 = 74004 KiB to 41 KiB, so no two are equal. The ids are the same each time, so
        // parts already cleaned stay gone if the scenario is raised again.
        for (int i = 0; i < 2000; ++i) {
            const std::string n = std::to_string(i + 1);
            parts.push_back(part("app:" + n + ":cache", i < 1000 ? "Apps" : "Helpers", "App " + n + " cache",
                                 state.userHome() + "\\AppData\\Local\\Vendor " + n + "\\Cache\\Data",
                                 (2000 - i) * 37 * kKiB + 4 * kKiB));
        }
        c["parts"] = std::move(parts);
    }
    return true;
}

// Both waiting routes work alike: the handler checks the request, records the job with its end
// time and returns two functions, one that tells when the wait is over and one that then makes the
// answer. They capture only the job's id and read the rest from the state they are given.
void addJunkRoutes(Routes& routes) {
    routes.onStart(seedJunk);

    routes.getWaiting("/speed/junk", [](EngineState& state, const Call& call) {
        const auto it = call.query.find("mode");
        const std::string mode = it == call.query.end() ? "" : it->second;
        if (mode != "quick" && mode != "deep") {
            throw Refusal(422, "The scan mode must be quick or deep.");
        }
        auto& junk = state.junk;
        // Tests the time as well as the flag, because the flag is cleared only when the waiting
        // answer is made; a scan past its end time does not hold up a new one.
        if (junk.scanRunning && state.now < junk.scanEnds) {
            throw Refusal(409, "A junk scan is already running.");
        }
        const bool deep = mode == "deep";
        junk.scanRunning = true;
        junk.scanDeep = deep;
        junk.scanStart = state.now;
        junk.scanEnds = state.now + (deep ? state.rng.between(10, 40) : state.rng.between(3, 8)) * kSecond;
        // Scans and cleans draw from the same counter, so a number is not shared between the two.
        junk.scanId = junk.nextJob++;
        junk.scanCats = scanResult(state, deep);
        const std::uint64_t id = junk.scanId;
        // The wait also ends if another scan has taken over, which shows as a different scanId.
        return Waiting{[id](const EngineState& s) { return s.junk.scanId != id || s.now >= s.junk.scanEnds; },
                       [id](EngineState& s) {
                           auto& j = s.junk;
                           // Clears the flag only for its own scan, so a late answer cannot mark a
                           // newer scan as finished.
                           if (j.scanId == id) {
                               j.scanRunning = false;
                           }
                           // What was cleaned meanwhile is not found any more.
                           j.listed = scanResult(s, j.scanDeep);
                           Json list = Json::array();
                           for (const Json& c : j.listed) {
                               list.push_back(c);
                           }
                           return Reply{200, list};
                       }};
    });

    routes.get("/speed/junk/progress", [](EngineState& state, const Call&) {
        return Reply{200, progressJson(state)};
    });

    routes.postWaiting("/speed/clean", [](EngineState& state, const Call& call) {
        const Json& body = objectBody(call);
        auto& junk = state.junk;
        // Comes before the running check, so a bad body gets 422 even while another clean is under
        // way.
        checkClean(state, body);
        if (junk.clean.running) {
            throw Refusal(409, "A clean is already running.");
        }
        // The values are the job's id, running, cancelled and the end time, 3 to 10 seconds from
        // now.
        junk.clean = {junk.nextJob++, true, false, state.now + state.rng.between(3, 10) * kSecond};
        // Kept in the state because the clean is applied only when the wait ends, and the function
        // that does it is given nothing but the state.
        junk.cleanBody = body;
        const std::uint64_t id = junk.clean.id;
        return Waiting{[id](const EngineState& s) {
                           const WaitedJob& job = s.junk.clean;
                           // A cancel clears running, so the waiting request is answered then and
                           // not at endsAt.
                           return job.id != id || !job.running || s.now >= job.endsAt;
                       },
                       [id](EngineState& s) {
                           WaitedJob& job = s.junk.clean;
                           // Checked before anything is removed: a cancelled clean is refused with
                           // 409 and leaves the junk state as it was.
                           if (job.id != id || !job.running || job.cancelled) {
                               throw Refusal(409, "The clean was cancelled.");
                           }
                           job.running = false;
                           return Reply{200, applyClean(s, s.junk.cleanBody)};
                       }};
    });

    // There is nothing to undo, since applyClean runs only at the end of the wait. With no clean
    // running this still answers 200, with cancelled false, and leaves the job alone.
    routes.post("/speed/clean/cancel", [](EngineState& state, const Call&) {
        WaitedJob& job = state.junk.clean;
        const bool wasRunning = job.running;
        if (wasRunning) {
            job.running = false;
            job.cancelled = true;
        }
        return Reply{200, {{"cancelled", wasRunning}}};
    });
}

} // namespace talvix::demo
