#include "server.h"
#include "text_case.h"

#include "connections.h"

#include <httplib.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace talvix::demo {

namespace {

// Applies twice: as the library's payload limit and in handle()'s own count while it reads. A body
// of exactly 1,048,576 bytes still passes.
constexpr size_t kMaxBody = 1024 * 1024;
constexpr int kThreads = 24; // idle keep-alive connections each hold one; /health must still get through
// Real time, not simulated. It bounds both a "hang" fault and a request that waits for a job.
constexpr auto kLongestHang = std::chrono::minutes(10);

const char* kJson = "application/json";

void answer(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_content(body.dump(), kJson);
}

void refuse(httplib::Response& res, int status, const std::string& detail) {
    answer(res, status, {{"detail", detail}});
}

// Decides from the headers alone, so it can be asked before anything is read. "Content-Length: 0"
// counts as no body.
bool hasBody(const httplib::Request& req) {
    if (req.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos) {
        return true;
    }
    return req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0";
}

// Compares without stopping at the first difference, so timing tells nothing about the key.
bool sameKey(const std::string& given, const std::string& expected) {
    // A different length marks the result as unequal from the start, because the loop covers just
    // the expected length. With "abc" expected and "abcd" given, the three compared characters
    // match, but diff is already 1.
    unsigned diff = given.size() == expected.size() ? 0u : 1u;
    for (size_t i = 0; i < expected.size(); ++i) {
        const char g = i < given.size() ? given[i] : '\0';
        diff |= static_cast<unsigned char>(g ^ expected[i]);
    }
    return diff == 0;
}

// Texts for statuses that come without a detail of their own: the library's own errors and a body
// that handle() could not read.
const char* detailFor(int status) {
    switch (status) {
    case 400:
        return "The engine could not read this request.";
    case 404:
        return "The Talvix engine has nothing at this address.";
    case 413:
        return "The request body is larger than the engine accepts (1 MiB).";
    case 414:
        return "The address of this request is too long.";
    default:
        return "The request failed.";
    }
}

} // namespace

// Holds references to the state and the routes, so both must outlive the server. stateMutex guards
// the simulated state; the faults are used before it is taken, so a delayed request doesn't block
// the others.
struct Server::Impl {
    EngineState& state;
    const Routes& routes;
    const std::string token;
    const int port;
    httplib::Server http;
    std::mutex stateMutex;

    Impl(EngineState& s, const Routes& r, std::string t, int p)
        : state(s), routes(r), token(std::move(t)), port(p) {}

    // Host and key, before any body is read. Returns true when the request was refused.
    bool screen(const httplib::Request& req, httplib::Response& res) {
        // Only our own address: a web page that renamed its server to 127.0.0.1 through DNS still
        // sends its own host name here.
        if (req.get_header_value_count("Host") != 1) {
            refuse(res, 400, "The request must name the engine's address in its Host header.");
        } else {
            // Host names ignore case, but the port has to be there: for port 8080,
            // "LOCALHOST:8080" passes and "localhost" does not.
            const std::string host = lowered(req.get_header_value("Host"));
            const std::string portText = ":" + std::to_string(port);
            if (host != "127.0.0.1" + portText && host != "localhost" + portText) {
                refuse(res, 421, "The engine only answers requests addressed to 127.0.0.1" + portText + ".");
            }
        }
        // A status of -1 is the library's value for "not set yet", so here it means that the Host
        // check refused nothing. /health needs no key, but it does need the right Host.
        if (res.status == -1 && req.path != "/health") {
            const std::string header = req.get_header_value("Authorization");
            // The scheme word and its blank take 7 characters, so a longer header has at least one
            // character of key. The word ignores case; the key does not.
            const bool bearer = header.size() > 7 && lowered(header.substr(0, 7)) == "bearer ";
            if (!bearer || !sameKey(header.substr(7), token)) {
                refuse(res, 401, "The engine's key is missing or wrong. Read it again from api.token.");
            }
        }
        if (res.status == -1) {
            return false;
        }
        if (hasBody(req)) {
            // The body was never read, so the connection cannot carry another request.
            res.set_header("Connection", "close");
        }
        return true;
    }

    // `reader` is null for the methods registered without a body. The body is read before the
    // state lock is taken, so a slow sender holds up one thread and not the whole engine.
    void handle(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader) {
        Call call;
        // HEAD uses the GET routes and GET faults; the library leaves the body out of the answer.
        call.method = req.method == "HEAD" ? "GET" : req.method;
        call.path = req.path;
        call.query.insert(req.params.begin(), req.params.end());

        if (reader && hasBody(req)) {
            std::string body;
            bool tooLarge = false;
            const bool read = (*reader)([&](const char* data, size_t length) {
                // Checked before appending, so the buffer never grows past the limit. With
                // 1,048,000 bytes held, another 1,000 would make 1,049,000, and returning false
                // ends the read.
                if (body.size() + length > kMaxBody) {
                    tooLarge = true;
                    return false;
                }
                body.append(data, length);
                return true;
            });
            if (!read || tooLarge) {
                // Part of the body may still be unread, and the next request on this connection
                // would start in the middle of it.
                res.set_header("Connection", "close");
                const int status = tooLarge || res.status == 413 ? 413 : 400;
                refuse(res, status, detailFor(status));
                return;
            }
            if (!body.empty()) {
                // With exceptions off, bad JSON comes back as a discarded value. An empty body
                // skips the parsing and leaves call.body as it was.
                call.body = Json::parse(body, nullptr, false);
                if (call.body.is_discarded()) {
                    refuse(res, 400, "The request body is not valid JSON.");
                    return;
                }
            }
        }

        // Paths under /demo/ skip the faults, so the simulation can still be steered while faults
        // are set. Faults come before the route lookup, so they also work on addresses without a
        // route.
        if (call.path.rfind("/demo/", 0) != 0) {
            if (const auto fault = state.faults.take(call.method, call.path)) {
                if (applyFault(*fault, req, res)) {
                    return;
                }
            }
        }

        const auto found = routes.find(call.method, call.path);
        if (!found.handler && !found.waiting) {
            if (found.pathKnown) {
                refuse(res, 405, "The address " + call.path + " does not take " + req.method + " requests.");
            } else {
                refuse(res, 404, "The Talvix engine has nothing at " + call.path + ".");
            }
            return;
        }
        call.args = found.args;

        try {
            // A unique_lock, because wait() has to release and retake it.
            std::unique_lock lock(stateMutex);
            // Sets the time and lets due changes happen before the handler looks, so it doesn't
            // answer from the state of the previous request.
            state.now = state.clock.now();
            routes.advance(state);
            if (found.waiting) {
                const Reply reply = wait((*found.waiting)(state, call), lock);
                answer(res, reply.status, reply.body);
                return;
            }
            const Reply reply = (*found.handler)(state, call);
            // A handler may have moved the clock (the test clock switch): catch up at once.
            routes.advance(state);
            // Wakes the requests sleeping in wait(), so a cancel is noticed at once and not at
            // their next look.
            state.wakeup.notify();
            answer(res, reply.status, reply.body);
        } catch (const Refusal& refusal) {
            refuse(res, refusal.status(), refusal.what());
        } catch (const Json::exception&) {
            // Must stand before the std::exception branch, which would otherwise catch these as
            // well and answer 500. Changes a handler made before throwing are not rolled back.
            refuse(res, 422, "The request body has a value of the wrong type.");
        } catch (const std::exception& error) {
            refuse(res, 500, std::string("The demo engine failed: ") + error.what());
        }
    }

    // Sleeps outside the state lock until the job has ended, looking again after every wake-up
    // and every few real milliseconds (the simulated clock may run on its own).
    Reply wait(const Waiting& waiting, std::unique_lock<std::mutex>& lock) {
        // Uses the real clock, since a simulated clock at speed 0 would never reach the limit.
        const auto giveUp = std::chrono::steady_clock::now() + kLongestHang;
        while (!waiting.ended(state)) {
            if (state.wakeup.stopping() || std::chrono::steady_clock::now() > giveUp) {
                throw Refusal(503, "The engine is stopping; the job did not finish.");
            }
            // Without this, the cancel request or clock change that could end the wait would never
            // get the lock.
            lock.unlock();
            state.wakeup.wait(std::chrono::milliseconds(25));
            lock.lock();
            // Other requests may have changed anything during the sleep, so time and state are
            // brought up to date before ended() is asked again.
            state.now = state.clock.now();
            routes.advance(state);
        }
        // Runs under the same hold of the lock as the last ended() check, so no other request can
        // come between the two.
        Reply reply = waiting.answer(state);
        routes.advance(state);
        return reply;
    }

    // True when the fault has answered (or dropped) the request.
    bool applyFault(const Fault& fault, const httplib::Request& req, httplib::Response& res) {
        // Applies to any mode, so an "error" fault can also come late.
        if (fault.delayMs > 0) {
            state.faults.sleep(std::chrono::milliseconds(fault.delayMs));
        }
        if (fault.mode == "hang") {
            // After the hang, false sends the request on to its normal answer.
            state.faults.hang(kLongestHang);
            return false;
        }
        if (fault.mode == "error") {
            refuse(res, fault.status, "The demo engine was told to fail this request.");
            return true;
        }
        if (fault.mode == "malformed") {
            // A good status with JSON cut off inside a string, so the caller's parser fails and
            // not its status check.
            res.status = 200;
            res.set_content("{\"detail\": \"this answer stops in the midd", kJson);
            return true;
        }
        if (fault.mode == "empty") {
            res.status = fault.status;
            // The error handler leaves answers with a Content-Type alone; without it, an empty
            // answer with an error status would be given a JSON detail.
            res.set_header("Content-Type", kJson);
            return true;
        }
        if (fault.mode == "json") {
            res.status = fault.status;
            res.set_content(fault.body, kJson);
            return true;
        }
        if (fault.mode == "close") {
            dropConnection(port, req.remote_addr, req.remote_port);
            // The library still expects a finished response from the handler, although the
            // connection was dropped.
            res.status = 500;
            res.set_header("Connection", "close");
            res.set_content("{}", kJson);
            return true;
        }
        return false; // "slow": the delay was the fault
    }
};

Server::Server(EngineState& state, const Routes& routes, std::string token, int port)
    : m_impl(std::make_unique<Impl>(state, routes, std::move(token), port)) {
    auto& http = m_impl->http;
    // The handlers below keep this plain pointer. It stays valid because they are stored in
    // `http`, which is itself a member of Impl.
    Impl* impl = m_impl.get();

    // The library takes ownership of the pool and deletes it.
    http.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    // The library's default shares the port (SO_REUSEPORT), which would let a second engine
    // listen beside the first and take half of its requests. Only allow a quick restart.
    http.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    http.set_payload_max_length(kMaxBody);
    http.set_read_timeout(5);
    http.set_write_timeout(5);
    http.set_keep_alive_timeout(5);

    http.set_pre_routing_handler([impl](const httplib::Request& req, httplib::Response& res) {
        return impl->screen(req, res) ? httplib::Server::HandlerResponse::Handled
                                      : httplib::Server::HandlerResponse::Unhandled;
    });
    // Errors that the library answers by itself (unreadable requests, bodies over the limit)
    // get a JSON detail like ours; answers that already have a body are left alone.
    http.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty() || res.has_header("Content-Type")) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            refuse(res, res.status, detailFor(res.status));
            return httplib::Server::HandlerResponse::Handled;
        }));
    // Catches what is thrown outside handle()'s own try block, for example during the route
    // lookup.
    http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        refuse(res, 500, "The demo engine failed while answering.");
    });

    // Matches each path, which leaves the choice between 404 and 405 to handle().
    const std::string all = ".*";
    http.Get(all, [impl](const httplib::Request& req, httplib::Response& res) {
        impl->handle(req, res, nullptr);
    });
    http.Options(all, [impl](const httplib::Request& req, httplib::Response& res) {
        impl->handle(req, res, nullptr);
    });
    // The content-reader form hands over the body unread, so screen() can refuse a request before
    // its body is taken in.
    const auto withBody = [impl](const httplib::Request& req, httplib::Response& res,
                                 const httplib::ContentReader& reader) { impl->handle(req, res, &reader); };
    http.Post(all, withBody);
    http.Put(all, withBody);
    http.Patch(all, withBody);
    http.Delete(all, withBody);
}

// Defined here because unique_ptr needs the complete Impl to delete it.
Server::~Server() = default;

bool Server::bind(std::string& error) {
    // The library reports just success or failure, so errno is cleared first to keep an older
    // error out of the message.
    errno = 0;
    if (m_impl->http.bind_to_port("127.0.0.1", m_impl->port)) {
        return true;
    }
    const std::string where = "127.0.0.1:" + std::to_string(m_impl->port);
    error = errno == EADDRINUSE
                ? "port " + std::to_string(m_impl->port) + " is already in use"
                : "cannot listen on " + where + (errno ? std::string(": ") + std::strerror(errno) : "");
    return false;
}

void Server::run() {
    m_impl->http.listen_after_bind();
}

// Stopping the faults and the wake-up releases sleeping requests. Otherwise their threads could
// keep run() from returning for up to ten minutes.
void Server::stop() {
    m_impl->http.stop();
    m_impl->state.faults.stop();
    m_impl->state.wakeup.stop();
    dropAllConnections(m_impl->port);
}

} // namespace talvix::demo
