#pragma once

// The small registration interface of the endpoint families. Each family (status.cpp, scans.cpp,
// ...) has one add...Routes function that registers its paths and, when its data changes with
// time, an advance hook. Handlers run under the state lock after every hook has caught the state
// up with the request's instant (EngineState::now).

#include "state.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace talvix::demo {

inline constexpr std::int64_t kKiB = 1024;
inline constexpr std::int64_t kMiB = 1024 * kKiB;
inline constexpr std::int64_t kGiB = 1024 * kMiB;

struct Call {
    std::string method;
    std::string path;
    std::map<std::string, std::string> args; // the {name} parts of the pattern
    std::multimap<std::string, std::string> query;
    Json body; // null when the request had none

    const std::string& arg(const std::string& name) const { return args.at(name); }
};

struct Reply {
    int status = 200;
    Json body;
};

// Thrown by handlers for an error answer: the status and a "detail" sentence.
class Refusal : public std::runtime_error {
public:
    Refusal(int status, const std::string& detail) : std::runtime_error(detail), m_status(status) {}
    int status() const { return m_status; }

private:
    int m_status;
};

using Handler = std::function<Reply(EngineState&, const Call&)>;
using AdvanceHook = std::function<void(EngineState&)>;

// An answer that comes when a simulated job ends. The handler starts the job and returns how to
// tell that it has ended and what to answer then; the server lets go of the state lock while it
// waits on the simulated clock, so /health, polls and cancels are answered meanwhile.
struct Waiting {
    std::function<bool(const EngineState&)> ended; // checked under the lock, after each catch-up
    std::function<Reply(EngineState&)> answer;     // once ended; may refuse (a cancel: 409)
};
using WaitingHandler = std::function<Waiting(EngineState&, const Call&)>;

class Routes {
public:
    // Patterns are paths whose segments may be "{name}", which matches one segment.
    void get(const std::string& pattern, Handler handler) { add("GET", pattern, std::move(handler)); }
    void post(const std::string& pattern, Handler handler) { add("POST", pattern, std::move(handler)); }
    void put(const std::string& pattern, Handler handler) { add("PUT", pattern, std::move(handler)); }
    void del(const std::string& pattern, Handler handler) { add("DELETE", pattern, std::move(handler)); }
    void getWaiting(const std::string& pattern, WaitingHandler handler) {
        addWaiting("GET", pattern, std::move(handler));
    }
    void postWaiting(const std::string& pattern, WaitingHandler handler) {
        addWaiting("POST", pattern, std::move(handler));
    }
    // Runs once when the engine starts, to lay out the family's first data.
    void onStart(AdvanceHook hook) { m_starts.push_back(std::move(hook)); }
    // Runs before each request: catches the family's data up with state.now.
    void onAdvance(AdvanceHook hook) { m_hooks.push_back(std::move(hook)); }

    struct Found {
        const Handler* handler = nullptr;
        const WaitingHandler* waiting = nullptr; // instead of `handler` for an answer that waits
        std::map<std::string, std::string> args;
        bool pathKnown = false; // some method answers this path
    };
    Found find(const std::string& method, const std::string& path) const;

    void start(EngineState& state) const;
    // Brings every family up to state.now, in the order they were added.
    void advance(EngineState& state) const;

private:
    struct Route {
        std::string method;
        std::vector<std::string> segments;
        Handler handler;
        WaitingHandler waiting;
    };
    void add(const std::string& method, const std::string& pattern, Handler handler);
    void addWaiting(const std::string& method, const std::string& pattern, WaitingHandler handler);

    std::vector<Route> m_routes;
    std::vector<AdvanceHook> m_starts;
    std::vector<AdvanceHook> m_hooks;
};

// Body helpers: each refuses with a readable sentence when the shape is wrong.
const Json& objectBody(const Call& call);
std::string textMember(const Json& body, const char* key);
std::vector<std::string> textList(const Json& body, const char* key);

// The families. Add new ones to addAllRoutes.
void addStatusRoutes(Routes& routes);
void addScanRoutes(Routes& routes);
void addDemoRoutes(Routes& routes);
void addPermissionRoutes(Routes& routes);
void addThreatRoutes(Routes& routes);
void addQuarantineRoutes(Routes& routes);
void addGuardRoutes(Routes& routes);
void addDeviceRoutes(Routes& routes);
void addRollbackRoutes(Routes& routes);
void addGuardDecisionRoutes(Routes& routes);
void addStartupGuardRoutes(Routes& routes);
void addAdvisorRoutes(Routes& routes);
void addReportRoutes(Routes& routes);
void addScenarioRoutes(Routes& routes);
void addProtectionRoutes(Routes& routes);
void addSpeedRoutes(Routes& routes);
void addDriveRoutes(Routes& routes);
void addAppUpdateRoutes(Routes& routes);
void addPrivacyRoutes(Routes& routes);
void addJunkRoutes(Routes& routes);
void addRecoveryRoutes(Routes& routes);
void addWebRoutes(Routes& routes);
void addFinderRoutes(Routes& routes);
// The finder's scenarios; false for a name that is none of them.
bool raiseFinderScenario(EngineState& state, const std::string& name);
// What the shredder asks of the finder's files: open in an app, the size of a listed file (none for
// a path it never listed), and the paths that are gone now, taken out of its results.
bool finderFileInUse(const EngineState& state, const std::string& path);
std::optional<std::int64_t> finderFileBytes(const EngineState& state, const std::string& path);
void finderFilesGone(EngineState& state, const std::vector<std::string>& paths);
// The web scenarios; false for a name that is none of them.
bool raiseWebScenario(EngineState& state, const std::string& name);
void addNetworkWatchRoutes(Routes& routes);
// The Wi-Fi and connection scenarios; false for a name that is none of them.
bool raiseNetworkScenario(EngineState& state, const std::string& name);
// The firewall and DNS routes and their scenarios.
void addFirewallRoutes(Routes& routes);
bool raiseFirewallScenario(EngineState& state, const std::string& name);

// Closes a heavy app of the speed overview; false when none has that name. Refuses with 409 for
// an app that must keep running.
bool closeHeavyApp(EngineState& state, const std::string& name);
// The PC-care scenarios; false for a name that is none of them.
bool raiseSpeedScenario(EngineState& state, const std::string& name);
bool raisePowerScenario(EngineState& state, const std::string& name);
bool raiseUpdateScenario(EngineState& state, const std::string& name);
bool raiseJunkScenario(EngineState& state, const std::string& name);
bool raiseRecoveryScenario(EngineState& state, const std::string& name);
void addPreferenceRoutes(Routes& routes);
void addHomeRoutes(Routes& routes);
void addProgramRoutes(Routes& routes);
bool raiseProgramScenario(EngineState& state, const std::string& name);

// A permission's status ("allowed", "off", ...; empty for an unknown key), and setting it as the
// user would in the system's settings.
std::string permissionStatus(const EngineState& state, const std::string& key);
void setPermissionStatus(EngineState& state, const std::string& key, const std::string& status);
// The smart-home scenarios; false for a name that is none of them.
bool raiseHomeScenario(EngineState& state, const std::string& name);

inline void addAllRoutes(Routes& routes) {
    addStatusRoutes(routes);
    addScanRoutes(routes);
    addDemoRoutes(routes);
    addPermissionRoutes(routes);
    addDeviceRoutes(routes);
    addThreatRoutes(routes); // after the scans: it tidies what they filed
    addQuarantineRoutes(routes);
    addGuardRoutes(routes);
    addRollbackRoutes(routes);
    addGuardDecisionRoutes(routes);
    addStartupGuardRoutes(routes);
    addAdvisorRoutes(routes);
    addReportRoutes(routes);
    addScenarioRoutes(routes);
    addProtectionRoutes(routes);
    addSpeedRoutes(routes);
    addDriveRoutes(routes);
    addAppUpdateRoutes(routes);
    addPreferenceRoutes(routes);
    addPrivacyRoutes(routes);
    addJunkRoutes(routes);
    addWebRoutes(routes);
    addNetworkWatchRoutes(routes);
    addFirewallRoutes(routes);
    addRecoveryRoutes(routes);
    addFinderRoutes(routes);
    addProgramRoutes(routes);
    addHomeRoutes(routes); // after the permissions and the status: it sets the "home" counts
}

} // namespace talvix::demo
