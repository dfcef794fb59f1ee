// External drives: GET /devices/external and POST /devices/eject.
//
// The simulated computer has three drives that come and go on fixed rounds counted from the
// engine's start: a USB stick that stays, a backup disk that is plugged in for twelve minutes of
// every twenty, and an unformatted stick that shows up for a few minutes every half hour. An
// ejected drive is gone until it is plugged in again a few minutes later (or its round brings it
// back). Nothing here touches a real drive.

#include "routes.h"
#include "scans.h"

#include <algorithm>
#include <array>

namespace talvix::demo {

namespace {

constexpr SimTime kPluggedBackAfter = 4 * kMinute;

struct DemoDrive {
    const char* drive;
    const char* label;
    const char* kind; // "usb" or "disk"
    const char* fs;
    std::int64_t size;
    std::int64_t free;
    // Present from `from` to `to` of every `period` since the engine started; period 0: always.
    SimTime period;
    SimTime from;
    SimTime to;
};

constexpr std::array<DemoDrive, 3> kDrives{{
    {"E:\\", "SanDisk Ultra", "usb", "exFAT", 61'530'439'680, 38'211'977'216, 0, 0, 0},
    {"F:\\", "Backup Drive", "disk", "NTFS", 1'000'202'039'296, 412'316'860'416, 20 * kMinute, 0,
     12 * kMinute},
    {"G:\\", "USB DRIVE", "usb", "RAW", 15'518'924'800, 0, 30 * kMinute, 3 * kMinute, 7 * kMinute},
}};

bool inRound(const EngineState& state, const DemoDrive& d) {
    if (d.period == 0) {
        return true;
    }
    const SimTime since = std::max<SimTime>(0, state.now - state.clock.startedAt());
    const SimTime at = since % d.period;
    return at >= d.from && at < d.to;
}

// The start of the round that the drive is in now.
SimTime roundStart(const EngineState& state, const DemoDrive& d) {
    const SimTime since = std::max<SimTime>(0, state.now - state.clock.startedAt());
    return state.clock.startedAt() + since / d.period * d.period + d.from;
}

bool present(const EngineState& state, const DemoDrive& d) {
    if (!inRound(state, d)) {
        return false;
    }
    const auto ejected = state.devices.ejectedAt.find(d.drive);
    if (ejected == state.devices.ejectedAt.end()) {
        return true;
    }
    // Plugged in again after a while, or taken out and put back for a new round.
    const bool pluggedBack = state.now >= ejected->second + kPluggedBackAfter;
    const bool newRound = d.period != 0 && roundStart(state, d) > ejected->second;
    return pluggedBack || newRound;
}

void forgetOldEjects(EngineState& state) {
    std::erase_if(state.devices.ejectedAt, [&](const auto& entry) {
        const auto d = std::find_if(kDrives.begin(), kDrives.end(),
                                    [&](const DemoDrive& x) { return entry.first == x.drive; });
        return d == kDrives.end() || present(state, *d);
    });
}

Json driveJson(const DemoDrive& d) {
    Json drive = {{"drive", d.drive}, {"label", d.label}, {"kind", d.kind}, {"fs", d.fs}};
    if (std::string(d.fs) != "RAW") {
        drive["size"] = d.size;
        drive["free"] = d.free;
    }
    return drive;
}

bool scanOfDriveRunning(const EngineState& state, const std::string& drive) {
    for (const Scan* scan : runningScans(state)) {
        if (scan->kind == "usb" &&
            std::find(scan->paths.begin(), scan->paths.end(), drive) != scan->paths.end()) {
            return true;
        }
    }
    return false;
}

} // namespace

void addDeviceRoutes(Routes& routes) {
    routes.onAdvance(forgetOldEjects);

    routes.get("/devices/external", [](EngineState& state, const Call&) {
        Json list = Json::array();
        for (const DemoDrive& d : kDrives) {
            if (present(state, d)) {
                list.push_back(driveJson(d));
            }
        }
        return Reply{200, list};
    });

    routes.post("/devices/eject", [](EngineState& state, const Call& call) {
        const std::string drive = textMember(objectBody(call), "drive");
        const auto d = std::find_if(kDrives.begin(), kDrives.end(), [&](const DemoDrive& x) {
            return drive == x.drive && present(state, x);
        });
        if (d == kDrives.end()) {
            throw Refusal(404, "The drive \"" + drive + "\" is not plugged in.");
        }
        if (scanOfDriveRunning(state, drive)) {
            throw Refusal(409, "Talvix is scanning this drive. Stop the scan before you eject it.");
        }
        state.devices.ejectedAt[drive] = state.now;
        return Reply{200, {{"ejected", drive}}};
    });
}

} // namespace talvix::demo
