// Scans: POST /scans, GET /scans, GET /scans/{id}, POST /scans/{id}/cancel, and the daily smart
// scan that the engine starts by itself.
//
// A scan is laid out in full when it starts (its length, its number of files and the threats it
// will meet, from its own seed), and every answer is worked out from how far the simulated clock
// has gone since. So a record depends only on the time, never on how often it is read, except
// "current_file", which moves on with every read as a person watching would expect.

#include "scans.h"
#include "routes.h"
#include "text_case.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace talvix::demo {

namespace {

// Counted from the start of the clock. seedHistory places its last scheduled scan exactly one day
// before this moment, so the daily rhythm looks unbroken.
constexpr SimTime kFirstScheduledAfter = 5 * kMinute;
// advanceScans trims down to this number but removes only ended scans, so many running ones can
// exceed it.
constexpr size_t kKeptScans = 100;

// Quick and full scans derive their real length from this value. For custom and usb scans it is
// only reported, because their length is summed over the paths.
int usualSeconds(const std::string& kind) {
    if (kind == "quick") {
        return 240;
    }
    if (kind == "full") {
        return 3600;
    }
    if (kind == "usb") {
        return 180;
    }
    return 120;
}

// Accepts both kinds of slash. A path that ends in one, such as "E:\", gives an empty name, which
// looksLikeFile then takes for a folder.
std::string lastSegment(const std::string& path) {
    const auto at = path.find_last_of("\\/");
    return at == std::string::npos ? path : path.substr(at + 1);
}

// Judges by the text alone, without looking at a disk: a dot in the last segment means a file, and
// a colon there means a drive.
bool looksLikeFile(const std::string& path) {
    const std::string name = lastSegment(path);
    return name.find('.') != std::string::npos && name.find(':') == std::string::npos;
}

// Trailing slashes go first, so "E:\" and "E:" both give "E:\autorun.inf". The spelling matters
// because removed files and open threats are looked up by the exact path text.
std::string join(std::string folder, const std::string& name) {
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) {
        folder.pop_back();
    }
    return folder + "\\" + name;
}

// The pool is an index into kNames, so it must stay within that table's rows.
struct FolderKind {
    const char* folder; // "~" stands for the user's home
    int pool;
};

// 0 system, 1 programs, 2 documents, 3 temporary, 4 archives
constexpr std::array<std::array<const char*, 10>, 5> kNames{{
    {"ntdll.dll", "kernel32.dll", "user32.dll", "svchost.exe", "msvcp140.dll", "d3d11.dll",
     "drivers\\ndis.sys", "wbem\\WmiPrvSE.exe", "en-US\\explorer.exe.mui", "shell32.dll"},
    {"chrome.exe", "setup.exe", "update.exe", "vcruntime140.dll", "Qt6Core.dll", "libcrypto-3-x64.dll",
     "uninstall.exe", "resources.pak", "plugins\\codec.dll", "bin\\helper.exe"},
    {"Invoice_2024-03.pdf", "Holiday\\IMG_2231.JPG", "budget.xlsx", "thesis draft.docx", "notes.txt",
     "Scans\\passport.pdf", "song.mp3", "Tax return 2023.pdf", "family.png", "report.pptx"},
    {"~DF3A1B.tmp", "setup.log", "chrome_installer.log", "wct4F2.tmp", "MicrosoftEdgeUpdate.log",
     "cab_1234_5", "TCD8A1.tmp\\data.bin", "msohtmlclip\\clip_image001.png", "dd_vcredist.log",
     "aria-debug.log"},
    {"fonts.zip\\Roboto-Regular.ttf", "photos.zip\\DSC_0042.jpg", "tools.7z\\putty.exe",
     "backup.zip\\contacts.vcf", "drivers.zip\\setup.inf", "game-mod.zip\\mod.dll",
     "old-site.zip\\index.html", "invoices.zip\\March.pdf", "logs.zip\\app.log", "scripts.zip\\build.ps1"},
}};

constexpr std::array<FolderKind, 9> kQuickFolders{{
    {"C:\\Windows\\System32", 0},
    {"C:\\Windows\\SysWOW64", 0},
    {"C:\\Program Files\\Common Files", 1},
    {"~\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup", 1},
    {"~\\Downloads", 2},
    {"~\\Desktop", 2},
    {"~\\AppData\\Local\\Temp", 3},
    {"C:\\Windows\\Temp", 3},
    {"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs", 1},
}};

constexpr std::array<FolderKind, 9> kFullFolders{{
    {"C:\\Program Files\\Mozilla Firefox", 1},
    {"C:\\Program Files (x86)\\Steam\\steamapps\\common", 1},
    {"~\\Documents", 2},
    {"~\\Pictures", 2},
    {"~\\Downloads", 4},
    {"D:\\Backups", 4},
    {"C:\\Windows\\WinSxS\\amd64_microsoft-windows-shell32_31bf3856ad364e35", 0},
    {"~\\AppData\\Local\\Google\\Chrome\\User Data\\Default", 3},
    {"C:\\Program Files\\WindowsApps", 1},
}};

std::string expandHome(const EngineState& state, const char* folder) {
    std::string text = folder;
    if (!text.empty() && text[0] == '~') {
        text = state.userHome() + text.substr(1);
    }
    return text;
}

// The same scan and index give the same path, because the generator is local and seeded from both.
// Nothing is drawn from the engine's shared generator, so showing a file name cannot change later
// scans.
std::string fileAt(const EngineState& state, const Scan& scan, std::uint64_t index) {
    Rng pick(splitMix(scan.seed ^ (index * 0x2545F4914F6CDD1Dull)));
    const auto name = [&](int pool) { return std::string(kNames[pool][pick.next() % kNames[pool].size()]); };
    if (scan.kind == "quick" || scan.kind == "full") {
        const bool wide = scan.kind == "full" && pick.chance(0.5);
        // A full scan takes about half of its names from its own folders and the rest from the
        // quick ones.
        const FolderKind& folder = wide ? kFullFolders[pick.next() % kFullFolders.size()]
                                        : kQuickFolders[pick.next() % kQuickFolders.size()];
        return join(expandHome(state, folder.folder), name(folder.pool));
    }
    // Custom and usb scans need at least one path here, or the remainder would divide by zero;
    // POST /scans refuses an empty list for them.
    const std::string& root = scan.paths[pick.next() % scan.paths.size()];
    if (looksLikeFile(root)) {
        return root;
    }
    // A usb scan draws from pools 2 to 4, a custom scan from the documents in pool 2.
    return join(root, name(scan.kind == "usb" ? 2 + static_cast<int>(pick.next() % 3) : 2));
}

// Starts at the file count plus the polls, so the name can change even when no new file was
// counted. It tries up to eight indexes for a name other than the last one shown. A scan of one
// single file yields the same name each time and settles for it.
std::string currentFile(const EngineState& state, const Scan& scan, std::uint64_t files) {
    std::string file;
    for (std::uint64_t step = 0; step < 8 && (file.empty() || file == scan.lastFile); ++step) {
        file = fileAt(state, scan, files + scan.polls + step);
    }
    scan.lastFile = file;
    return file;
}

// The id stays unset here and in the two makers below; fileThreats gives it when the scan ends.
Threat eicarAt(const std::string& path) {
    Threat t;
    t.path = path;
    t.verdict = "malicious";
    t.name = "EICAR-Test-File";
    t.sentence =
        "This is the EICAR test file, a harmless file that exists to check that antivirus protection works.";
    return t;
}

Threat bundlerAt(const std::string& path) {
    Threat t;
    t.path = path;
    t.verdict = "suspicious";
    t.name = "PUA.Win32.Bundler.OfferCore";
    t.sentence =
        "This installer also puts programs on your computer that you did not ask for, such as toolbars.";
    return t;
}

Threat autorunAt(const std::string& path) {
    Threat t;
    t.path = path;
    t.verdict = "malicious";
    t.name = "Worm.Win32.AutoRun.gen";
    t.sentence =
        "This file starts a program by itself when the drive is plugged in, a trick that USB worms use.";
    return t;
}

// Takes 48 bits as twelve hex digits and draws again while a kept scan has the same id.
std::string newScanId(const EngineState& state, Rng& rng) {
    for (;;) {
        char text[24];
        std::snprintf(text, sizeof text, "%012llx",
                      static_cast<unsigned long long>(rng.next() & 0xFFFFFFFFFFFFull));
        const bool taken = std::any_of(state.scans.scans.begin(), state.scans.scans.end(),
                                       [&](const Scan& s) { return s.id == text; });
        if (!taken) {
            return text;
        }
    }
}

// Lays out the whole scan and returns the stored record, not the local one. The start time is a
// parameter because scheduled and past scans do not begin at state.now.
Scan& createScan(EngineState& state, const std::string& kind, std::vector<std::string> paths,
                 const std::string& trigger, SimTime at) {
    Scan scan;
    scan.seq = state.scans.nextSeq++;
    // The engine's seed and the running number fix the scan's seed. The values below come from one
    // generator in a fixed order, so an extra draw in between changes the ones after it.
    scan.seed = splitMix(state.seed ^ (scan.seq * 0x9E3779B97F4A7C15ull));
    Rng rng(scan.seed);
    scan.id = newScanId(state, rng);
    scan.kind = kind;
    scan.trigger = trigger;
    scan.paths = std::move(paths);
    scan.startedAt = at;
    scan.usualSeconds = usualSeconds(kind);

    const auto present = [&](const std::string& path) { return !state.threats.removedFiles.count(path); };
    if (kind == "quick" || kind == "full") {
        const bool full = kind == "full";
        // The draw is a percentage of the usual time: a quick scan at 85 lasts 240 * 85 / 100 =
        // 204 seconds.
        scan.duration = scan.usualSeconds * kSecond * rng.between(full ? 90 : 85, full ? 115 : 110) / 100;
        scan.totalFiles = full ? rng.between(480000, 720000) : rng.between(16000, 24000);
        // The demo computer keeps the EICAR test file in Downloads, so a scan always has a find.
        const std::string eicar = state.userHome() + "\\Downloads\\eicar.com";
        if (present(eicar)) {
            // The position is a share of the scan's length, from 0.25 up to 0.6, so this find
            // turns up neither at once nor at the very end.
            scan.detections.push_back({0.25 + 0.35 * rng.unit(), eicarAt(eicar)});
        }
        const std::string bundler = state.userHome() + "\\Downloads\\FreeVideoConverter_setup.exe";
        // The chance is drawn before the file is looked up, so that draw is used up whether or not
        // the file was removed.
        if (rng.chance(full ? 0.6 : 0.25) && present(bundler)) {
            scan.detections.push_back({0.1 + 0.8 * rng.unit(), bundlerAt(bundler)});
        }
    } else {
        for (size_t i = 0; i < scan.paths.size(); ++i) {
            const std::string& path = scan.paths[i];
            if (looksLikeFile(path)) {
                scan.duration += 4 * kSecond;
                scan.totalFiles += 1;
            } else if (kind == "usb") {
                scan.duration += rng.between(90, 200) * kSecond;
                scan.totalFiles += rng.between(1200, 5200);
            } else {
                scan.duration += rng.between(60, 150) * kSecond;
                scan.totalFiles += rng.between(900, 4200);
            }
            // Each path gets an equal share of the scan, and its find sits in the middle of it:
            // two paths give 0.25 and 0.75, whatever their own lengths.
            const double at = (static_cast<double>(i) + 0.5) / static_cast<double>(scan.paths.size());
            if (lowered(lastSegment(path)).find("eicar") != std::string::npos ||
                (!looksLikeFile(path) && lowered(path).find("eicar") != std::string::npos)) {
                // A file has to carry the word in its own name. For a folder the whole path
                // counts, and the find is placed inside it: "E:\eicar-tests" gives
                // "E:\eicar-tests\eicar.com".
                const std::string found = looksLikeFile(path) ? path : join(path, "eicar.com");
                if (present(found)) {
                    scan.detections.push_back({at, eicarAt(found)});
                }
            }
            if (kind == "usb" && !looksLikeFile(path) && rng.chance(0.4) &&
                present(join(path, "autorun.inf"))) {
                // Half the path's position puts this ahead of the EICAR find of the same drive:
                // with one drive, 0.25 against 0.5.
                scan.detections.push_back({at * 0.5, autorunAt(join(path, "autorun.inf"))});
            }
        }
    }
    // The time without a percentage is 7 percent of the length, held between 2 and 30 seconds. A
    // single file of 4 seconds gets 2, a scan of 240 seconds gets 16.8, and one of 3600 seconds
    // gets 30.
    scan.estimating = std::clamp<SimTime>(scan.duration * 7 / 100, 2 * kSecond, 30 * kSecond);
    // scanJson stops at the first detection not yet reached, so the list must be in order of
    // position.
    std::sort(scan.detections.begin(), scan.detections.end(),
              [](const Detection& a, const Detection& b) { return a.atFraction < b.atFraction; });
    state.scans.scans.push_back(std::move(scan));
    return state.scans.scans.back();
}

// An ended scan keeps the share at which it stopped; only a running one follows the clock.
double fractionAt(const Scan& scan, SimTime now) {
    if (scan.status != "running") {
        return scan.endFraction;
    }
    if (scan.duration <= 0) {
        // A length of zero counts as done, which also keeps the division below from dividing by
        // zero.
        return 1;
    }
    return std::clamp(static_cast<double>(now - scan.startedAt) / static_cast<double>(scan.duration), 0.0,
                      1.0);
}

std::int64_t filesAt(const Scan& scan, double fraction) {
    return static_cast<std::int64_t>(std::floor(static_cast<double>(scan.totalFiles) * fraction));
}

// Files the scan's threats in the threat store: a file that is already an open threat keeps its
// entry, so scanning twice does not count it twice.
void fileThreats(EngineState& state, Scan& scan) {
    // finish must have set endFraction before this runs. A scan cancelled at 0.4 files a threat at
    // 0.3 but not one at 0.5.
    const double reached = scan.endFraction;
    for (Detection& d : scan.detections) {
        // A detection that already has an id was filed before and is skipped, so a second call
        // adds nothing.
        if (d.atFraction > reached || !d.threat.id.empty()) {
            continue;
        }
        auto& store = state.threats;
        // Only open entries count as the same threat. If the earlier one was dealt with and the
        // file turns up again, it gets a new entry.
        const auto open = std::find_if(store.threats.begin(), store.threats.end(), [&](const Threat& t) {
            return t.path == d.threat.path && t.state == "open";
        });
        if (open != store.threats.end()) {
            d.threat.id = open->id;
            continue;
        }
        char id[24];
        std::snprintf(id, sizeof id, "thr-%04llu", static_cast<unsigned long long>(store.nextId++));
        d.threat.id = id;
        Threat filed = d.threat;
        // The store's copy gets the end of the scan as its time of discovery, not the moment the
        // scan reached the file.
        filed.foundAt = scan.finishedAt.value_or(state.now);
        filed.source = scan.kind;
        store.threats.push_back(std::move(filed));
    }
}

// The status, end time and share are set first because fileThreats reads the last two.
void finish(EngineState& state, Scan& scan, const std::string& status, SimTime at, double fraction) {
    scan.status = status;
    scan.finishedAt = at;
    scan.endFraction = fraction;
    fileThreats(state, scan);
}

// The order counts: a scheduled scan is started first, so that after a long jump of the clock the
// same call can also end it, and trimming comes last, when the ended scans are known.
void advanceScans(EngineState& state) {
    auto& data = state.scans;
    if (data.nextScheduled != 0 && data.nextScheduled <= state.now) {
        // Starts at the planned moment, not at state.now. If the clock jumped over several days,
        // the loop below skips the missed dates and only this one scan is made.
        createScan(state, "quick", {}, "schedule", data.nextScheduled);
        while (data.nextScheduled <= state.now) {
            data.nextScheduled += kDay;
        }
    }
    // These pointers lead into the scan list, so no scan may be added or removed until the loop
    // over them is done.
    std::vector<Scan*> ending;
    for (Scan& scan : data.scans) {
        if (scan.status == "running" && scan.startedAt + scan.duration <= state.now) {
            ending.push_back(&scan);
        }
    }
    // Scans are finished in the order of their end times, so threat numbers follow the simulated
    // time and the scan that ended first files a shared find.
    std::sort(ending.begin(), ending.end(), [](const Scan* a, const Scan* b) {
        return a->startedAt + a->duration < b->startedAt + b->duration;
    });
    for (Scan* scan : ending) {
        // The planned end is recorded, so a late request does not make the scan look longer.
        finish(state, *scan, "completed", scan->startedAt + scan->duration, 1);
    }
    while (data.scans.size() > kKeptScans) {
        const auto oldest = std::find_if(data.scans.begin(), data.scans.end(),
                                         [](const Scan& s) { return s.status != "running"; });
        if (oldest == data.scans.end()) {
            // With only running scans left there is nothing to drop, and the list stays over the
            // limit.
            break;
        }
        data.scans.erase(oldest);
    }
}

// Three scans from before the engine started, so the recent-scans list and "last_scan" have
// something to show.
void seedHistory(EngineState& state) {
    const SimTime start = state.clock.startedAt();
    const auto past = [&](const std::string& kind, std::vector<std::string> paths, const std::string& trigger,
                          SimTime at, const std::string& status, double fraction) {
        Scan& scan = createScan(state, kind, std::move(paths), trigger, at);
        // The past scans report no threats. Their fields are set here instead of through finish,
        // so nothing reaches the threat store.
        scan.detections.clear();
        scan.status = status;
        scan.endFraction = fraction;
        // The end follows from the share: a scan stopped at 0.4 ended after 40 percent of its
        // length.
        scan.finishedAt = at + static_cast<SimTime>(static_cast<double>(scan.duration) * fraction);
    };
    // Created from oldest to newest, because trimming removes the first ended scan in the list.
    past("full", {}, "user", start - 9 * kDay - state.rng.between(2, 6) * kHour, "completed", 1);
    past("custom", {state.userHome() + "\\Downloads"}, "user",
         start - 4 * kDay - state.rng.between(1, 8) * kHour, "cancelled", 0.4);
    past("quick", {}, "schedule", start - kDay + kFirstScheduledAfter, "completed", 1);
    // Until this is set to something other than zero, advanceScans starts no scheduled scan.
    state.scans.nextScheduled = start + kFirstScheduledAfter;
}

// An id that was trimmed from the list is answered like one that was never given: with a 404.
Scan& findScan(EngineState& state, const std::string& id) {
    for (Scan& scan : state.scans.scans) {
        if (scan.id == id) {
            return scan;
        }
    }
    throw Refusal(404, "The Talvix engine has no scan with the id \"" + id + "\".");
}

} // namespace

// Works out the record for state.now, so the advance hooks must have run first. A running scan
// past its end would otherwise still show as running.
Json scanJson(const EngineState& state, const Scan& scan) {
    const bool running = scan.status == "running";
    const double fraction = fractionAt(scan, state.now);
    const SimTime elapsed = state.now - scan.startedAt;
    const bool estimating = running && elapsed < scan.estimating;

    Json threats = Json::array();
    for (const Detection& d : scan.detections) {
        if (d.atFraction > fraction) {
            break;
        }
        // The store's entry wins over the scan's own copy, so a later quarantine shows in old
        // records too. Until the scan ends a find has no id and is shown with null.
        const Threat* filed = d.threat.id.empty() ? nullptr : state.threats.find(d.threat.id);
        const Threat& t = filed ? *filed : d.threat;
        // Deleted, trusted or ignored files leave the record; quarantined ones show their id.
        if (filed && filed->state != "open" && !filed->quarantineId) {
            continue;
        }
        threats.push_back({
            {"id", t.id.empty() ? Json() : Json(t.id)},
            {"path", t.path},
            {"verdict", t.verdict},
            {"threat_name", t.name},
            {"quarantine_id", t.quarantineId ? Json(*t.quarantineId) : Json()},
            {"explanation", {{"sentence", t.sentence}}},
        });
    }

    // Both stay null while the scan is still estimating.
    Json percent;
    Json secondsLeft;
    if (running && !estimating) {
        // Capped at 99, so a running scan does not show 100 before its status says completed.
        percent = std::min(99, static_cast<int>(std::floor(fraction * 100)));
        // Rounded up and at least 1: with 1.2 seconds to go it says 2.
        secondsLeft = std::max<SimTime>(1, (scan.duration - elapsed + kSecond - 1) / kSecond);
    } else if (scan.status == "completed") {
        percent = 100;
    } else if (!running && scan.finishedAt && *scan.finishedAt - scan.startedAt >= scan.estimating) {
        // A cancelled scan shows how far it got, such as 42 for a share of 0.426. If it was
        // stopped while still estimating, the percentage stays null.
        percent = static_cast<int>(std::floor(fraction * 100));
    }

    const std::int64_t files = scan.status == "completed" ? scan.totalFiles : filesAt(scan, fraction);
    // Counted after the filter above, so the number drops when the user deletes or ignores a find.
    const auto count = static_cast<std::int64_t>(threats.size());
    return {
        {"id", scan.id},
        {"kind", scan.kind},
        {"status", scan.status},
        {"trigger", scan.trigger},
        {"paths", scan.paths},
        {"files_scanned", files},
        {"threats_found", count},
        {"started_at", isoTime(scan.startedAt)},
        {"finished_at", scan.finishedAt ? Json(isoTime(*scan.finishedAt)) : Json()},
        {"current_file",
         running ? Json(currentFile(state, scan, static_cast<std::uint64_t>(files))) : Json()},
        {"percent", percent},
        {"seconds_left", secondsLeft},
        {"usual_seconds", scan.usualSeconds},
        {"threats", threats},
    };
}

// The pointers lead into the state's list and must not be kept past a change to it.
std::vector<const Scan*> runningScans(const EngineState& state) {
    std::vector<const Scan*> out;
    for (const Scan& scan : state.scans.scans) {
        if (scan.status == "running") {
            out.push_back(&scan);
        }
    }
    return out;
}

// Compares end times, not start times, and includes cancelled scans. On a tie the later entry in
// the list wins; with no ended scan the result is null.
const Scan* lastFinishedScan(const EngineState& state) {
    const Scan* last = nullptr;
    for (const Scan& scan : state.scans.scans) {
        if (scan.finishedAt && (!last || *scan.finishedAt >= *last->finishedAt)) {
            last = &scan;
        }
    }
    return last;
}

void addScanRoutes(Routes& routes) {
    // The history hook also sets the first scheduled time, which the advance hook depends on.
    routes.onStart(seedHistory);
    routes.onAdvance(advanceScans);

    routes.post("/scans", [](EngineState& state, const Call& call) {
        const Json& body = objectBody(call);
        const std::string kind = textMember(body, "kind");
        if (kind != "quick" && kind != "full" && kind != "custom" && kind != "usb") {
            throw Refusal(422, "The Talvix engine has no scan of the kind \"" + kind +
                                   "\". Use quick, full, custom or usb.");
        }
        std::vector<std::string> paths = textList(body, "paths");
        // Done before the checks below, so a list holding only empty texts is refused like an
        // empty one.
        std::erase_if(paths, [](const std::string& p) { return p.empty(); });
        if (kind == "custom" && paths.empty()) {
            throw Refusal(422, "Choose a folder or file to scan.");
        }
        if (kind == "usb" && paths.empty()) {
            throw Refusal(422, "Choose the drive to scan.");
        }
        if (kind == "quick" || kind == "full") {
            // Quick and full scans choose their own folders, so paths sent along are dropped and
            // do not appear in the record.
            paths.clear();
        }
        const Scan& scan = createScan(state, kind, std::move(paths), "user", state.now);
        // No time has passed yet, so this first record has neither a percentage nor a remaining
        // time.
        return Reply{200, scanJson(state, scan)};
    });

    routes.get("/scans", [](EngineState& state, const Call&) {
        std::vector<const Scan*> order;
        for (const Scan& scan : state.scans.scans) {
            order.push_back(&scan);
        }
        // Newest first; scans that started at the same instant are ordered by their running
        // number, the later one first.
        std::sort(order.begin(), order.end(), [](const Scan* a, const Scan* b) {
            return a->startedAt != b->startedAt ? a->startedAt > b->startedAt : a->seq > b->seq;
        });
        Json list = Json::array();
        for (const Scan* scan : order) {
            list.push_back(scanJson(state, *scan));
        }
        return Reply{200, list};
    });

    routes.get("/scans/{id}", [](EngineState& state, const Call& call) {
        Scan& scan = findScan(state, call.arg("id"));
        if (scan.status == "running") {
            // Only this route counts polls, and currentFile uses the count to move on to another
            // name.
            ++scan.polls;
        }
        return Reply{200, scanJson(state, scan)};
    });

    // Stopping a scan that has already ended changes nothing and is not an error: the scan may
    // have finished between the app's last poll and the click.
    routes.post("/scans/{id}/cancel", [](EngineState& state, const Call& call) {
        Scan& scan = findScan(state, call.arg("id"));
        if (scan.status == "running") {
            // The share is worked out before finish changes the status; afterwards fractionAt
            // would return the stored end share instead of the clock's.
            finish(state, scan, "cancelled", state.now, fractionAt(scan, state.now));
        }
        return Reply{200, scanJson(state, scan)};
    });
}

} // namespace talvix::demo
