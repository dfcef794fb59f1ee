// Drives and power plans of the simulated computer: GET /speed/drives and
// /speed/drives/unmounted; POST /speed/drives/optimize, /repair (healthy about 3 s later),
// /mount (listed about 1 s later) and /rescan (up to two volumes about 2 s later); GET and POST
// /speed/power. The engine would hand these to Windows' own tools; here only the state changes.

#include "routes.h"

#include <algorithm>

namespace talvix::demo {

namespace {

constexpr SimTime kRepairTakes = 3 * kSecond;
constexpr SimTime kMountTakes = 1 * kSecond;
constexpr SimTime kRescanTakes = 2 * kSecond;

// Windows' own identifiers for its built-in plans. The third isn't in the starting list, but the
// power route accepts it.
const char* const kBalanced = "381b4222-f694-41f0-9685-ff5bb260df2e";
const char* const kPowerSaver = "a1841308-3542-4fdc-b7b6-cbdb24a5c5c9";
const char* const kHighPerformance = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";

// Builds one drive entry. Without a name the member is left out, while without a health value it
// stays as null.
Json drive(const std::string& letter, const char* name, double usedPercent, std::int64_t total,
           const char* health, const char* media, bool system) {
    // Free space follows from the percentage, so the two agree: 476 GiB at 63 percent used leaves
    // about 176 GiB.
    const auto free = static_cast<std::int64_t>(static_cast<double>(total) * (100 - usedPercent) / 100);
    Json d = {{"drive", letter}};
    if (name) {
        d["name"] = name;
    }
    d["used_percent"] = usedPercent;
    d["free"] = free;
    d["total"] = total;
    d["health"] = health ? Json(health) : Json();
    d["media"] = media;
    d["system"] = system;
    return d;
}

Json volume(int disk, int partition, const std::string& name, std::int64_t bytes, bool raw) {
    return {{"disk_number", disk},
            {"partition_number", partition},
            {"name", name},
            {"bytes", bytes},
            {"raw", raw}};
}

// One plan starts as active, and the power route keeps it at one.
std::vector<Json> windowsPlans() {
    return {{{"guid", kBalanced},
             {"name", "Balanced"},
             {"active", true},
             {"description", "Speeds up when you need it and saves energy when you don't."}},
            {{"guid", kPowerSaver},
             {"name", "Power saver"},
             {"active", false},
             {"description", "Slows the processor down to make the battery last longer."}}};
}

// The starting state gives each route something to act on: a drive with a warning to repair and a
// raw volume to mount.
void seedDrives(EngineState& state) {
    auto& d = state.drives;
    d.drives = {drive("C:", "Windows", 63, 476 * kGiB, "Healthy", "SSD", true),
                drive("D:", "Backup", 91, 931 * kGiB, "Warning", "HDD", false)};
    d.unmounted = {volume(2, 1, "Unreadable volume", 64 * kGiB, true)};
    d.plans = windowsPlans();
}

// The next free letter from E: on.
std::string freeLetter(const EngineState& state) {
    // With C: and D: taken, the first mounted volume becomes E: and the next F:.
    for (char letter = 'E'; letter <= 'Z'; ++letter) {
        const std::string text = std::string(1, letter) + ":";
        if (std::none_of(state.drives.drives.begin(), state.drives.drives.end(),
                         [&](const Json& d) { return d.value("drive", "") == text; })) {
            return text;
        }
    }
    return "Z:";
}

// Carries out the repairs, mounts and finds whose time has come. The routes only queue them with
// an end time, so the lists change here and not in the request.
void advanceDrives(EngineState& state) {
    auto& d = state.drives;
    // Erasing gives back the next position, so the loops step forward themselves only past entries
    // that stay.
    for (auto it = d.repairsEnd.begin(); it != d.repairsEnd.end();) {
        if (state.now < it->second) {
            ++it;
            continue;
        }
        for (Json& entry : d.drives) {
            // The letter is looked up again at the end of the repair, since the queue holds
            // letters and not drive entries.
            if (entry.value("drive", "") == it->first) {
                entry["health"] = "Healthy";
            }
        }
        it = d.repairsEnd.erase(it);
    }
    for (auto it = d.mounts.begin(); it != d.mounts.end();) {
        if (state.now < it->first) {
            ++it;
            continue;
        }
        const Json& v = it->second;
        // A raw volume comes up empty and unhealthy, so its free space equals its size; a readable
        // one shows 41 percent used.
        const bool raw = v.value("raw", false);
        // The type of the default decides the type returned. A plain 0 would read the size as an
        // int, too small for these volumes.
        const auto bytes = v.value("bytes", std::int64_t{0});
        // A volume Windows couldn't read comes up as a drive to repair.
        d.drives.push_back(drive(freeLetter(state), nullptr, raw ? 0.0 : 41.0, bytes,
                                 raw ? "Unhealthy" : "Healthy", "USB", false));
        it = d.mounts.erase(it);
    }
    for (auto it = d.appearing.begin(); it != d.appearing.end();) {
        if (state.now < it->first) {
            ++it;
            continue;
        }
        d.unmounted.push_back(it->second);
        it = d.appearing.erase(it);
    }
}

// Letters must match exactly, colon included: "C:" is found, "c:" and "C" are not. The pointer
// leads into the list and doesn't outlast a change to it.
const Json* findDrive(const EngineState& state, const std::string& letter) {
    for (const Json& d : state.drives.drives) {
        if (d.value("drive", "") == letter) {
            return &d;
        }
    }
    return nullptr;
}

std::string driveMember(const Call& call) {
    const std::string letter = textMember(objectBody(call), "drive");
    return letter;
}

// A missing member, a text such as "2" and a fraction such as 2.0 are refused with 422 and not
// converted.
int wholeMember(const Json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_number_integer()) {
        throw Refusal(422, std::string("\"") + key + "\" must be a whole number.");
    }
    return it->get<int>();
}

Json listOf(const std::vector<Json>& items) {
    // Starts as an array so that an empty list is sent as [] and not as null.
    Json list = Json::array();
    for (const Json& item : items) {
        list.push_back(item);
    }
    return list;
}

Json powerJson(const EngineState& state) {
    const auto& d = state.drives;
    return {{"plans", listOf(d.plans)}, {"supported", d.supported}, {"laptop", d.laptop}, {"mac", d.mac}};
}

} // namespace

void addDriveRoutes(Routes& routes) {
    // Seeding on start fills the lists before the advance step and the routes work on them.
    routes.onStart(seedDrives);
    routes.onAdvance(advanceDrives);

    routes.get("/speed/drives", [](EngineState& state, const Call&) {
        return Reply{200, listOf(state.drives.drives)};
    });
    routes.get("/speed/drives/unmounted", [](EngineState& state, const Call&) {
        return Reply{200, listOf(state.drives.unmounted)};
    });

    routes.post("/speed/drives/optimize", [](EngineState& state, const Call& call) {
        const Json& body = objectBody(call);
        const auto it = body.find("drive");
        // A missing or null drive is accepted without a lookup, and the answer then carries a null
        // drive. Only a named drive can give a 404.
        if (it == body.end() || it->is_null()) {
            return Reply{200, {{"started", true}, {"drive", nullptr}}};
        }
        const std::string letter = textMember(body, "drive");
        if (!findDrive(state, letter)) {
            throw Refusal(404, "There is no drive " + letter + ".");
        }
        return Reply{200, {{"started", true}, {"drive", letter}}};
    });

    routes.post("/speed/drives/repair", [](EngineState& state, const Call& call) {
        const std::string letter = driveMember(call);
        if (!findDrive(state, letter)) {
            throw Refusal(404, "There is no drive " + letter + ".");
        }
        // One end time is kept for each letter, so asking again restarts the wait: requests at 10
        // s and 12 s give a healthy drive at 15 s.
        state.drives.repairsEnd[letter] = state.now + kRepairTakes;
        return Reply{200, {{"started", true}, {"drive", letter}}};
    });

    routes.post("/speed/drives/mount", [](EngineState& state, const Call& call) {
        const Json& body = objectBody(call);
        const int disk = wholeMember(body, "disk_number");
        const int partition = wholeMember(body, "partition_number");
        auto& unmounted = state.drives.unmounted;
        // Disk and partition must both match, since either number alone can belong to several
        // volumes.
        const auto it = std::find_if(unmounted.begin(), unmounted.end(), [&](const Json& v) {
            return v.value("disk_number", -1) == disk && v.value("partition_number", -1) == partition;
        });
        if (it == unmounted.end()) {
            throw Refusal(404, "No unmounted volume is listed as disk " + std::to_string(disk) +
                                   ", partition " + std::to_string(partition) + ".");
        }
        // Copied into the queue before the erase, which makes the iterator invalid. Until the
        // mount ends, the volume is in neither list, so a second request for it gets a 404.
        state.drives.mounts.emplace_back(state.now + kMountTakes, *it);
        unmounted.erase(it);
        return Reply{200, {{"started", true}}};
    });

    routes.post("/speed/drives/rescan", [](EngineState& state, const Call&) {
        auto& d = state.drives;
        // A rescan may find nothing; the answer is the same, and the lists show the outcome later.
        const auto found = state.rng.between(0, 2);
        for (std::int64_t i = 0; i < found; ++i) {
            // The counter runs on across rescans, so names and disk numbers don't repeat. Volume 1
            // becomes disk 4 with 32 GiB, and volume 2 becomes disk 5 with 64 GiB.
            const int n = d.nextVolume++;
            d.appearing.emplace_back(
                state.now + kRescanTakes,
                volume(3 + n, 1, "USB drive " + std::to_string(n), (16LL << n) * kGiB, false));
        }
        return Reply{200, {{"started", true}}};
    });

    routes.get("/speed/power", [](EngineState& state, const Call&) { return Reply{200, powerJson(state)}; });
    routes.post("/speed/power", [](EngineState& state, const Call& call) {
        const Json& body = objectBody(call);
        const auto it = body.find("guid");
        auto& d = state.drives;
        // Where power plans aren't supported, even a well-formed request is refused.
        if (it == body.end() || !it->is_string() || !d.supported) {
            throw Refusal(400, "Send the \"guid\" of one of the listed power plans.");
        }
        const std::string guid = it->get<std::string>();
        const bool listed = std::any_of(d.plans.begin(), d.plans.end(),
                                        [&](const Json& p) { return p.value("guid", "") == guid; });
        // The high performance plan may be chosen while unlisted, except on a Mac. Other unlisted
        // identifiers are refused before anything changes.
        if (!listed && !(guid == kHighPerformance && !d.mac)) {
            throw Refusal(400, "There is no power plan " + guid + ".");
        }
        if (!listed) {
            // Windows hides this plan on many computers; the engine brings it back.
            d.plans.push_back({{"guid", kHighPerformance},
                               {"name", "High performance"},
                               {"active", false},
                               {"description", "Keeps the processor at full speed. Uses more energy."}});
        }
        // Setting every plan, not just the chosen one, switches the previous plan off. The chosen
        // one is in the list by now, so one is always active afterwards.
        for (Json& plan : d.plans) {
            plan["active"] = plan.value("guid", "") == guid;
        }
        return Reply{200, powerJson(state)};
    });
}

// Returns true when the name was one of its own scenarios; any other name leaves the state as it
// was.
bool raisePowerScenario(EngineState& state, const std::string& name) {
    auto& d = state.drives;
    if (name == "power-unsupported") {
        d.supported = false;
        // The list is emptied as well, so GET shows no plans while POST refuses through the flag.
        d.plans.clear();
        return true;
    }
    if (name == "mac-power") {
        // The flag also keeps the Windows high performance plan from being added to the Mac's
        // list, which replaces the Windows one whole.
        d.mac = true;
        d.plans = {{{"guid", "automatic"}, {"name", "Automatic"}, {"active", true}},
                   {{"guid", "low-power"}, {"name", "Low Power Mode"}, {"active", false}},
                   {{"guid", "high-power"}, {"name", "High Power Mode"}, {"active", false}}};
        return true;
    }
    return false;
}

} // namespace talvix::demo
