// GET /reports/weekly: the last seven days of protection, summed up from the simulated state,
// with a score and the things still to do.

#include "routes.h"

#include <algorithm>

namespace talvix::demo {

namespace {

constexpr SimTime kWeek = 7 * kDay;

// Each count starts from a seed-derived figure and grows by what the state holds, while the score
// starts at 100 and falls with each to-do. The state is only read.
Json weeklyReport(const EngineState& state) {
    const auto& p = state.protection;
    const SimTime since = state.now - kWeek;
    // What happened before the engine started: fixed by the seed, so every read agrees.
    const std::uint64_t base = splitMix(state.seed ^ 0x77ee);

    // The remainder is taken while base is still unsigned, so it is 0 to 3 and the cast cannot
    // make it negative.
    std::int64_t threats = static_cast<std::int64_t>(base % 4);
    for (const Threat& t : state.threats.threats) {
        threats += t.foundAt >= since ? 1 : 0;
    }
    std::int64_t scans = static_cast<std::int64_t>(3 + base % 5);
    std::int64_t files = static_cast<std::int64_t>(180'000 + base % 90'000);
    bool fullScan = false;
    for (const Scan& s : state.scans.scans) {
        // finishedAt is tested before it is dereferenced, so a scan without an end time is
        // skipped.
        if (s.finishedAt && *s.finishedAt >= since && s.status == "completed") {
            ++scans;
            files += s.totalFiles;
            fullScan = fullScan || s.kind == "full";
        }
    }
    const std::int64_t sites = static_cast<std::int64_t>(base % 23) + state.web.blockedToday;

    int score = 100;
    Json todo = Json::array();
    // The only place that changes the score or the list, so a score below 100 comes with at least
    // one to-do.
    const auto add = [&](int penalty, const std::string& text, const char* page) {
        score -= penalty;
        todo.push_back({{"text", text}, {"page", page}});
    };
    if (!p.realtimeRunning) {
        add(30, "Turn real-time protection back on.", "protection");
    }
    if (!p.shieldRunning) {
        add(15, "Turn the ransomware shield on to guard your documents and photos.", "protection");
    }
    if (state.now - p.lastUpdate > kSignaturesStaleAfter) {
        add(15, "Update the virus database.", "protection");
    }
    if (const int open = state.threats.openCount(); open > 0) {
        // Ten points for each open threat up to 30: two cost 20, five cost 30.
        add(std::min(30, 10 * open), "Decide what happens to " + std::to_string(open) + " threats.",
            "protection");
    }
    if (!state.web.enabled) {
        add(10, "Turn web protection on.", "internet");
    }
    if (p.homeIssues > 0) {
        add(5, "Close the risky service on a device of your home network.", "smart_home");
    }
    // A check without an "ok" member counts as failed.
    const auto issues = std::count_if(state.advisor.checks.begin(), state.advisor.checks.end(),
                                      [](const Json& c) { return !c.value("ok", false); });
    if (issues > 0) {
        // Three points for each issue, capped at 15 from the fifth on. The explicit type lets
        // std::min compare the literal with the iterator difference.
        add(static_cast<int>(std::min<std::int64_t>(15, 3 * issues)),
            "Fix the Windows settings the security advisor found.", "protection");
    }
    if (!fullScan) {
        add(5, "Run a full scan: none ran this week.", "protection");
    }
    // The penalties can add up to 125, so the score is held at zero.
    return {{"score", std::max(0, score)}, {"todo", todo},   {"threats_stopped", threats},
            {"sites_blocked", sites},      {"scans", scans}, {"files_checked", files}};
}

} // namespace

void addReportRoutes(Routes& routes) {
    routes.get("/reports/weekly", [](EngineState& state, const Call&) {
        return Reply{200, weeklyReport(state)};
    });
}

} // namespace talvix::demo
