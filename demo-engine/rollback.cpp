// The ransomware shield's way back: GET /protection/rollback (how many files changed since the
// latest alert), POST /protection/rollback/restore and POST /protection/alerts/dismiss.

#include "routes.h"

namespace talvix::demo {

void addRollbackRoutes(Routes& routes) {
    routes.get("/protection/rollback", [](EngineState& state, const Call&) {
        const auto& p = state.protection;
        return Reply{200,
                     {{"running", p.rollbackRunning},
                      {"files", p.rollbackFiles},
                      {"bytes", p.rollbackBytes},
                      {"restorable", p.restorable}}};
    });

    // Each changed file goes back to its safe copy; the attack is then over.
    routes.post("/protection/rollback/restore", [](EngineState& state, const Call&) {
        auto& p = state.protection;
        const std::int64_t restored = p.restorable;
        p.restorable = 0;
        if (restored > 0) {
            p.lastAttack.reset();
        }
        return Reply{200, {{"restored", restored}}};
    });

    // A false alarm: the alerts go, and with them the files counted as changed.
    routes.post("/protection/alerts/dismiss", [](EngineState& state, const Call&) {
        auto& p = state.protection;
        const auto dismissed = static_cast<std::int64_t>(p.shieldAlerts.size());
        p.shieldAlerts.clear();
        p.restorable = 0;
        p.lastAttack.reset();
        return Reply{200, {{"dismissed", dismissed}}};
    });
}

} // namespace talvix::demo
