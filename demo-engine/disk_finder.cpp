// The large-file and duplicate finder's computer: POST and GET /speed/disk/{kind} ("large" or
// "duplicates"), a search of 5-20 s (simulated) whose job the engine keeps until the next one,
// and POST /speed/recycle (an answer that waits). Nothing real is read or moved: the files are a
// made-up list from the seed, and a moved or shredded path leaves every result for good.

#include "routes.h"

#include <algorithm>
#include <array>

namespace talvix::demo {

namespace {

// Returns the stored search itself, so the POST handler changes the engine's state through it. Any
// other kind ends the request with a 404.
FinderSearch& search(EngineState& state, const std::string& kind) {
    if (kind == "large") {
        return state.finder.large;
    }
    if (kind == "duplicates") {
        return state.finder.duplicates;
    }
    throw Refusal(404, "There is no such search. Use large or duplicates.");
}

// Seconds since 1970, as the finder's "modified" is.
std::int64_t secondsAgo(const EngineState& state, std::int64_t days, std::int64_t extra) {
    // Whole days are taken off in simulated time; extra is in seconds, so it comes off after the
    // division.
    return (state.now - days * kDay) / kSecond - extra;
}

// Builds the 30 large files, biggest first, and marks one as in use. Paths and sizes depend only
// on the home folder and the seed, while the modified times are counted back from the present
// simulated time.
Json largeFiles(EngineState& state) {
    const std::string home = state.userHome();
    static constexpr std::array<const char*, 10> kFolders = {
        "\\Videos\\Captures\\",
        "\\Downloads\\",
        "\\Documents\\Virtual Machines\\Windows 11 Dev Environment\\Virtual Hard Disks\\",
        "\\Videos\\Family\\Summer holiday in Portugal 2023\\Raw footage from the drone\\",
        "\\Downloads\\Installers\\",
        "\\Documents\\Projects\\Client work\\Brightwater Renovation Final Deliverables\\Renders\\",
        "\\Pictures\\Lightroom Backups\\Catalog Backups\\",
        "\\Music\\Recordings\\",
        "\\OneDrive\\Archive\\Old laptop backup (do not delete until checked)\\",
        "\\Desktop\\",
    };
    static constexpr std::array<const char*, 10> kNames = {
        "Stream recording.mkv", "Windows11_23H2_English_x64.iso",       "Windows 11 Dev.vhdx",
        "DJI_0042.MP4",         "VisualStudioSetup offline layout.zip", "Kitchen walkthrough 4K final v3.mov",
        "Catalog backup.zip",   "Band practice multitrack.wav",         "Laptop image.tib",
        "Screen capture.mp4",
    };
    // A generator of its own, not state.rng: a repeated search must list the same paths whatever
    // else has drawn numbers meanwhile, or the record of gone files would no longer match.
    Rng rng(state.seed * 31 + 7);
    Json files = Json::array();
    for (int i = 0; i < 30; ++i) {
        std::string name = kNames[i % kNames.size()];
        // Folder and name repeat together after ten files, so later rounds need a suffix to keep
        // paths distinct: i = 13 gives "DJI_0042 (2).MP4" and i = 23 gives "DJI_0042 (3).MP4".
        if (i >= 10) {
            const auto dot = name.rfind('.');
            name = name.substr(0, dot) + " (" + std::to_string(i / 10 + 1) + ")" + name.substr(dot);
        }
        const std::string path = home + kFolders[i % kFolders.size()] + name;
        // The first term alone is at least 101 MiB, so no file falls below that size.
        const std::int64_t bytes = (101 + rng.between(0, 7800)) * kMiB + rng.between(0, kMiB);
        files.push_back({{"path", path},
                         {"bytes", bytes},
                         {"modified", secondsAgo(state, rng.between(1, 1400), rng.between(0, 86399))}});
    }
    std::sort(files.begin(), files.end(), [](const Json& a, const Json& b) {
        return a["bytes"].get<std::int64_t>() > b["bytes"].get<std::int64_t>();
    });
    // The second largest file is the one that can't be moved. It is picked before prune runs, so
    // it stays the same file after others are gone.
    state.finder.inUse.insert(files[1]["path"].get<std::string>());
    return files;
}

// Builds the duplicate sets from a seeded generator of its own, most wasted space first. In the
// normal list the number of copies follows from the index: i = 1 has three, i = 4 has four, and i
// = 13 has four as well, because the test for four comes first.
Json duplicateSets(EngineState& state) {
    const std::string home = state.userHome();
    static constexpr std::array<const char*, 8> kFolders = {
        "\\Downloads\\",
        "\\Documents\\",
        "\\Pictures\\Phone import\\2022\\",
        "\\Pictures\\Camera Roll\\",
        "\\OneDrive\\Documents\\Taxes and household paperwork\\Scanned letters\\",
        "\\Desktop\\Sort later\\",
        "\\Music\\iTunes\\iTunes Media\\Music\\Unknown Artist\\Unknown Album\\",
        "\\Documents\\Backups\\Copy of Documents from the old PC\\",
    };
    static constexpr std::array<const char*, 8> kNames = {
        "IMG_%.jpg",   "Budget %.xlsx", "Scan %.pdf",          "Holiday video %.mp4",
        "Track %.mp3", "Invoice %.pdf", "Presentation %.pptx", "Setup %.exe",
    };
    const int sets = state.finder.many ? 5000 : 200;
    Rng rng(state.seed * 131 + 3);
    Json out = Json::array();
    for (int i = 0; i < sets; ++i) {
        std::string name = kNames[i % kNames.size()];
        // The running number keeps the names of different sets apart: i = 0 gives IMG_1000.jpg and
        // i = 8 gives IMG_1008.jpg.
        name.replace(name.find('%'), 1, std::to_string(1000 + i));
        // The many sets come in threes: 15,000 files.
        const int copies = state.finder.many ? 3 : i % 9 == 4 ? 4 : i % 4 == 1 ? 3 : 2;
        // One set in 25 may reach 900 MiB, so a few big ones can stand out; the rest stay within
        // 40 MiB.
        const std::int64_t bytes = rng.between(40'000, i % 25 == 0 ? 900 * kMiB : 40 * kMiB);
        // Oldest first: the one to keep.
        std::int64_t modified = secondsAgo(state, rng.between(200, 2000), rng.between(0, 86399));
        const auto first = static_cast<std::size_t>(rng.between(0, kFolders.size() - 1));
        Json list = Json::array();
        for (int c = 0; c < copies; ++c) {
            // Steps of three through eight folders don't repeat before the eighth copy. From
            // folder 6, four copies land in 6, 1, 4 and 7, so the same name never gives the same
            // path twice.
            const std::string folder = kFolders[(first + static_cast<std::size_t>(c) * 3) % kFolders.size()];
            std::string copy = name;
            if (c >= static_cast<int>(kFolders.size())) {
                copy = "Copy " + std::to_string(c) + " of " + name;
            }
            list.push_back({{"path", home + folder + copy}, {"modified", modified}});
            // Each further copy is at least an hour newer, which keeps the list oldest first.
            modified += rng.between(3600, 200 * 86400);
        }
        // One copy is worth keeping, so three copies of 10 MB waste 20 MB.
        out.push_back({{"bytes", bytes}, {"wasted", bytes * (copies - 1)}, {"files", list}});
    }
    std::stable_sort(out.begin(), out.end(), [](const Json& a, const Json& b) {
        return a["wasted"].get<std::int64_t>() > b["wasted"].get<std::int64_t>();
    });
    // The second file of the top set is a newer copy, not the one to keep, so cleaning up that set
    // runs into a file in use.
    state.finder.inUse.insert(out[0]["files"][1]["path"].get<std::string>());
    return out;
}

// What a result still lists once `gone` is taken out; sets left with one file go.
void prune(FinderData& f) {
    // Both results are pruned whichever search a path came from, since the same record of gone
    // files covers the two.
    Json& large = f.large.result;
    large.erase(std::remove_if(large.begin(), large.end(),
                               [&](const Json& e) { return f.gone.count(e["path"].get<std::string>()) > 0; }),
                large.end());
    Json& sets = f.duplicates.result;
    for (Json& set : sets) {
        Json& files = set["files"];
        files.erase(
            std::remove_if(files.begin(), files.end(),
                           [&](const Json& e) { return f.gone.count(e["path"].get<std::string>()) > 0; }),
            files.end());
        const auto copies = static_cast<std::int64_t>(files.size());
        // The space wasted shrinks with the copies: four files of 10 MB with two gone leave 10 MB.
        // The lower bound covers a set with no files left, where copies - 1 would be negative.
        set["wasted"] = set["bytes"].get<std::int64_t>() * std::max<std::int64_t>(0, copies - 1);
    }
    sets.erase(std::remove_if(sets.begin(), sets.end(), [](const Json& s) { return s["files"].size() < 2; }),
               sets.end());
}

void finish(EngineState& state, FinderSearch& s, bool large) {
    // Read when the search ends, so a failure scenario raised while it runs still takes effect.
    if (state.finder.fails) {
        s.state = "failed";
        s.result = Json::array();
        return;
    }
    s.state = "done";
    s.result = large ? largeFiles(state) : duplicateSets(state);
    // The list was just rebuilt from the seed and holds moved and shredded files again; this takes
    // them out.
    prune(state.finder);
}

void advanceFinder(EngineState& state) {
    for (const bool large : {true, false}) {
        FinderSearch& s = large ? state.finder.large : state.finder.duplicates;
        // Only a running search can finish, so a result is built once for each start and not on
        // every advance.
        if (s.state == "running" && state.now >= s.endsAt) {
            finish(state, s, large);
        }
    }
}

// The answer for GET and POST alike. An idle search has only its state; the others add the count
// of scanned files and a result, and a failed one adds a message.
Json jobJson(const EngineState& state, const FinderSearch& s) {
    Json job = {{"state", s.state}};
    if (s.state == "idle") {
        return job;
    }
    std::int64_t scanned = s.files;
    if (s.state == "running") {
        // Progress is the elapsed share of the planned time: 5 s into a 20 s search of 80,000
        // files shows 20,000. The lower bound of 1 prevents a division by zero.
        const double share =
            double(state.now - s.startedAt) / double(std::max<SimTime>(1, s.endsAt - s.startedAt));
        scanned = static_cast<std::int64_t>(double(s.files) * std::clamp(share, 0.0, 1.0));
    }
    job["scanned"] = scanned;
    if (s.state == "failed") {
        job["message"] = "The search could not read your folders.";
    }
    job["result"] = s.state == "running" ? Json::array() : s.result;
    return job;
}

// The file a path names in the finished results, or none.
const Json* listed(const EngineState& state, const std::string& path) {
    // The entry returned is the one that holds "bytes". The pointer leads into the stored results,
    // so it must not be used after a prune or a new search.
    for (const Json& e : state.finder.large.result) {
        if (e["path"] == path) {
            return &e;
        }
    }
    for (const Json& set : state.finder.duplicates.result) {
        for (const Json& e : set["files"]) {
            if (e["path"] == path) {
                // The size of a duplicate is kept once on its set, so the set is returned and not
                // the file.
                return &set;
            }
        }
    }
    return nullptr;
}

Json recycle(EngineState& state, const std::vector<std::string>& paths) {
    std::int64_t moved = 0;
    std::int64_t freed = 0;
    Json failed = Json::array();
    std::vector<std::string> gone;
    for (const std::string& path : paths) {
        const Json* entry = listed(state, path);
        // A path named twice in one request is moved and counted once.
        if (!entry || std::find(gone.begin(), gone.end(), path) != gone.end()) {
            continue; // only what the searches listed moves
        }
        if (state.finder.inUse.count(path) > 0) {
            failed.push_back(path);
            continue;
        }
        ++moved;
        freed += (*entry)["bytes"].get<std::int64_t>();
        gone.push_back(path);
    }
    // Taken out only after the loop. If both files of a pair are named, removing the first at once
    // would drop the whole set, and the second would no longer be found or counted.
    finderFilesGone(state, gone);
    return {{"moved", moved}, {"freed_bytes", freed}, {"failed", failed}};
}

} // namespace

bool finderFileInUse(const EngineState& state, const std::string& path) {
    return state.finder.inUse.count(path) > 0;
}

// Empty for a path that neither result lists, which is different from a size of zero.
std::optional<std::int64_t> finderFileBytes(const EngineState& state, const std::string& path) {
    if (const Json* entry = listed(state, path)) {
        return (*entry)["bytes"].get<std::int64_t>();
    }
    return std::nullopt;
}

void finderFilesGone(EngineState& state, const std::vector<std::string>& paths) {
    // The record outlives the results, so a later search leaves these paths out too.
    state.finder.gone.insert(paths.begin(), paths.end());
    prune(state.finder);
}

// Sets a flag for later steps to read; lists already built stay as they are. An unknown name
// changes nothing and returns false.
bool raiseFinderScenario(EngineState& state, const std::string& name) {
    if (name == "finder-fails") {
        state.finder.fails = true;
    } else if (name == "finder-many") {
        state.finder.many = true;
    } else if (name == "shred-without-bytes") {
        state.finder.shredWithoutBytes = true;
    } else {
        return false;
    }
    return true;
}

void addFinderRoutes(Routes& routes) {
    routes.onAdvance(advanceFinder);

    routes.get("/speed/disk/{kind}", [](EngineState& state, const Call& call) {
        return Reply{200, jobJson(state, search(state, call.arg("kind")))};
    });
    routes.post("/speed/disk/{kind}", [](EngineState& state, const Call& call) {
        FinderSearch& s = search(state, call.arg("kind"));
        // A search that runs goes on; a new one starts otherwise.
        if (s.state != "running") {
            s.state = "running";
            s.startedAt = state.now;
            s.endsAt = state.now + state.rng.between(5, 20) * kSecond;
            s.files = state.rng.between(40'000, 160'000) * (state.finder.many ? 4 : 1);
            // The old list goes at once, so until the search is done, its files can be moved only
            // if the other result lists them.
            s.result = Json::array();
        }
        return Reply{200, jobJson(state, s)};
    });
    routes.postWaiting("/speed/recycle", [](EngineState& state, const Call& call) {
        const std::vector<std::string> paths = textList(objectBody(call), "paths");
        if (paths.empty()) {
            throw Refusal(422, "\"paths\" must name at least one file.");
        }
        const SimTime endsAt = state.now + state.rng.between(1000, 3000);
        // The first function says when the answer is due, the second does the work then. Files are
        // thus looked up in the results of that later moment. Both capture by value because the
        // locals here are gone by then.
        return Waiting{[endsAt](const EngineState& s) { return s.now >= endsAt; },
                       [paths](EngineState& s) {
                           return Reply{200, recycle(s, paths)};
                       }};
    });
}

} // namespace talvix::demo
