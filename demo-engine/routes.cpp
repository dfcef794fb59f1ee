/*
 * Matches a request's method and path to a registered handler, and checks request bodies for the
 * handlers. Registration cuts a pattern into segments once; a lookup cuts the path the same way
 * and compares the two lists piece by piece, collecting parameter values as it goes. The start
 * hooks lay out the first data, and the advance hooks later bring it up to state.now. The body
 * helpers throw Refusal on a wrong shape, so their callers handle only the good case.
 */
#include "routes.h"

namespace talvix::demo {

namespace {

// Empty pieces are dropped: "/scans/a1" gives "scans" and "a1", and "/" gives an empty list.
std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> segments;
    std::string current;
    for (char c : path) {
        if (c == '/') {
            if (!current.empty()) {
                segments.push_back(current);
            }
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) {
        segments.push_back(current);
    }
    return segments;
}

bool isParameter(const std::string& segment) {
    // "{}" has no name between its braces, so it counts as fixed text.
    return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

} // namespace

void Routes::add(const std::string& method, const std::string& pattern, Handler handler) {
    m_routes.push_back({method, split(pattern), std::move(handler), {}});
}

void Routes::addWaiting(const std::string& method, const std::string& pattern, WaitingHandler handler) {
    m_routes.push_back({method, split(pattern), {}, std::move(handler)});
}

Routes::Found Routes::find(const std::string& method, const std::string& path) const {
    // A trailing slash or a doubled one is not another address.
    if (path.find("//") != std::string::npos || (path.size() > 1 && path.back() == '/')) {
        // This must come before split, which drops empty pieces and would let "/scans/" match
        // "/scans".
        return {};
    }
    const auto segments = split(path);
    Found found;
    // Fixed segments win over parameters ("/scans/recent" before "/scans/{id}"): try the routes
    // with fewer parameters first.
    const Route* best = nullptr;
    int bestParams = 0;
    std::map<std::string, std::string> bestArgs;
    for (const Route& route : m_routes) {
        if (route.segments.size() != segments.size()) {
            continue;
        }
        std::map<std::string, std::string> args;
        int params = 0;
        bool ok = true;
        for (size_t i = 0; i < segments.size() && ok; ++i) {
            if (isParameter(route.segments[i])) {
                args[route.segments[i].substr(1, route.segments[i].size() - 2)] = segments[i];
                ++params;
            } else {
                ok = route.segments[i] == segments[i];
            }
        }
        if (!ok) {
            continue;
        }
        // Set before the method is compared, so a caller can tell a wrong method from an unknown
        // path.
        found.pathKnown = true;
        if (route.method == method && (!best || params < bestParams)) {
            // With equal parameter counts the strict comparison keeps the route that was
            // registered first.
            best = &route;
            bestParams = params;
            bestArgs = std::move(args);
        }
    }
    if (best) {
        if (best->waiting) {
            // Both pointers lead into m_routes, so they hold only until another route is added.
            found.waiting = &best->waiting;
        } else {
            found.handler = &best->handler;
        }
        found.args = std::move(bestArgs);
    }
    return found;
}

void Routes::start(EngineState& state) const {
    // The start hooks may read state.now, so it is set first; advance leaves that to its caller.
    state.now = state.clock.now();
    for (const auto& hook : m_starts) {
        hook(state);
    }
}

void Routes::advance(EngineState& state) const {
    for (const auto& hook : m_hooks) {
        hook(state);
    }
}

const Json& objectBody(const Call& call) {
    if (!call.body.is_object()) {
        throw Refusal(400, "Send a JSON object in the request body.");
    }
    return call.body;
}

std::string textMember(const Json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string()) {
        throw Refusal(422, std::string("\"") + key + "\" must be a text.");
    }
    return it->get<std::string>();
}

std::vector<std::string> textList(const Json& body, const char* key) {
    const auto it = body.find(key);
    // A missing or null list reads as empty, while textMember refuses a missing text.
    if (it == body.end() || it->is_null()) {
        return {};
    }
    if (!it->is_array()) {
        throw Refusal(422, std::string("\"") + key + "\" must be a list of texts.");
    }
    std::vector<std::string> out;
    for (const auto& element : *it) {
        if (!element.is_string()) {
            throw Refusal(422, std::string("\"") + key + "\" must be a list of texts.");
        }
        out.push_back(element.get<std::string>());
    }
    return out;
}

} // namespace talvix::demo
