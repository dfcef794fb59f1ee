// The start-up guard: GET /guard/startup lists new or changed start-up entries with their
// verdict; POST /guard/startup/keep and /guard/startup/remove settle one. A removed entry goes
// to the quarantine.

#include "routes.h"

#include <algorithm>

namespace talvix::demo {

namespace {

// Stamps the item with the next number from the shared counter, so the first report becomes "su-1"
// and the next "su-2". An empty verdict leaves the "verdict" key out altogether instead of sending
// an empty string.
Json report(EngineState& state, const std::string& type, const std::string& verdict, Json item, SimTime at) {
    item["id"] = "su-" + std::to_string(state.startup.nextId++);
    Json r = {{"type", type}, {"item", std::move(item)}, {"at", isoTime(at)}};
    if (!verdict.empty()) {
        r["verdict"] = verdict;
    }
    return r;
}

// Both times lie before the engine's start, and the younger report (40 minutes) is appended ahead
// of the older one (3 hours), because the list is kept newest first.
void seedStartup(EngineState& state) {
    const SimTime start = state.clock.startedAt();
    const std::string home = state.userHome();
    auto& recent = state.startup.recent;
    recent.push_back(
        report(state, "startup.new", "",
               {{"name", "PDF Helper"},
                {"kind", "run key"},
                {"program", "\"" + home + "\\AppData\\Roaming\\PdfHelper\\pdfhelper.exe\" /background"}},
               start - 40 * kMinute));
    recent.push_back(report(state, "startup.changed", "clean",
                            {{"name", "Spotify"},
                             {"kind", "run key"},
                             {"program", home + "\\AppData\\Roaming\\Spotify\\Spotify.exe --autostart"}},
                            start - 3 * kHour));
}

// Accepts a string or a whole number; a missing id or another type is refused with 422. A number
// becomes its decimal text, so 7 is looked up as "7", which never equals an id made by report(),
// as those start with "su-".
std::string idOf(const Call& call) {
    const Json& body = objectBody(call);
    const auto it = body.find("id");
    if (it == body.end() || !(it->is_string() || it->is_number_integer())) {
        throw Refusal(422, "\"id\" must name a start-up entry.");
    }
    return it->is_string() ? it->get<std::string>() : std::to_string(it->get<std::int64_t>());
}

// Takes the report of `id` out of the list; refuses when there is none.
Json take(EngineState& state, const std::string& id) {
    auto& recent = state.startup.recent;
    const auto it = std::find_if(recent.begin(), recent.end(),
                                 [&](const Json& r) { return r["item"].value("id", "") == id; });
    // The refusal comes before anything is changed, so settling the same entry twice answers 404
    // the second time and leaves the list as it was.
    if (it == recent.end()) {
        throw Refusal(404, "That start-up entry is no longer there.");
    }
    // The copy has to be made before the erase, which destroys the element that the iterator
    // points to.
    Json r = *it;
    recent.erase(it);
    return r;
}

} // namespace

// A malicious entry, as if something had just set itself up to start with Windows.
void raiseStartupMalware(EngineState& state) {
    const std::string home = state.userHome();
    // Goes in at the front to keep the list newest first. The begin() iterator stays valid while
    // report() runs, since that only moves the id counter and never touches the list.
    state.startup.recent.insert(state.startup.recent.begin(),
                                report(state, "startup.new", "malicious",
                                       {{"name", "WindowsUpdateSvc"},
                                        {"kind", "scheduled task"},
                                        {"program", home + "\\AppData\\Local\\Temp\\svch0st.exe -silent"}},
                                       state.now));
}

void addStartupGuardRoutes(Routes& routes) {
    routes.onStart(seedStartup);

    routes.get("/guard/startup", [](EngineState& state, const Call&) {
        Json recent = Json::array();
        for (const Json& r : state.startup.recent) {
            recent.push_back(r);
        }
        return Reply{200, {{"recent", recent}}};
    });
    routes.post("/guard/startup/keep", [](EngineState& state, const Call& call) {
        // Keeping an entry just drops its report; the returned copy is not needed.
        take(state, idOf(call));
        return Reply{200, {{"ok", true}}};
    });
    routes.post("/guard/startup/remove", [](EngineState& state, const Call& call) {
        // Taking the report comes first: if the id is unknown, the exception leaves the handler
        // before a quarantine item exists. The local copy also keeps `item` valid after the list
        // has lost the entry.
        const Json r = take(state, idOf(call));
        const Json& item = r["item"];
        QuarantineItem q;
        // Built from the start-up id, so "su-2" gives "q-startup-su-2".
        q.id = "q-startup-" + item.value("id", "");
        q.originalPath = item.value("program", "");
        q.threatName = "Start-up entry: " + item.value("name", "");
        q.size = 0;
        q.quarantinedAt = state.now;
        state.quarantine.push_back(q);
        return Reply{200, {{"ok", true}, {"quarantine_id", q.id}}};
    });
}

} // namespace talvix::demo
