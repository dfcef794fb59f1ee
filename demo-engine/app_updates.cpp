// Outdated apps: GET /apps/updates (with "?refresh=true" it looks again, an answer that waits
// 3-5 s) and POST /apps/updates/{id}, which starts a 5-15 s update job for a listed app. Jobs
// are reported under "jobs" by app id; finished ones stay until the next refresh. Nothing is
// installed.

#include "routes.h"

#include <algorithm>

namespace talvix::demo {

namespace {

// Simulates app updates in EngineState: a seeded list of apps, one job per app id, and a map of
// the times at which running jobs end. A POST starts a job and records its end; the advance step
// moves it along with the simulated clock and replaces it with a result when its time is up.
// Results stay visible until a refresh drops them, together with the apps that were updated. The
// helper fields started_ms and fails live inside the stored job and are erased from each copy sent
// out.
struct AppSeed {
    const char* id;
    const char* name;
    const char* version;
    const char* available;
    const char* source; // "" for none
    bool security;
    const char* why; // "" for none
};

// Security fixes first, as the engine orders them.
constexpr AppSeed kApps[] = {
    {"Mozilla.Firefox", "Mozilla Firefox", "128.0", "128.3.1", "winget", true,
     "Fixes 4 holes that let a web page run code on your PC."},
    {"app--Contoso Notes", "Contoso Notes", "5.2.0", "5.4.1", "", true,
     "Fixes a hole that let a shared note run scripts."},
    {"7zip.7zip", "7-Zip", "23.01", "24.08", "winget", true, "Fixes a hole in opening crafted archives."},
    {"Fabrikam.Paint&Draw", "Fabrikam Paint & Draw", "2.3.0", "2.4.2", "msstore", false, ""},
    {"Notepad++.Notepad++", "Notepad++", "8.6.2", "8.7.1", "winget", false, ""},
    {"VideoLAN.VLC", "VLC media player", "3.0.20", "3.0.21", "winget", false, "Plays more video formats."},
    {"Zoom.Zoom", "Zoom Workplace", "6.0.2", "6.2.5", "winget", false, ""},
    {"Spotify.Spotify", "Spotify", "1.2.31", "1.2.45", "winget", false, ""},
    {"Discord.Discord", "Discord", "1.0.9147", "1.0.9163", "winget", false, ""},
    {"Git.Git", "Git", "2.44.0", "2.46.2", "winget", false, ""},
    {"Python.Python.3.12", "Python 3.12", "3.12.2", "3.12.7", "winget", false, ""},
    {"Microsoft.PowerToys", "PowerToys", "0.79.0", "0.85.1", "winget", false, ""},
};

// Looks at the start of the id only, since rfind with position 0 cannot match further on:
// "app--Contoso Notes" is true, "7zip.7zip" is false.
bool ownUpdater(const std::string& id) {
    return id.rfind("app--", 0) == 0;
}

// source and why are left out when empty, so a client has to treat both as optional.
void seedUpdates(EngineState& state) {
    for (const AppSeed& a : kApps) {
        Json app = {{"id", a.id}, {"name", a.name}, {"version", a.version}, {"available", a.available}};
        if (*a.source) {
            app["source"] = a.source;
        }
        app["security"] = a.security;
        if (*a.why) {
            app["why"] = a.why;
        }
        state.updates.apps.push_back(std::move(app));
    }
}

// The pointer leads into the stored list, so don't keep it across a change to updates.apps. Null
// when the id is not listed.
const Json* findApp(const EngineState& state, const std::string& id) {
    for (const Json& app : state.updates.apps) {
        if (app.value("id", "") == id) {
            return &app;
        }
    }
    return nullptr;
}

// Walks jobEnd rather than jobs, so only running jobs are touched and finished results stay as
// they are.
void advanceUpdates(EngineState& state) {
    auto& u = state.updates;
    for (auto it = u.jobEnd.begin(); it != u.jobEnd.end();) {
        Json& job = u.jobs[it->first];
        const SimTime ends = it->second;
        const SimTime began = job.value("started_ms", ends);
        if (state.now < ends) {
            // A job of 12 s that began 3 s ago has progress 0.25 and is "downloading"; from 4 s
            // on, a third of its time, it is "installing". The clamp keeps the value within 0 and
            // 1.
            job["progress"] = std::clamp(
                static_cast<double>(state.now - began) / static_cast<double>(ends - began), 0.0, 1.0);
            job["phase"] = state.now - began < (ends - began) / 3 ? "downloading" : "installing";
            ++it;
            continue;
        }
        const Json* app = findApp(state, it->first);
        // Falls back to the id when the app is not in the list, so the message still names
        // something.
        const std::string name = app ? app->value("name", it->first) : it->first;
        Json ended;
        // Tested first, so a job marked to fail does so even for an app with its own updater.
        if (job.value("fails", false)) {
            ended = {{"state", "failed"},
                     {"message", "The update of " + name +
                                     " couldn't be downloaded. Check your connection and try again."}};
        } else if (ownUpdater(it->first)) {
            ended = {
                {"state", "done"},
                {"message", name + " updates itself: Talvix opened its updater. Finish the update there."}};
        } else {
            ended = {{"state", "done"}, {"message", name + " is up to date."}};
        }
        // Replaces the whole object, so phase, progress and the helper fields are gone and only
        // state and message remain.
        job = ended;
        // erase gives the next entry, which is why the loop header does not step forward itself.
        it = u.jobEnd.erase(it);
    }
}

Json updatesJson(const EngineState& state) {
    const auto& u = state.updates;
    // Has the same keys as the usual answer, with empty apps and jobs, so a client can read both
    // alike. Stored jobs are hidden, not deleted.
    if (!u.supported) {
        return {{"supported", false},
                {"error", "Windows' package manager isn't available on this PC, so Talvix can't look for app "
                          "updates."},
                {"apps", Json::array()},
                {"jobs", Json::object()}};
    }
    Json apps = Json::array();
    for (const Json& app : u.apps) {
        apps.push_back(app);
    }
    Json jobs = Json::object();
    for (const std::string& id : u.jobOrder) {
        const auto it = u.jobs.find(id);
        if (it == u.jobs.end()) {
            continue;
        }
        Json shown = it->second;
        shown.erase("started_ms");
        shown.erase("fails");
        jobs[id] = shown;
    }
    return {{"supported", true}, {"apps", apps}, {"jobs", jobs}};
}

// A fresh look: updated apps leave the list and finished jobs are forgotten.
void refreshUpdates(EngineState& state) {
    // The order of the three steps matters: the apps are filtered by the state of their jobs, so
    // the jobs may be dropped only afterwards, and jobOrder last, by what is left in jobs.
    auto& u = state.updates;
    std::erase_if(u.apps, [&](const Json& app) {
        const std::string id = app.value("id", "");
        const auto job = u.jobs.find(id);
        // Apps with their own updater stay listed even when done, because their job only opened
        // that updater. Apps whose job failed stay too and can be tried again.
        return job != u.jobs.end() && job->second.value("state", "") == "done" && !ownUpdater(id);
    });
    for (auto it = u.jobs.begin(); it != u.jobs.end();) {
        it = it->second.value("state", "") == "running" ? std::next(it) : u.jobs.erase(it);
    }
    std::erase_if(u.jobOrder, [&](const std::string& id) { return !u.jobs.contains(id); });
}

// Only the exact text "true" counts; "1" or "TRUE" gives the plain list.
bool refreshAsked(const Call& call) {
    const auto it = call.query.find("refresh");
    return it != call.query.end() && it->second == "true";
}

} // namespace

// Returns false for a name it does not know and then changes nothing. "update-fails" does not
// touch jobs already running, since each job copies the flag when it starts.
bool raiseUpdateScenario(EngineState& state, const std::string& name) {
    if (name == "update-fails") {
        state.updates.failNext = true;
        return true;
    }
    if (name == "updates-unsupported") {
        state.updates.supported = false;
        return true;
    }
    return false;
}

void addAppUpdateRoutes(Routes& routes) {
    routes.onStart(seedUpdates);
    routes.onAdvance(advanceUpdates);

    routes.getWaiting("/apps/updates", [](EngineState& state, const Call& call) {
        if (!refreshAsked(call)) {
            // Ready at once: the condition is true from the start, so the plain list is answered
            // without a wait.
            return Waiting{[](const EngineState&) { return true; },
                           [](EngineState& s) {
                               return Reply{200, updatesJson(s)};
                           }};
        }
        const SimTime ends = state.now + state.rng.between(3 * kSecond, 5 * kSecond);
        // ends is captured by value because the condition is tested after this handler has
        // returned. The refresh runs only when the wait is over, so jobs that finish meanwhile are
        // counted as well.
        return Waiting{[ends](const EngineState& s) { return s.now >= ends; },
                       [](EngineState& s) {
                           refreshUpdates(s);
                           return Reply{200, updatesJson(s)};
                       }};
    });

    // The id comes percent-decoded; only a listed one is acted on.
    routes.post("/apps/updates/{id}", [](EngineState& state, const Call& call) {
        const std::string& id = call.arg("id");
        auto& u = state.updates;
        if (!u.supported || !findApp(state, id)) {
            throw Refusal(404, "There is no update for that app.");
        }
        const auto current = u.jobs.find(id);
        // Only a running job stands in the way; one that is done or failed is overwritten by the
        // new job below.
        if (current != u.jobs.end() && current->second.value("state", "") == "running") {
            throw Refusal(409, "That app is being updated already.");
        }
        const SimTime ends = state.now + state.rng.between(5 * kSecond, 15 * kSecond);
        u.jobs[id] = {{"state", "running"},
                      {"phase", "starting"},
                      {"progress", 0.0},
                      {"started_ms", state.now},
                      {"fails", u.failNext}};
        // This entry is what makes advanceUpdates drive the job; without it the job would stay at
        // "starting".
        u.jobEnd[id] = ends;
        // Removes the id left by an earlier try, so that it stands in the order once, at the end.
        std::erase(u.jobOrder, id);
        u.jobOrder.push_back(id);
        Json shown = u.jobs[id];
        shown.erase("started_ms");
        shown.erase("fails");
        return Reply{200, shown};
    });
}

} // namespace talvix::demo
