// The recovery page's computer: GET /recovery/drives; the jobs scan, restore, versions,
// versions-restore and repair (GET /recovery/{job}, POST /recovery/{job}/cancel for the first
// four), POST /recovery/scan, /restore, /versions, /versions/restore, /versions/enable and
// /repair; GET /recovery/scan/items and /recovery/versions/items; POST /recovery/file-repair and
// /recovery/usb-virus/check and /fix, answers that wait. Every finding is made up from the drive
// and an item's number: no real file or drive is read or written.

#include "routes.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace talvix::demo {

namespace {

// Decimal gigabytes, so 512 * kGB is 512,000,000,000 bytes and not a multiple of 2^30.
constexpr std::int64_t kGB = 1'000'000'000;
// Added in front of either search time: a normal search ends 6 simulated seconds after the request
// and a deep one after 31.
constexpr SimTime kStarting = kSecond;
constexpr SimTime kNormalSearch = 5 * kSecond;
constexpr SimTime kDeepSearch = 30 * kSecond;
constexpr int kNormalItems = 300;
constexpr int kDeepItems = 20'000;
constexpr int kDeepManyItems = 50'000;
// Passed twice by a versions search, once before the snapshots are looked up and once after;
// kComparing follows only if there are snapshots.
constexpr SimTime kVersionsPhase = kSecond;
constexpr SimTime kComparing = 3 * kSecond;
constexpr int kVersionItems = 24;

// Fills the drive list with one case for each path the requests can take: C: is the system drive,
// whose repair is put off to the next start; E: is the stick the USB check can find something on;
// F: is RAW, so only a deep search accepts it; G: can't be searched at all.
void recoverySeedDrives(EngineState& state) {
    auto& d = state.recovery.drives;
    d.push_back({{"drive", "C:\\"},
                 {"label", "Windows"},
                 {"fs", "NTFS"},
                 {"size", 512 * kGB},
                 {"system", true},
                 {"kind", "fixed"},
                 {"internal", true},
                 {"media", "SSD"}});
    d.push_back({{"drive", "E:\\"},
                 {"label", "Backup"},
                 {"fs", "exFAT"},
                 {"size", 64 * kGB},
                 {"system", false},
                 {"kind", "removable"},
                 {"internal", false},
                 {"media", "USB flash drive"}});
    d.push_back({{"drive", "F:\\"},
                 {"label", "SD card"},
                 {"fs", "RAW"},
                 {"size", 32 * kGB},
                 {"system", false},
                 {"kind", "removable"},
                 {"internal", false},
                 {"media", "Memory card"}});
    // can_search and note appear only here. startScan reads a missing can_search as true, and uses
    // the note as the text of its refusal.
    d.push_back(
        {{"drive", "G:\\"},
         {"label", "Installer"},
         {"fs", "UDF"},
         {"size", 4'700'000'000},
         {"system", false},
         {"kind", "image"},
         {"internal", false},
         {"media", "Disk image"},
         {"can_search", false},
         {"note", "This is a mounted disk image. Nothing on it can have been deleted: copy what you need "
                  "from the image file instead."}});
}

// "E", "E:", "e:\", "\\?\E:\x" all name E.
std::string letterOf(std::string text) {
    // Both long-path prefixes are four characters, so "\\?\E:\x" goes on as "E:\x".
    if (text.rfind("\\\\?\\", 0) == 0 || text.rfind("//?/", 0) == 0) {
        text = text.substr(4);
    }
    // The cast matters: isalpha is undefined for a negative char, which a non-ASCII byte can be. A
    // network path also ends here, because it begins with a backslash.
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) {
        return {};
    }
    // A lone letter passes, but a second character has to be a colon, so "Ex" names no drive.
    // Callers test for the empty result.
    if (text.size() > 1 && text[1] != ':') {
        return {};
    }
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(text[0]))));
}

// Gives a pointer to the stored drive itself, so it must not be kept past a change to the list.
// Null means no match.
const Json* findDrive(const EngineState& state, const std::string& letter) {
    for (const Json& drive : state.recovery.drives) {
        // The empty test keeps text that names no drive from matching an entry whose own letter
        // can't be read either.
        if (!letter.empty() && letterOf(drive.value("drive", "")) == letter) {
            return &drive;
        }
    }
    return nullptr;
}

// The lookup for requests: takes the text as the caller sent it, in any form letterOf understands,
// and turns a miss into a 404. A whole folder path works too, which startVersions relies on.
const Json& requireDrive(const EngineState& state, const std::string& text) {
    const Json* drive = findDrive(state, letterOf(text));
    if (!drive) {
        throw Refusal(404, "There is no such drive.");
    }
    return *drive;
}

// For the first seeded drive this gives "Windows (C:)".
std::string displayName(const Json& drive) {
    return drive.value("label", "") + " (" + letterOf(drive.value("drive", "")) + ":)";
}

// Maps the {job} part of a route to its slot in the state. The result is a reference, so the
// cancel route changes the stored job and not a copy.
RecoveryJob& job(EngineState& state, const std::string& name) {
    auto& r = state.recovery;
    if (name == "scan") {
        return r.scan;
    }
    if (name == "restore") {
        return r.restore;
    }
    if (name == "versions") {
        return r.versions;
    }
    if (name == "versions-restore") {
        return r.versionsRestore;
    }
    if (name == "repair") {
        return r.repair;
    }
    throw Refusal(404, "There is no such job.");
}

// How far a job is between `from` and its end, kept within 0 and 1. `from` need not be the job's
// start: a scan counts from the end of its starting phase, a versions search from the start of
// comparing.
double fraction(const RecoveryJob& j, SimTime now, SimTime from) {
    // Avoids dividing by zero or by a negative span; a job with no time left counts as finished.
    if (j.endsAt <= from) {
        return 1;
    }
    return std::clamp(static_cast<double>(now - from) / static_cast<double>(j.endsAt - from), 0.0, 1.0);
}

// --- Found items ---------------------------------------------------------------------------

struct Kind {
    const char* kind;
    const char* stem;
    const char* extension;
};

// The order matters, because items pick a kind by index: a deep search draws from 0 to 4 and so
// never gives "other" or "font", and previous versions use 0 to 5, which leaves out "font".
constexpr std::array<Kind, 7> kKinds{{
    {"photo", "IMG_", "jpg"},
    {"document", "Report ", "docx"},
    {"video", "VID_", "mp4"},
    {"audio", "Voice memo ", "m4a"},
    {"archive", "Backup ", "zip"},
    {"other", "Notes ", "txt"},
    {"font", "Handwriting ", "ttf"}, // a kind the app doesn't know
}};

constexpr std::array<const char*, 4> kFolders{
    {"DCIM\\Camera", "Documents\\Work", "Music\\Recordings", "Pictures\\Holiday 2024"}};

// Builds item n from the seed, n and the search mode alone, so nothing has to be stored: the list,
// a later save and a repeated request all get the same name, size and chance for the same number.
// It reads r.deep, so a change of mode changes what each number stands for.
Json item(const EngineState& state, int n) {
    const auto& r = state.recovery;
    // A generator of its own for each item, so items can be asked for in any order and state.rng
    // is not moved on. The order of the draws below (kind, chance, size) is part of the result: a
    // draw added between them changes the ones after it.
    Rng rng(splitMix(state.seed ^ static_cast<std::uint64_t>(n) * 7919));
    const Kind& kind = kKinds[static_cast<size_t>(rng.between(0, r.deep ? 4 : 6))];
    const double roll = rng.unit();
    // About one item in ten is "poor", two in ten are "partial" and the rest "good". tallySave
    // lists the poor ones as damaged.
    const char* chance = roll < 0.1 ? "poor" : roll < 0.3 ? "partial" : "good";
    Json it = {{"id", n}};
    char number[16];
    if (r.deep) {
        // A deep search gives no original names: a photo with number 42 is "file0000042.jpg" here,
        // but "IMG_0042.jpg" in a normal search.
        std::snprintf(number, sizeof number, "%07d", n);
        it["name"] = std::string("file") + number + "." + kind.extension;
    } else {
        std::snprintf(number, sizeof number, "%04d", n);
        it["name"] = std::string(kind.stem) + number + "." + kind.extension;
        // Every 17th item has no folder and every 13th no date, so a reader of the list has to
        // cope with either key being absent. Deep items have neither. Item 42 gets index 42 % 4 =
        // 2, "Music\Recordings".
        if (n % 17 != 0) {
            it["folder"] = kFolders[static_cast<size_t>(n) % kFolders.size()];
        }
    }
    it["size"] = rng.between(12'000, 48'000'000);
    if (!r.deep && n % 13 != 0) {
        // Counted back from the clock's start and not from now, so the date stays the same while
        // simulated time moves. Each number is 3607.25 seconds, a little over an hour, older than
        // the one before.
        it["modified"] =
            static_cast<double>(state.clock.startedAt()) / 1000.0 - static_cast<double>(n) * 3607.25;
    }
    it["chance"] = chance;
    it["kind"] = kind.kind;
    it["source"] = r.deep ? "deep" : "list";
    return it;
}

// Items are numbered from 1 without gaps, so this count is also the highest valid id. Before any
// search the key is missing and the answer is 0.
std::int64_t foundSoFar(const EngineState& state) {
    return state.recovery.scan.status.value("found", std::int64_t{0});
}

// --- Advancing -----------------------------------------------------------------------------

void advanceScan(EngineState& state) {
    auto& r = state.recovery;
    RecoveryJob& j = r.scan;
    if (!j.running()) {
        return;
    }
    // Until the starting phase is over the status stays as begin() wrote it, with nothing found.
    const SimTime searching = j.startedAt + kStarting;
    if (state.now < searching) {
        return;
    }
    j.status["phase"] = r.deep ? "deep" : "list";
    const double f = fraction(j, state.now, searching);
    // Rounded down. For a normal search 3.5 seconds in, f is 2.5 / 5 = 0.5 and 150 of the 300
    // items are found.
    j.status["found"] = static_cast<std::int64_t>(f * static_cast<double>(j.total));
    // Only a deep search reports progress; startScan sets the key to 0 under the same condition.
    if (r.deep) {
        j.status["progress"] = f;
    }
    if (state.now >= j.endsAt) {
        j.status["state"] = "done";
        j.status["found"] = j.total;
        j.status.erase("phase");
    }
}

// What a save reports of the files it handled (`r.restoreIds`); with `partial` the last two fail.
void tallySave(EngineState& state, RecoveryJob& j, bool versions, bool partial) {
    auto& r = state.recovery;
    Json failed = Json::array();
    Json damaged = Json::array();
    std::int64_t bytes = 0;
    std::int64_t restored = 0;
    for (size_t i = 0; i < r.restoreIds.size(); ++i) {
        const std::int64_t id = r.restoreIds[i];
        // Version ids don't number the last scan's items, so item() would describe unrelated
        // files. These are only counted.
        if (versions) {
            ++restored;
            continue;
        }
        const Json it = item(state, static_cast<int>(id));
        // Written as i + 2 because size() - 2 would wrap around for a list of one. With 5 ids,
        // indexes 3 and 4 fail; with one or two, all of them do.
        if (partial && i + 2 >= r.restoreIds.size()) {
            failed.push_back(it["name"]);
            continue;
        }
        // A damaged file is still saved: it is listed by name and also counted in `restored` and
        // `bytes`.
        if (it["chance"] == "poor") {
            damaged.push_back(it["name"]);
        }
        bytes += it["size"].get<std::int64_t>();
        ++restored;
    }
    // Replaces the running estimate, which counted failed files as well, with the number really
    // saved.
    j.status["found"] = restored;
    j.status["restored"] = restored;
    j.status["failed"] = failed;
    if (!versions) {
        j.status["bytes"] = bytes;
        j.status["damaged"] = damaged;
        j.status["no_space"] = partial;
    }
}

// Shared by both saves. While one runs, `found` is just its share of the time; the true figures
// come from tallySave once the end is reached. A job that isn't running is left alone, so the
// tally is made once.
void advanceSave(EngineState& state, RecoveryJob& j, bool versions) {
    if (!j.running()) {
        return;
    }
    const double f = fraction(j, state.now, j.startedAt);
    j.status["progress"] = f;
    j.status["found"] = static_cast<std::int64_t>(f * static_cast<double>(j.total));
    if (state.now < j.endsAt) {
        return;
    }
    j.status["state"] = "done";
    j.status.erase("progress");
    tallySave(state, j, versions, state.recovery.restorePartial && !versions);
}

void advanceVersions(EngineState& state) {
    auto& r = state.recovery;
    RecoveryJob& j = r.versions;
    if (!j.running()) {
        return;
    }
    const SimTime snapshotsAt = j.startedAt + kVersionsPhase;
    const SimTime comparingAt = snapshotsAt + kVersionsPhase;
    if (state.now < snapshotsAt) {
        return;
    }
    const std::string letter = j.status.value("drive", "");
    // Looked up on each call and not at the start, so protection switched on early in a search
    // still counts. C: has four snapshots and any other drive with them has one.
    const int snapshots = r.snapshotsOn.count(letter) ? (letter == "C" ? 4 : 1) : 0;
    j.status["phase"] = "snapshots";
    if (state.now >= comparingAt && snapshots > 0) {
        j.status["phase"] = "comparing";
        j.status["snapshots"] = snapshots;
        const double f = fraction(j, state.now, comparingAt);
        j.status["progress"] = f;
        j.status["found"] = static_cast<std::int64_t>(f * static_cast<double>(j.total));
    }
    // Without snapshots there is nothing to compare, so the search ends after 2 seconds instead of
    // the 5 that endsAt allows.
    if (state.now >= j.endsAt || (snapshots == 0 && state.now >= comparingAt)) {
        // Set only when the search finishes. versionItems divides by this number and lists nothing
        // while it is 0.
        r.snapshots = snapshots;
        j.status["state"] = "done";
        j.status["found"] = snapshots > 0 ? j.total : 0;
        j.status["snapshots"] = snapshots;
        j.status.erase("phase");
        j.status.erase("progress");
    }
}

// Has no steps in between: the status stays "running" until the end time and then gets its
// outcome. A failure that was asked for comes first, even on the system drive; next the system
// drive is scheduled; what remains is repaired.
void advanceRepair(EngineState& state) {
    auto& r = state.recovery;
    RecoveryJob& j = r.repair;
    if (!j.running() || state.now < j.endsAt) {
        return;
    }
    const std::string letter = j.status.value("drive", "");
    // Looked up again because the drive may have been unplugged since the repair began. It can be
    // null, so every use below tests it.
    const Json* drive = findDrive(state, letter);
    j.status["state"] = "done";
    if (r.repairFails) {
        // Used up by this one repair: the next attempt can succeed.
        r.repairFails = false;
        j.status["outcome"] = "failed";
        j.status["summary"] =
            "couldn't be repaired: the damage is more than Windows can fix. Recover its files first.";
        j.status["log"] = Json::array({"Checking file system on " + letter + ":", "Volume label is damaged.",
                                       "Windows couldn't repair the file list. Stopped."});
        return;
    }
    if (drive && drive->value("system", false)) {
        j.status["outcome"] = "scheduled";
        j.status["summary"] = "will be checked and repaired the next time the computer starts.";
        return;
    }
    j.status["outcome"] = "repaired";
    j.status["summary"] = "is repaired. Windows fixed 3 problems in its file list.";
    Json log = Json::array();
    log.push_back("The type of the file system is " + (drive ? drive->value("fs", "") : std::string("NTFS")) +
                  ".");
    log.push_back("Volume label is " + (drive ? drive->value("label", "") : std::string()) + ".");
    for (int i = 1; i <= 27; ++i) {
        // Nine lines to a stage: i = 9 is still stage 1, i = 10 gives 9 / 9 + 1 = 2, and i = 27
        // ends stage 3 with 27 * 1184 = 31968 records.
        log.push_back("Stage " + std::to_string((i - 1) / 9 + 1) + ": checked " + std::to_string(i * 1184) +
                      " file records.");
    }
    log.push_back("Windows has made corrections to the file system.");
    j.status["log"] = log;
    j.status["found_folder"] = letter + ":\\FOUND.000";
}

// Moves all five jobs on to state.now. They work from their start and end times and not from the
// number of calls, so one long jump in time finishes a job just as many short steps do.
void advanceRecovery(EngineState& state) {
    auto& r = state.recovery;
    advanceScan(state);
    advanceSave(state, r.restore, false);
    advanceVersions(state);
    advanceSave(state, r.versionsRestore, true);
    advanceRepair(state);
}

// --- Requests ------------------------------------------------------------------------------

void refuseWhileRunning(const RecoveryJob& j) {
    if (j.running()) {
        throw Refusal(409, "This is already running. Stop it first.");
    }
}

// Starts a job by replacing its whole status, so a finished run's keys, such as "failed" or "log",
// don't leak into the new one. Callers make all their refusals first, which leaves the earlier
// result in place when a request is turned down, and add or erase keys afterwards.
RecoveryJob& begin(EngineState& state, RecoveryJob& j, SimTime takes, std::int64_t total) {
    j.status = {{"state", "running"}, {"phase", "starting"}, {"found", 0}};
    j.startedAt = state.now;
    j.endsAt = state.now + takes;
    j.total = total;
    return j;
}

// Reads "ids" for both saves. One entry that isn't a whole number refuses the entire request, and
// so does an empty list. Order and duplicates are kept, so an id sent twice is saved and counted
// twice.
std::vector<std::int64_t> idList(const Json& body) {
    const auto it = body.find("ids");
    if (it == body.end() || !it->is_array()) {
        throw Refusal(422, "\"ids\" must be a list of numbers.");
    }
    std::vector<std::int64_t> ids;
    for (const Json& id : *it) {
        if (!id.is_number_integer()) {
            throw Refusal(422, "\"ids\" must be a list of numbers.");
        }
        ids.push_back(id.get<std::int64_t>());
    }
    if (ids.empty()) {
        throw Refusal(422, "Choose at least one file.");
    }
    return ids;
}

Reply startScan(EngineState& state, const Call& call) {
    auto& r = state.recovery;
    const Json& body = objectBody(call);
    const Json& drive = requireDrive(state, textMember(body, "drive"));
    const auto deep = body.find("deep");
    // Anything but a true boolean, such as a missing key or the text "true", means a normal
    // search.
    const bool isDeep = deep != body.end() && deep->is_boolean() && deep->get<bool>();
    refuseWhileRunning(r.scan);
    // A running save still needs the scan's results: tallySave rebuilds its items from r.deep,
    // which a new search could change.
    refuseWhileRunning(r.restore);
    if (!drive.value("can_search", true)) {
        throw Refusal(409, drive.value("note", "This drive can't be searched."));
    }
    if (!isDeep && drive.value("fs", "") == "RAW") {
        throw Refusal(409, "Windows can't read this drive's file list. Try Deep search.");
    }
    r.deep = isDeep;
    r.scanDrive = letterOf(drive.value("drive", ""));
    // RAW means there is no file system to name. It is stored as empty, and scanItems then leaves
    // "fs" out.
    r.scanFs = drive.value("fs", "") == "RAW" ? "" : drive.value("fs", "");
    const std::int64_t total = isDeep ? (r.deepMany ? kDeepManyItems : kDeepItems) : kNormalItems;
    RecoveryJob& j = begin(state, r.scan, kStarting + (isDeep ? kDeepSearch : kNormalSearch), total);
    j.status["drive"] = r.scanDrive;
    j.status["name"] = displayName(drive);
    if (isDeep) {
        j.status["progress"] = 0.0;
    }
    return Reply{200, j.status};
}

// Lists nothing until a search has ended. A cancelled one keeps its count, so what it had found by
// then is listed and can be restored.
Json scanItems(const EngineState& state) {
    const auto& r = state.recovery;
    Json items = Json::array();
    Json answer = Json::object();
    if (r.scanDrive.empty() || r.scan.running()) {
        answer["items"] = items;
        return answer;
    }
    const std::int64_t found = foundSoFar(state);
    for (std::int64_t n = 1; n <= found; ++n) {
        items.push_back(item(state, static_cast<int>(n)));
    }
    answer["drive"] = r.scanDrive;
    if (!r.scanFs.empty()) {
        answer["fs"] = r.scanFs;
    }
    answer["items"] = std::move(items);
    return answer;
}

Reply startRestore(EngineState& state, const Call& call) {
    auto& r = state.recovery;
    const Json& body = objectBody(call);
    std::vector<std::int64_t> ids = idList(body);
    const std::string dest = textMember(body, "dest");
    const std::string destLetter = letterOf(dest);
    // letterOf accepts a single letter, but a destination needs at least the colon as well. The
    // drive isn't looked up, so the letter need not be one of the seeded drives.
    if (destLetter.empty() || dest.size() < 2) {
        throw Refusal(400, "\"dest\" must be a folder on a drive.");
    }
    // Both sides are upper-case letters from letterOf, so "e:\x" is refused after a search of E:.
    if (destLetter == r.scanDrive) {
        throw Refusal(400, "Choose a folder on another drive than the one searched.");
    }
    refuseWhileRunning(r.scan);
    refuseWhileRunning(r.restore);
    const std::int64_t found = foundSoFar(state);
    // Drops unknown ids instead of refusing them; the request fails only if none is left. With 300
    // found, the ids 0, 5 and 301 become just 5.
    std::erase_if(ids, [found](std::int64_t id) { return id < 1 || id > found; });
    if (ids.empty()) {
        throw Refusal(404, "None of these files was found by the last search.");
    }
    r.restoreIds = ids;
    // Three seconds plus two ticks of simulated time for each file, so a large selection takes
    // visibly longer.
    RecoveryJob& j = begin(state, r.restore, 3 * kSecond + static_cast<SimTime>(ids.size()) * 2,
                           static_cast<std::int64_t>(ids.size()));
    j.status.erase("phase");
    j.status["progress"] = 0.0;
    std::string folder = dest;
    // Stops at three characters so that the root "D:\" keeps its backslash. "D:\Saved\" becomes
    // "D:\Saved", and after a search of E: the folder is "D:\Saved\Recovered from E".
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) {
        folder.pop_back();
    }
    j.status["folder"] = folder + (folder.back() == '\\' ? "" : "\\") + "Recovered from " + r.scanDrive;
    return Reply{200, j.status};
}

Reply startVersions(EngineState& state, const Call& call) {
    auto& r = state.recovery;
    const std::string folder = textMember(objectBody(call), "folder");
    const Json& drive = requireDrive(state, folder);
    refuseWhileRunning(r.versions);
    refuseWhileRunning(r.versionsRestore);
    r.versionsFolder = folder;
    // Forgets the last search's count, so its snapshots aren't reported beside the new folder
    // while this one runs.
    r.snapshots = 0;
    RecoveryJob& j = begin(state, r.versions, 2 * kVersionsPhase + kComparing, kVersionItems);
    j.status["drive"] = letterOf(drive.value("drive", ""));
    j.status["name"] = displayName(drive);
    return Reply{200, j.status};
}

// The folder and the snapshot count are always in the answer, but there are items only after a
// search that finished: unlike a scan, a cancelled one lists none.
Json versionItems(const EngineState& state) {
    const auto& r = state.recovery;
    Json answer = {{"folder", r.versionsFolder}, {"snapshots", r.snapshots}};
    Json items = Json::array();
    if (r.versions.status.value("state", "") == "done") {
        // Cuts off the root, so "C:\Users\Ana" is given as "Users\Ana"; a bare root leaves it
        // empty.
        std::string below = r.versionsFolder.size() > 3 ? r.versionsFolder.substr(3) : std::string();
        for (int n = 1; n <= (r.snapshots > 0 ? kVersionItems : 0); ++n) {
            Rng rng(splitMix(state.seed ^ static_cast<std::uint64_t>(n) * 104729));
            const Kind& kind = kKinds[static_cast<size_t>(n % 6)];
            char number[8];
            std::snprintf(number, sizeof number, "%02d", n);
            items.push_back(
                {{"id", n},
                 {"name", std::string(kind.stem) + number + "." + kind.extension},
                 {"folder", below},
                 {"status", n % 3 == 0 ? "deleted" : "changed"},
                 {"snapshot",
                  static_cast<double>(state.clock.startedAt() - (n % r.snapshots + 1) * kDay) / 1000.0},
                 {"size", rng.between(20'000, 9'000'000)}});
        }
    }
    answer["items"] = std::move(items);
    return answer;
}

// Simpler than startRestore: it takes 3 seconds whatever the number of files, allows the drive the
// versions came from, and uses the folder as it was sent.
Reply startVersionsRestore(EngineState& state, const Call& call) {
    auto& r = state.recovery;
    const Json& body = objectBody(call);
    std::vector<std::int64_t> ids = idList(body);
    const std::string dest = textMember(body, "dest");
    if (letterOf(dest).empty() || dest.size() < 2) {
        throw Refusal(400, "\"dest\" must be a folder on a drive.");
    }
    refuseWhileRunning(r.versions);
    refuseWhileRunning(r.versionsRestore);
    r.restoreIds = ids;
    RecoveryJob& j = begin(state, r.versionsRestore, 3 * kSecond, static_cast<std::int64_t>(ids.size()));
    j.status.erase("phase");
    j.status["progress"] = 0.0;
    j.status["folder"] = dest;
    return Reply{200, j.status};
}

Reply startRepair(EngineState& state, const Call& call) {
    auto& r = state.recovery;
    const Json& drive = requireDrive(state, textMember(objectBody(call), "drive"));
    refuseWhileRunning(r.repair);
    if (drive.value("fs", "") == "RAW") {
        throw Refusal(409, "Windows can't read this drive's file system, so it can't be repaired in place.");
    }
    // Takes its length from the shared state.rng, so each repair moves that generator on. The
    // total is 0 because a repair counts no files, which is also why "found" is erased.
    RecoveryJob& j = begin(state, r.repair, state.rng.between(5, 10) * kSecond, 0);
    j.status.erase("phase");
    j.status.erase("found");
    j.status["drive"] = letterOf(drive.value("drive", ""));
    j.status["name"] = displayName(drive);
    return Reply{200, j.status};
}

bool repairable(const std::string& path) {
    static const std::array<const char*, 14> kTypes{{"docx", "xlsx", "pptx", "docm", "xlsm", "pptm", "odt",
                                                     "ods", "odp", "epub", "zip", "jpg", "jpeg", "png"}};
    // Only the text after the last dot counts, in any case: "Plan.DOCX" passes, "old.zip.bak"
    // doesn't.
    const auto dot = path.rfind('.');
    if (dot == std::string::npos) {
        return false;
    }
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(kTypes.begin(), kTypes.end(), extension) != kTypes.end();
}

// Expects a path that passed repairable(): without a dot, substr(dot) would throw.
Json fileRepair(const std::string& path) {
    const auto slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Searched for in the lower-cased file name only, so "Broken.zip" fails to repair while a
    // folder called "broken" has no effect. The answer then has no "output".
    if (name.find("broken") != std::string::npos) {
        return {
            {"note", "Nothing could be saved: the file holds no readable parts. The original is unchanged."}};
    }
    const auto dot = path.rfind('.');
    // "C:\Docs\Plan.docx" gives "C:\Docs\Plan (repaired).docx".
    return {{"output", path.substr(0, dot) + " (repaired)" + path.substr(dot)},
            {"note",
             "2 damaged parts were rebuilt and the rest was copied as it was. The original is unchanged."}};
}

std::vector<Json> numbered(const std::string& letter, const char* stem, const char* extension, int count) {
    std::vector<Json> list;
    for (int i = 1; i <= count; ++i) {
        list.push_back(letter + ":\\" + stem + " " + std::to_string(i) + extension);
    }
    return list;
}

// Only E: can have a finding, and only until it is fixed; every other drive is clean.
// "hidden-only" gives the 12 hidden folders without shortcuts or payloads, and "infected" gives
// all of them and the autorun file.
Json usbCheck(const EngineState& state, const std::string& letter) {
    const auto& r = state.recovery;
    std::string finding = letter == "E" && !r.cleaned.count(letter) ? r.usbFinding : "clean";
    // Both sides of each ?: must have one type, so the lists from numbered() are wrapped in Json.
    Json answer = {
        {"infected", finding == "infected"},
        {"hidden", finding == "clean" ? Json::array() : Json(numbered(letter, "Folder", "", 12))},
        {"shortcuts", finding == "infected" ? Json(numbered(letter, "Folder", ".lnk", 12)) : Json::array()},
        {"payloads", finding == "infected" ? Json::array({letter + ":\\RECYCLER\\svchost.exe",
                                                          letter + ":\\RECYCLER\\desktop.vbs"})
                                           : Json::array()}};
    if (finding == "infected") {
        answer["autorun"] = letter + ":\\autorun.inf";
    }
    answer["checked"] = 1520;
    return answer;
}

// The check goes by "internal" and not by "kind", so the mounted image G: is let through as well
// as E: and F:.
const Json& removableDrive(const EngineState& state, const Call& call) {
    const Json& drive = requireDrive(state, textMember(objectBody(call), "drive"));
    if (drive.value("internal", false)) {
        throw Refusal(409, "This check is for USB sticks, memory cards and USB disks.");
    }
    return drive;
}

Reply usbFix(EngineState& state, const std::string& letter) {
    auto& r = state.recovery;
    // Must come before the letter goes into r.cleaned: after that the check finds nothing and
    // every count would be 0.
    const Json found = usbCheck(state, letter);
    const auto hidden = static_cast<std::int64_t>(found["hidden"].size());
    Json answer = {{"unhidden", hidden},
                   {"shortcuts_removed", found["shortcuts"].size()},
                   {"quarantined", found["payloads"].size()},
                   {"failed", Json::array()}};
    for (const Json& payload : found["payloads"]) {
        QuarantineItem q;
        q.id = "q-usb-" + std::to_string(state.quarantine.size() + 1);
        q.originalPath = payload.get<std::string>();
        q.threatName = "Worm.USBHider";
        q.size = 48'128;
        q.quarantinedAt = state.now;
        // Joins the list that the quarantine routes serve, so these files can be restored or
        // deleted there.
        state.quarantine.push_back(q);
    }
    r.cleaned.insert(letter);
    return Reply{200, answer};
}

// An answer that comes `takes` (simulated) after the request, without holding the state lock.
template <typename Answer> Waiting after(EngineState& state, SimTime takes, Answer answer) {
    // Fixed at the time of the request. The answer itself is worked out when the wait is over,
    // from the state as it is then.
    const SimTime endsAt = state.now + takes;
    return Waiting{[endsAt](const EngineState& s) { return s.now >= endsAt; },
                   [answer = std::move(answer)](EngineState& s) { return answer(s); }};
}

} // namespace

// Returns whether the name was one of these. Most only set a flag that a later request or job step
// reads: deepMany counts from the next deep search, and restorePartial when a save finishes.
bool raiseRecoveryScenario(EngineState& state, const std::string& name) {
    auto& r = state.recovery;
    if (name == "unplug-e") {
        // Jobs keep the letter and not the drive, so one already running on E: carries on after
        // this.
        std::erase_if(r.drives, [](const Json& d) { return letterOf(d.value("drive", "")) == "E"; });
    } else if (name == "no-drives") {
        r.drives.clear();
    } else if (name == "deep-many") {
        r.deepMany = true;
    } else if (name == "restore-partial") {
        r.restorePartial = true;
    } else if (name == "repair-fails") {
        r.repairFails = true;
    } else if (name == "usb-hidden-only") {
        r.usbFinding = "hidden-only";
        // A stick that was fixed earlier would otherwise go on being reported as clean.
        r.cleaned.erase("E");
    } else if (name == "usb-clean") {
        r.usbFinding = "clean";
    } else {
        return false;
    }
    return true;
}

// Hooks the whole page up: the drives are seeded at the start, the jobs move on with the clock,
// and the routes then start jobs or read what those steps left in the state.
void addRecoveryRoutes(Routes& routes) {
    routes.onStart(recoverySeedDrives);
    routes.onAdvance(advanceRecovery);

    routes.get("/recovery/drives", [](EngineState& state, const Call&) {
        Json list = Json::array();
        for (const Json& d : state.recovery.drives) {
            list.push_back(d);
        }
        return Reply{200, list};
    });
    routes.get("/recovery/{job}", [](EngineState& state, const Call& call) {
        return Reply{200, job(state, call.arg("job")).status};
    });
    routes.post("/recovery/{job}/cancel", [](EngineState& state, const Call& call) {
        const std::string& name = call.arg("job");
        // Refused before the job is looked up, so the answer is the same whether or not a repair
        // is running.
        if (name == "repair") {
            throw Refusal(409, "Windows' check can't be stopped once it has begun.");
        }
        RecoveryJob& j = job(state, name);
        if (!j.running()) {
            throw Refusal(409, "Nothing is running to stop.");
        }
        j.status["state"] = "cancelled";
        j.status.erase("phase");
        j.status.erase("progress");
        if (name == "restore" || name == "versions-restore") {
            // The files saved so far are the first ones in the list: stopped at 4 of 10, the first
            // 4 ids are kept and tallied. The min keeps resize from ever lengthening the list with
            // zero ids.
            const auto done = static_cast<size_t>(j.status.value("found", std::int64_t{0}));
            auto& ids = state.recovery.restoreIds;
            ids.resize(std::min(ids.size(), done));
            // What was saved before the stop, with its size, as a finished save tells it.
            tallySave(state, j, name == "versions-restore", false);
        }
        return Reply{200, j.status};
    });

    routes.post("/recovery/scan", startScan);
    routes.get("/recovery/scan/items", [](EngineState& state, const Call&) {
        return Reply{200, scanItems(state)};
    });
    routes.post("/recovery/restore", startRestore);
    routes.post("/recovery/versions", startVersions);
    routes.get("/recovery/versions/items", [](EngineState& state, const Call&) {
        return Reply{200, versionItems(state)};
    });
    routes.post("/recovery/versions/restore", startVersionsRestore);
    routes.post("/recovery/versions/enable", [](EngineState& state, const Call& call) {
        const Json& drive = requireDrive(state, textMember(objectBody(call), "drive"));
        const std::string letter = letterOf(drive.value("drive", ""));
        // Counts for the versions searches on this drive from now on: advanceVersions looks the
        // letter up here.
        state.recovery.snapshotsOn.insert(letter);
        return Reply{200, {{"drive", letter}, {"enabled", true}}};
    });
    routes.post("/recovery/repair", startRepair);

    routes.postWaiting("/recovery/file-repair", [](EngineState& state, const Call& call) {
        const std::string path = textMember(objectBody(call), "path");
        // Checked before the wait begins, so an unsupported file is refused at once and not after
        // two seconds.
        if (!repairable(path)) {
            throw Refusal(
                400, "Talvix can repair Word, Excel, PowerPoint, OpenDocument, zip, JPEG and PNG files.");
        }
        return after(state, 2 * kSecond, [path](EngineState&) { return Reply{200, fileRepair(path)}; });
    });
    routes.postWaiting("/recovery/usb-virus/check", [](EngineState& state, const Call& call) {
        const std::string letter = letterOf(removableDrive(state, call).value("drive", ""));
        // The letter is captured by value because this runs after the request's own objects may be
        // gone. A scenario raised during the wait shows in the answer.
        return after(state, kSecond, [letter](EngineState& s) { return Reply{200, usbCheck(s, letter)}; });
    });
    routes.postWaiting("/recovery/usb-virus/fix", [](EngineState& state, const Call& call) {
        const std::string letter = letterOf(removableDrive(state, call).value("drive", ""));
        return after(state, 2 * kSecond, [letter](EngineState& s) { return usbFix(s, letter); });
    });
}

} // namespace talvix::demo
