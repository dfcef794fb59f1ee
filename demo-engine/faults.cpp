// Test switches under /demo/ (they need the key like every other path, and are never spoiled
// by a fault themselves).
//
// POST /demo/fault   {"path": "/status", "mode": "slow", "count": 2, "status": 503, "delay_ms": 4000,
//                     "method": "GET"}
//   Spoils the next answers of that path ("path" may end in "*" to cover every path under a
//   prefix; "method" limits it to one method). "count" is how many answers (default: until
//   cleared). Modes:
//     slow       waits "delay_ms" (default 5000) and then answers as usual
//     hang       never answers, until POST /demo/fault/clear or the engine stops (then answers)
//     error      answers "status" (default 500) with {"detail": ...}
//     malformed  answers 200 with a body that is not JSON
//     json       answers "status" (default 200) with "body", well-formed JSON of any shape
//     empty      answers "status" (default 200) with an empty body
//     close      closes the connection without answering
//   "delay_ms" also delays the other modes. Answers {"faults": [...]} with every active fault.
// POST /demo/fault/clear
//   Removes every fault and lets hung requests answer. Answers {"cleared": n}.
// GET /demo/fault
//   The active faults.
// POST /demo/clock   {"advance_seconds": 300}
//   Moves the simulated clock forward (with --speed 0 the only way it moves), so tests step
//   through a scan instead of sleeping. Answers {"now": "..."}.

#include "routes.h"

namespace talvix::demo {

namespace {

Json faultsJson(const FaultSwitch& faults) {
    Json list = Json::array();
    for (const Fault& f : faults.list()) {
        list.push_back({{"path", f.path},
                        {"method", f.method.empty() ? Json() : Json(f.method)},
                        {"mode", f.mode},
                        {"count", f.count ? Json(*f.count) : Json()},
                        {"status", f.status},
                        {"delay_ms", f.delayMs}});
    }
    return {{"faults", list}};
}

int integerMember(const Json& body, const char* key, int fallback, int low, int high) {
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) {
        return fallback;
    }
    if (!it->is_number_integer() || it->get<std::int64_t>() < low || it->get<std::int64_t>() > high) {
        throw Refusal(422, std::string("\"") + key + "\" must be a whole number from " + std::to_string(low) +
                               " to " + std::to_string(high) + ".");
    }
    return it->get<int>();
}

} // namespace

void addDemoRoutes(Routes& routes) {
    routes.post("/demo/fault", [](EngineState& state, const Call& call) {
        const Json& body = objectBody(call);
        Fault fault;
        fault.path = textMember(body, "path");
        fault.mode = textMember(body, "mode");
        if (fault.mode != "slow" && fault.mode != "hang" && fault.mode != "error" &&
            fault.mode != "malformed" && fault.mode != "json" && fault.mode != "empty" &&
            fault.mode != "close") {
            throw Refusal(422, "\"mode\" must be slow, hang, error, malformed, json, empty or close.");
        }
        if (fault.mode == "json") {
            const auto it = body.find("body");
            if (it == body.end()) {
                throw Refusal(422, "\"body\" is needed for the json mode.");
            }
            fault.body = it->dump();
        }
        if (body.contains("method") && !body["method"].is_null()) {
            fault.method = textMember(body, "method");
        }
        if (body.contains("count") && !body["count"].is_null()) {
            fault.count = integerMember(body, "count", 1, 1, 1'000'000);
        }
        const int defaultStatus = fault.mode == "error" ? 500 : 200;
        fault.status = integerMember(body, "status", defaultStatus, 200, 599);
        fault.delayMs = integerMember(body, "delay_ms", fault.mode == "slow" ? 5000 : 0, 0, 600'000);
        state.faults.add(std::move(fault));
        return Reply{200, faultsJson(state.faults)};
    });
    routes.post("/demo/fault/clear", [](EngineState& state, const Call&) {
        return Reply{200, {{"cleared", state.faults.clear()}}};
    });
    routes.get("/demo/fault", [](EngineState& state, const Call&) {
        return Reply{200, faultsJson(state.faults)};
    });

    routes.post("/demo/clock", [](EngineState& state, const Call& call) {
        const Json& body = objectBody(call);
        const auto it = body.find("advance_seconds");
        if (it == body.end() || !it->is_number() || it->get<double>() < 0 ||
            it->get<double>() > 400.0 * 86400) {
            throw Refusal(422, "\"advance_seconds\" must be a number of seconds from 0 to 400 days.");
        }
        state.clock.advanceBy(static_cast<SimTime>(it->get<double>() * kSecond));
        state.now = state.clock.now();
        return Reply{200, {{"now", isoTime(state.now)}}};
    });
}

} // namespace talvix::demo
