// The quarantine: GET /quarantine, POST /quarantine/{id}/restore, DELETE /quarantine/{id}.
// Items come from the threat family's decisions; restoring trusts the file so it is not reported
// again.

#include "routes.h"
#include "threats.h"

#include <algorithm>

namespace talvix::demo {

namespace {

// Looks an item up by id. A miss throws the 404 instead of returning end(), so both routes below
// can dereference and erase the result without a check of their own.
std::vector<QuarantineItem>::iterator findItem(EngineState& state, const std::string& id) {
    const auto it = std::find_if(state.quarantine.begin(), state.quarantine.end(),
                                 [&](const QuarantineItem& item) { return item.id == id; });
    if (it == state.quarantine.end()) {
        throw Refusal(404, "This file is no longer in quarantine.");
    }
    return it;
}

} // namespace

void addQuarantineRoutes(Routes& routes) {
    routes.get("/quarantine", [](EngineState& state, const Call&) {
        Json list = Json::array();
        for (const QuarantineItem& item : state.quarantine) {
            list.push_back({{"id", item.id},
                            {"original_path", item.originalPath},
                            {"threat_name", item.threatName},
                            {"size", item.size},
                            {"quarantined_at", isoTime(item.quarantinedAt)}});
        }
        return Reply{200, list};
    });

    routes.post("/quarantine/{id}/restore", [](EngineState& state, const Call& call) {
        const auto it = findItem(state, call.arg("id"));
        // Copied before the erase, which destroys the element: the id and the path are still
        // needed for restoreThreat and for the reply.
        const QuarantineItem item = *it;
        state.quarantine.erase(it);
        restoreThreat(state, item.id);
        return Reply{200, {{"restored", item.id}, {"path", item.originalPath}}};
    });

    routes.del("/quarantine/{id}", [](EngineState& state, const Call& call) {
        const auto it = findItem(state, call.arg("id"));
        // Taken out by value for the same reason: after the erase the iterator may no longer be
        // read.
        const std::string id = it->id;
        state.quarantine.erase(it);
        for (Threat& t : state.threats.threats) {
            // The link is tested before it is read, as a threat may have no quarantined item. An
            // item that no threat points to, such as one added by the USB fix, matches nothing
            // here and is still deleted.
            if (t.quarantineId && *t.quarantineId == id) {
                t.quarantineId.reset();
                t.state = "deleted";
                t.handledAt = state.now;
            }
        }
        return Reply{200, {{"deleted", id}}};
    });
}

} // namespace talvix::demo
