// The performance page's computer: GET /speed/health with POST /speed/optimize and /speed/boost
// (answers that wait for the job, each with /cancel), GET and POST /speed/startup, GET
// /speed/overview and the heavy apps that POST /speed/close closes. Nothing real is cleaned,
// freed or closed.

#include "routes.h"
#include "text_case.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace talvix::demo {

namespace {

// Simulated time, like the two below: with the clock at speed 0, a job ends only after the clock
// has been advanced.
constexpr SimTime kOptimizeTakes = 6 * kSecond;
constexpr SimTime kBoostTakes = 4 * kSecond;
constexpr SimTime kReliefFades = 5 * kMinute;

// One row of the start-up list before seedSpeed() turns it into the JSON entry that the app reads.
struct StartupSeed {
    const char* name;
    const char* label; // "" for none
    const char* publisher;
    const char* impact;
    const char* kind;
    const char* scope;
    bool enabled;
};

// 20 apps, 9 of them on.
constexpr StartupSeed kStartup[] = {
    {"TalvixAntivirus", "Talvix Antivirus", "Talvix Labs", "protection", "run", "all", true},
    {"OneDrive", "Microsoft OneDrive", "Microsoft Corporation", "high", "run", "user", true},
    {"Spotify", "", "Spotify AB", "high", "run", "user", true},
    {"Discord", "", "Discord Inc.", "high", "run", "user", true},
    {"Steam", "Steam Client Bootstrapper", "Valve Corporation", "high", "run", "user", true},
    {"com.squirrel.Teams.Teams", "Microsoft Teams", "Microsoft Corporation", "medium", "run", "user", true},
    {"RtkAudUService", "Realtek Audio Console", "Realtek Semiconductor", "low", "run", "all", true},
    {"AdobeARMservice", "Adobe Acrobat Update Service", "Adobe Inc.", "low", "agent", "all", true},
    {"Zoom", "", "Zoom Video Communications", "medium", "run", "user", true},
    {"Skype", "", "Microsoft Corporation", "high", "run", "user", false},
    {"Dropbox", "", "Dropbox, Inc.", "medium", "run", "user", false},
    {"EpicGamesLauncher", "Epic Games Launcher", "Epic Games, Inc.", "high", "run", "user", false},
    {"Cortana", "", "Microsoft Corporation", "low", "run", "user", false},
    {"GoogleUpdateTaskMachineCore", "Google Updater", "Google LLC", "low", "agent", "all", false},
    {"iTunesHelper", "iTunes Helper", "Apple Inc.", "low", "login", "user", false},
    {"LogiOptions", "Logitech Options", "Logitech", "low", "run", "all", false},
    {"NvBackend", "NVIDIA GeForce Experience", "NVIDIA Corporation", "medium", "run", "all", false},
    {"Slack", "", "Slack Technologies", "medium", "run", "user", false},
    {"MicrosoftEdgeAutoLaunch", "Microsoft Edge", "Microsoft Corporation", "low", "run", "user", false},
    {"SunJavaUpdateSched", "Java Update Scheduler", "Oracle Corporation", "low", "agent", "all", false},
};

// `memory` is in bytes. `closable` reaches the JSON only when it is false, so readers of an entry
// must take a missing value as true.
struct HeavySeed {
    const char* name;
    int count;
    std::int64_t memory;
    bool closable;
};

// healthJson() names the first entry as the app that uses the most memory, so the largest one has
// to lead this list.
constexpr HeavySeed kHeavy[] = {
    {"Google Chrome", 12, 1946 * kMiB, true},
    {"Microsoft Teams", 3, 820 * kMiB, true},
    {"Visual Studio Code", 6, 690 * kMiB, true},
    {"Spotify", 4, 421 * kMiB, true},
    {"Discord", 5, 384 * kMiB, true},
    {"Windows Explorer", 1, 212 * kMiB, false},
    {"Microsoft Edge", 7, 352 * kMiB, true},
    {"Steam", 1, 243 * kMiB, true},
};

// Fills the page's starting state when the engine starts. The values are fixed, so each run begins
// with the same lists and figures.
void seedSpeed(EngineState& state) {
    auto& s = state.speed;
    s.junkBytes = 1'932'735'283;
    s.junkFiles = 2416;
    // Equals the first entry of the history below; change the two together.
    s.bootLast = 31.6;
    s.bootHistory = {31.6, 34.2, 29.8, 41.0, 36.5};
    s.footprint = 182 * kMiB;
    int n = 1;
    for (const StartupSeed& a : kStartup) {
        // Ids count from 1 in table order, so OneDrive is "startup-2". POST /speed/startup finds
        // an entry by this id, and reordering the table therefore changes which app an id means.
        Json app = {{"id", "startup-" + std::to_string(n++)}, {"name", a.name}};
        // An empty label is left out of the entry and not sent as "".
        if (*a.label) {
            app["label"] = a.label;
        }
        app["publisher"] = a.publisher;
        app["command"] = std::string("C:\\Program Files\\") + a.name + "\\" + a.name + ".exe";
        app["enabled"] = a.enabled;
        app["impact"] = a.impact;
        app["kind"] = a.kind;
        app["scope"] = a.scope;
        s.startup.push_back(std::move(app));
    }
    for (const HeavySeed& h : kHeavy) {
        Json app = {{"name", h.name}, {"count", h.count}, {"memory", h.memory}};
        if (!h.closable) {
            app["closable"] = false;
        }
        s.heavy.push_back(std::move(app));
    }
}

// A missing setting counts as off, and so does one that is not a boolean. The type test has to
// come before get<bool>(), which throws on another type.
bool settingOn(const EngineState& state, const char* key) {
    const auto it = state.settings.find(key);
    return it != state.settings.end() && it->is_boolean() && it->get<bool>();
}

// A sine between -1 and 1 with the period in seconds and t in milliseconds. With a period of 90, t
// = 22,500 is a quarter of the way round and gives 1.
double wave(SimTime t, double periodSeconds) {
    return std::sin(2 * std::numbers::pi * static_cast<double>(t) / (periodSeconds * kSecond));
}

// Percent of memory in use: drifts between 60 and 90 (or stays above 85 while it is full), a boost
// takes some off for a few minutes.
double memoryUsed(const EngineState& state) {
    const auto& s = state.speed;
    double relief = 0;
    // The boost's relief shrinks in a straight line: 12 points at first, 6 after two and a half
    // minutes and none from five minutes on.
    if (s.memoryRelief > 0 && state.now - s.reliefAt < kReliefFades) {
        relief = s.memoryRelief * (1 - static_cast<double>(state.now - s.reliefAt) / kReliefFades);
    }
    // Measured from the engine's start, so a seeded engine at a standing clock always tells the same.
    const SimTime t = state.now - state.clock.startedAt();
    // The two waves move the value by at most 12 points either way. Their different periods keep
    // the curve from looking like one regular swing.
    const double drift = s.memoryBase + 9 * wave(t, 90) + 3 * wave(t, 23) - relief;
    // The memory-full scenario sets the base to 93, which selects the higher range. Even with a
    // fresh boost the result then can't fall below 86, so that scenario stays above 85.
    const bool full = s.memoryBase > 90;
    return std::round(std::clamp(drift, full ? 86.0 : 60.0, full ? 97.0 : 90.0) * 10) / 10;
}

double processorLoad(const EngineState& state) {
    const SimTime t = state.now - state.clock.startedAt();
    // The waves add up to 16 either way, so the plain sum runs from -2 to 30. The lower bound of 3
    // keeps it from going negative.
    const double load = 14 + 10 * wave(t, 37) + 6 * wave(t, 11);
    return std::round(std::clamp(load, 3.0, 60.0) * 10) / 10;
}

int enabledStartupApps(const EngineState& state) {
    return static_cast<int>(std::count_if(state.speed.startup.begin(), state.speed.startup.end(),
                                          [](const Json& a) { return a.value("enabled", false); }));
}

// One decimal: the seeded 1,932,735,283 bytes of junk come out as "1.8 GB".
std::string sizeText(std::int64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / kGiB);
    return text;
}

Json speedIssue(const char* severity, const char* fix, const std::string& title, const std::string& detail) {
    return {{"severity", severity}, {"fix", fix}, {"title", title}, {"detail", detail}};
}

// Builds the issue list afresh from the current state on each call, so an issue goes away once its
// cause does. Issues keep the order of the checks below and are not sorted by severity.
Json healthJson(const EngineState& state) {
    const auto& s = state.speed;
    Json issues = Json::array();
    if (s.junkBytes > 0) {
        issues.push_back(
            speedIssue("warning", "clean", sizeText(s.junkBytes) + " of junk you can clean",
                       "Temporary files, caches and crash reports that are always safe to remove."));
    }
    for (const Json& drive : state.drives.drives) {
        // One issue for each drive that is at least 90 % full; a drive without a figure counts as
        // 0.
        if (drive.value("used_percent", 0.0) >= 90) {
            issues.push_back(
                speedIssue("danger", "disk", "Drive " + drive.value("drive", "") + " is almost full",
                           "Big and duplicate files take up a lot of it. Free up space to keep it fast."));
        }
    }
    const int enabled = enabledStartupApps(state);
    // Nine apps are on at the start, so switching off a single one brings the count to 8 and
    // removes this issue.
    if (enabled > 8) {
        issues.push_back(
            speedIssue("warning", "startup", std::to_string(enabled) + " apps start with Windows",
                       "Each one adds to your start-up time. Choose the ones you need straight away."));
    }
    // Counts waiting updates marked as security fixes; an entry without the mark doesn't count.
    const int security =
        static_cast<int>(std::count_if(state.updates.apps.begin(), state.updates.apps.end(),
                                       [](const Json& a) { return a.value("security", false); }));
    if (security > 0) {
        issues.push_back(
            speedIssue("danger", "updates",
                       std::to_string(security) + (security == 1 ? " app has" : " apps have") +
                           " a security fix waiting",
                       "Out-of-date apps are how most attacks get in. Updating takes a minute."));
    }
    // The empty check protects front() below, as apps can be closed until none is left. Memory use
    // drifts with the clock, so this issue can come and go between two calls.
    if (!s.heavy.empty() && memoryUsed(state) > 80) {
        issues.push_back(speedIssue("info", "heavy",
                                    s.heavy.front().value("name", "") + " uses the most memory",
                                    "Closing apps you aren't using makes everything else quicker."));
    }
    // Recognises the plan by its GUID, not by its displayed name, and it must be the active one.
    const bool highPerformance =
        std::any_of(state.drives.plans.begin(), state.drives.plans.end(), [](const Json& p) {
            return p.value("active", false) && p.value("guid", "") == "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
        });
    // Computers without power plans and those using macOS power modes don't get this advice.
    if (state.drives.supported && !state.drives.mac && !highPerformance) {
        issues.push_back(speedIssue("info", "power", "Your power plan holds the processor back",
                                    "High performance keeps apps responsive while you're plugged in."));
    }
    // Doesn't depend on the state, like the driver issue further down, so the list is not empty
    // even after everything else is dealt with.
    issues.push_back(speedIssue("warning", "uninstall", "2 apps you haven't opened in 6 months",
                                "Removing them frees 3.4 GB and stops their background updaters."));
    if (s.restartPending) {
        issues.push_back(speedIssue("info", "restart", "Restart to finish Windows updates",
                                    "Windows installed updates that take effect after a restart."));
    }
    issues.push_back(speedIssue("warning", "driver", "Your graphics driver is 14 months old",
                                "A newer one from the maker fixes crashes in games and video apps."));

    Json history = Json::array();
    for (double seconds : s.bootHistory) {
        history.push_back({{"seconds", seconds}});
    }
    // "last" is null while no start-up time has been measured; the history is then an empty array.
    return {{"score", s.score},
            {"issues", issues},
            {"junk_bytes", s.junkBytes},
            {"boot", {{"last", s.bootLast ? Json(*s.bootLast) : Json()}, {"history", history}}}};
}

// Starts `job` or refuses while one runs; gives the new job's id.
std::uint64_t startJob(EngineState& state, WaitedJob& job, SimTime takes, const char* busy) {
    // Refuses before anything changes, so the running job keeps its id and end time. Reaching
    // endsAt doesn't clear `running` here: finishJob() or cancelJob() does that.
    if (job.running) {
        throw Refusal(409, busy);
    }
    // Optimise and boost draw from the same counter, so their ids differ too. Writing the whole
    // record also clears the cancelled mark of the job before.
    job = {state.speed.nextJob++, true, false, state.now + takes};
    return job.id;
}

// A different id means that a newer job has taken the slot. If job 4 is cancelled and job 5 starts
// before the request for job 4 looks again, that request stops waiting and doesn't sit through job
// 5.
bool jobEnded(const EngineState& state, const WaitedJob& job, std::uint64_t id) {
    return job.id != id || !job.running || state.now >= job.endsAt;
}

// Ends the job for its waiting request: true when it ran to the end, false when it was cancelled.
bool finishJob(WaitedJob& job, std::uint64_t id) {
    // The id check keeps an older request from ending the newer job in its slot.
    if (job.id != id || !job.running || job.cancelled) {
        return false;
    }
    job.running = false;
    return true;
}

// Clears `running`, which lets the waiting request see the end and answer 409. With no job running
// it changes nothing and reports false, so cancelling twice does no harm.
Json cancelJob(WaitedJob& job) {
    const bool wasRunning = job.running;
    if (wasRunning) {
        job.running = false;
        job.cancelled = true;
    }
    return {{"cancelled", wasRunning}};
}

Json overviewJson(const EngineState& state) {
    // Starts as an array, so that a list with no apps left is sent as [] and not as null.
    Json heavy = Json::array();
    for (const Json& app : state.speed.heavy) {
        heavy.push_back(app);
    }
    return {{"footprint",
             {{"memory", state.speed.footprint},
              {"system_memory_used", memoryUsed(state)},
              {"system_cpu", processorLoad(state)}}},
            {"heavy", heavy},
            {"quiet_mode", settingOn(state, "quiet_mode")},
            {"quiet_reason", state.speed.quietReason ? Json(*state.speed.quietReason) : Json()}};
}

} // namespace

// False means that no such app is listed. An app that is listed but must stay open is refused with
// 409 instead, so callers have to expect both.
bool closeHeavyApp(EngineState& state, const std::string& name) {
    auto& heavy = state.speed.heavy;
    // Names must match exactly, except that "explorer" in any case also finds an entry that can't
    // be closed. That way a request for Explorer gets the refusal below and not a "not found".
    const auto it = std::find_if(heavy.begin(), heavy.end(), [&](const Json& a) {
        return a.value("name", "") == name ||
               (lowered(name) == "explorer" && a.value("closable", true) == false);
    });
    if (it == heavy.end()) {
        return false;
    }
    if (!it->value("closable", true)) {
        throw Refusal(409, it->value("name", name) + " keeps Windows running and can't be closed.");
    }
    // The entry leaves the stored list, so both the overview and the health check stop showing it.
    heavy.erase(it);
    return true;
}

// Returns true only for a name it handled. The scenario route asks the families in turn and stops
// at the first true, so an unknown name must leave the state untouched.
bool raiseSpeedScenario(EngineState& state, const std::string& name) {
    auto& s = state.speed;
    if (name == "pc-first-start") {
        // Makes healthJson() send null as the last start-up time. Clearing restartPending also
        // takes the restart issue off the list.
        s.bootLast.reset();
        s.bootHistory.clear();
        s.restartPending = false;
        return true;
    }
    if (name == "quiet-now") {
        // The overview reports the setting and the reason separately, so both have to be set.
        state.settings["quiet_mode"] = true;
        s.quietReason = "a full-screen game is running";
        return true;
    }
    if (name == "memory-full") {
        // Any base over 90 switches memoryUsed() to its higher range.
        s.memoryBase = 93;
        return true;
    }
    return false;
}

void addSpeedRoutes(Routes& routes) {
    routes.onStart(seedSpeed);

    routes.get("/speed/health", [](EngineState& state, const Call&) {
        return Reply{200, healthJson(state)};
    });

    // Starts the job and returns two functions: the server asks the first until it says the job
    // has ended, then calls the second for the answer. They keep just the job's id and get the
    // state passed in, because other requests may change it meanwhile.
    routes.postWaiting("/speed/optimize", [](EngineState& state, const Call&) {
        const std::uint64_t id =
            startJob(state, state.speed.optimize, kOptimizeTakes, "An optimisation is already running.");
        return Waiting{
            [id](const EngineState& s) { return jobEnded(s, s.speed.optimize, id); },
            [id](EngineState& s) {
                if (!finishJob(s.speed.optimize, id)) {
                    throw Refusal(409, "The optimisation was cancelled.");
                }
                auto& speed = s.speed;
                // Taken before the counters are cleared below; otherwise the answer would report
                // nothing freed.
                const Json result = {{"freed_bytes", speed.junkBytes}, {"removed", speed.junkFiles}};
                // The score rises only when there was junk to remove, so repeated runs can't push
                // it up. The cap turns 97 + 5.5 into 99.4.
                if (speed.junkBytes > 0) {
                    speed.score = std::min(99.4, speed.score + 5.5);
                }
                speed.junkBytes = 0;
                speed.junkFiles = 0;
                return Reply{200, result};
            }};
    });
    routes.post("/speed/optimize/cancel", [](EngineState& state, const Call&) {
        return Reply{200, cancelJob(state.speed.optimize)};
    });

    // Has its own job slot, so a boost can run beside an optimisation but not beside another
    // boost.
    routes.postWaiting("/speed/boost", [](EngineState& state, const Call&) {
        const std::uint64_t id =
            startJob(state, state.speed.boost, kBoostTakes, "A boost is already running.");
        return Waiting{[id](const EngineState& s) { return jobEnded(s, s.speed.boost, id); },
                       [id](EngineState& s) {
                           if (!finishJob(s.speed.boost, id)) {
                               throw Refusal(409, "The boost was cancelled.");
                           }
                           auto& speed = s.speed;
                           // A random figure for the answer alone; the drop in memory use comes
                           // from memoryRelief below.
                           const std::int64_t memoryFreed = s.rng.between(560, 940) * kMiB;
                           // Takes at most 148 MiB and no more than is there, so junkBytes can't
                           // go negative. A first boost on the seeded amount leaves 1,777,546,035
                           // bytes.
                           const std::int64_t junkFreed = std::min<std::int64_t>(speed.junkBytes, 148 * kMiB);
                           speed.junkBytes -= junkFreed;
                           // Drops 310 files per boost, from 2,416 to 2,106 at first. Once no
                           // bytes are left the count is set to 0, so the two figures agree.
                           speed.junkFiles =
                               speed.junkBytes > 0 ? std::max<std::int64_t>(0, speed.junkFiles - 310) : 0;
                           // Replaces any earlier relief and doesn't add to it: a second boost
                           // just starts the five minutes again. It must be set before
                           // memoryUsed() is called for the answer, which then shows the full 12
                           // points.
                           speed.memoryRelief = 12;
                           speed.reliefAt = s.now;
                           speed.score = std::min(99.4, speed.score + 1.3);
                           return Reply{200,
                                        {{"memory_freed", memoryFreed},
                                         {"junk_freed", junkFreed},
                                         {"memory_used", memoryUsed(s)}}};
                       }};
    });
    routes.post("/speed/boost/cancel", [](EngineState& state, const Call&) {
        return Reply{200, cancelJob(state.speed.boost)};
    });

    routes.get("/speed/startup", [](EngineState& state, const Call&) {
        Json list = Json::array();
        for (const Json& app : state.speed.startup) {
            list.push_back(app);
        }
        return Reply{200, list};
    });
    // The app sends the whole entry back; only its "id" and "enabled" count.
    routes.post("/speed/startup", [](EngineState& state, const Call& call) {
        const Json& body = objectBody(call);
        const std::string id = textMember(body, "id");
        const auto enabled = body.find("enabled");
        // Checked before the list is searched, so a bad value gets 422 even when the id is
        // unknown.
        if (enabled == body.end() || !enabled->is_boolean()) {
            throw Refusal(422, "\"enabled\" must be true or false.");
        }
        for (Json& app : state.speed.startup) {
            if (app.value("id", "") == id) {
                // Changes the stored entry itself, so the next health check counts it, and the
                // answer returns the entry as it now stands.
                app["enabled"] = enabled->get<bool>();
                return Reply{200, app};
            }
        }
        throw Refusal(404, "That start-up app is no longer listed.");
    });

    routes.get("/speed/overview", [](EngineState& state, const Call&) {
        return Reply{200, overviewJson(state)};
    });
}

} // namespace talvix::demo
