// talvix_account_demo: the stand-in for the maker's account service, for development and tests.
//
//   talvix_account_demo [--port N] [--seed S]
//
// Listens on 127.0.0.1:N (default 47380; 0 takes a free port). The first line of its output is
// "listening on http://127.0.0.1:<port>"; after that it prints one line per request, naming the
// operation and the status only (and the code each "mail" carries, as a real inbox would show it).
// Everything is kept in memory. Two accounts are there from the start: demo@talvix.test with the
// password "demo-password", and new@talvix.test ("new-password"), whose address is not confirmed.
//
//   POST /api/account/{login,register,verify,resend,forgot,reset,sync,delete,signout}
//   GET  /account/, /account/devices/      one-line pages for the app's web links
//   GET  /demo/mailbox?email=A             {"code", "purpose"} of the latest mail to A
//   POST /demo/sessions/end {"email": A}   ends A's sessions (every session without "email")
//   POST /demo/clock {"advance_seconds": n}
//   POST /demo/fault, /demo/fault/clear; GET /demo/fault   as in talvixw

#include "accounts.h"
#include "connections.h"
#include "fault_switch.h"
#include "text_case.h"

#include <httplib.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>

using namespace talvix::accountdemo;
using talvix::demo::Fault;
using talvix::demo::FaultSwitch;
using talvix::demo::lowered;

namespace {

constexpr std::size_t kMaxBody = 64 * 1024;
constexpr auto kLongestHang = std::chrono::minutes(10);
const char* kJson = "application/json";

const char* kOperations[] = {"login", "register", "verify", "resend", "forgot",
                             "reset", "sync",     "delete", "signout"};

// An answer without a body sets the status alone. For a status of 400 or more the error handler in
// main then looks at the body: a refusal already has one and passes through unchanged.
void send(httplib::Response& res, const Answer& answer) {
    res.status = answer.status;
    if (answer.body) {
        res.set_content(answer.body->dump(), kJson);
    }
}

// The flush is needed because stdout is buffered in blocks when it goes to a pipe, and a test
// waiting for the "listening on" line would wait without end. Each line goes out in one printf
// call, so lines from different threads do not mix.
void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Gives the exit code 2, so main can return the call itself; a failed bind ends with 1 instead.
int usage(const char* message) {
    std::fprintf(stderr, "talvix_account_demo: %s\nusage: talvix_account_demo [--port N] [--seed S]\n",
                 message);
    return 2;
}

// Takes digits only, so "-1", "+5" and "5 " give nothing. The limit of 19 digits keeps stoull from
// throwing: 9999999999999999999 still fits in 64 bits, while a number of 20 digits might not.
std::optional<unsigned long long> number(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 19) {
        return std::nullopt;
    }
    return std::stoull(text);
}

struct Service {
    Accounts accounts;
    FaultSwitch faults;
    // Guards accounts, which the handlers reach from several threads. Take it around each call to
    // accounts, but not around a fault's delay.
    std::mutex mutex;
    // Written once by main before listening starts, and only read after that.
    int port = 0;

    explicit Service(std::uint64_t seed) : accounts(seed) {}

    // Only our own address: a web page that renamed its server to 127.0.0.1 still sends its name.
    bool screen(const httplib::Request& req, httplib::Response& res) {
        const std::string suffix = ":" + std::to_string(port);
        const std::string host = lowered(req.get_header_value("Host"));
        // get_header_value gives one value even when the header is repeated, so the count is
        // checked too: a request with no Host or with two of them is refused.
        if (req.get_header_value_count("Host") != 1 ||
            (host != "127.0.0.1" + suffix && host != "localhost" + suffix)) {
            send(res, refusal(421, "This service only answers requests addressed to 127.0.0.1" + suffix + ".",
                              "wrong_host"));
            res.set_header("Connection", "close");
            return true;
        }
        return false;
    }

    // True when the fault answered (or dropped) the request.
    bool applyFault(const Fault& fault, const httplib::Request& req, httplib::Response& res) {
        // The delay comes before the mode is looked at, so it can be combined with each mode.
        // "slow" has no branch of its own: it waits here, reaches the last return, and the
        // operation then runs as usual.
        if (fault.delayMs > 0) {
            faults.sleep(std::chrono::milliseconds(fault.delayMs));
        }
        // Returning false means that the request is still carried out and answered once the hang
        // is over.
        if (fault.mode == "hang") {
            faults.hang(kLongestHang);
            return false;
        }
        if (fault.mode == "error") {
            send(res, refusal(fault.status, "The stand-in was told to fail this request.", "demo_fault"));
            return true;
        }
        // The status and content type promise good JSON but the text breaks off inside a string,
        // so the client's parser has to fail.
        if (fault.mode == "malformed") {
            res.status = 200;
            res.set_content("{\"error\": {\"message\": \"this answer stops in the midd", kJson);
            return true;
        }
        if (fault.mode == "empty") {
            res.status = fault.status;
            res.set_header("Content-Type", kJson);
            return true;
        }
        // The server's port and the client's address and port together name the one connection to
        // drop. Returning true keeps the operation from running, and the status set here is what
        // the log line shows.
        if (fault.mode == "close") {
            talvix::demo::dropConnection(port, req.remote_addr, req.remote_port);
            res.status = 500;
            res.set_header("Connection", "close");
            return true;
        }
        return false;
    }

    // A body that is not a JSON object is refused before faults.take is called, so such a request
    // leaves the waiting faults alone. An empty body counts as {}.
    void operation(const std::string& name, const httplib::Request& req, httplib::Response& res) {
        Json body = Json::object();
        if (!req.body.empty()) {
            // With exceptions turned off, a parse error gives a discarded value, which the next
            // test catches.
            body = Json::parse(req.body, nullptr, false);
        }
        if (body.is_discarded() || !body.is_object()) {
            send(res, refusal(400, "The request body is not a JSON object.", "bad_request"));
        } else if (const auto fault = faults.take("POST", req.path);
                   !fault || !applyFault(*fault, req, res)) {
            // Stays empty when the header is missing, which Accounts can tell apart from a header
            // with an empty value.
            std::optional<std::string> session;
            if (req.has_header("X-Talvix-Session")) {
                session = req.get_header_value("X-Talvix-Session");
            }
            // Locked only after the fault has run, so a slow or hanging request does not block the
            // others. It covers both reads of lastCode, so another request's code cannot be taken
            // for this one's.
            std::lock_guard lock(mutex);
            // This has to be a copy: lastCode returns a reference, and a reference would always
            // equal the value after the call.
            const std::string before = accounts.lastCode();
            send(res, accounts.handle(name, body, session));
            if (accounts.lastCode() != before) {
                say("mail: code " + accounts.lastCode());
            }
        }
        // Reached on each path that returns normally, refusals and faults included, for example
        // "login 200".
        say(name + " " + std::to_string(res.status));
    }

    // An empty method and a missing count are shown as null instead of "" or a made-up number.
    Json faultList() const {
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

    void demoRoutes(httplib::Server& http) {
        http.Get("/demo/mailbox", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            const auto mail = accounts.mailbox(req.get_param_value("email"));
            send(res, mail ? Answer{200, *mail} : refusal(404, "No mail for that address.", "no_mail"));
        });
        http.Post("/demo/sessions/end", [this](const httplib::Request& req, httplib::Response& res) {
            const Json body = req.body.empty() ? Json::object() : Json::parse(req.body, nullptr, false);
            // This one test also catches text that is not JSON, since a discarded value is not an
            // object.
            if (!body.is_object()) {
                send(res, refusal(400, "The request body is not a JSON object.", "bad_request"));
                return;
            }
            const std::string email = body.value("email", std::string());
            std::lock_guard lock(mutex);
            send(res, Answer{200, Json{{"ended", accounts.endSessions(lowered(email))}}});
            say("sessions ended " + std::to_string(res.status));
        });
        http.Post("/demo/clock", [this](const httplib::Request& req, httplib::Response& res) {
            const Json body = Json::parse(req.body, nullptr, false);
            // Points into body, so it is valid only as long as body is; null when the key is
            // missing.
            const Json* seconds =
                body.is_object() && body.contains("advance_seconds") ? &body["advance_seconds"] : nullptr;
            // The order matters: the null test guards the dereference, and is_number guards
            // get<double>, which throws on other types. The upper limit is 34,560,000 seconds for
            // one request; several requests add up.
            if (!seconds || !seconds->is_number() || seconds->get<double>() < 0 ||
                seconds->get<double>() > 400.0 * 86400) {
                send(res, refusal(422, "\"advance_seconds\" must be a number of seconds from 0 to 400 days.",
                                  "bad_request"));
                return;
            }
            std::lock_guard lock(mutex);
            // Multiplied before the cast so that fractions count: 1.5 becomes 1500 ms. What is
            // left below a millisecond is cut off.
            accounts.advance(std::int64_t(seconds->get<double>() * 1000));
            send(res, Answer{200, Json{{"advanced_seconds", seconds->get<double>()}}});
        });
        http.Post("/demo/fault", [this](const httplib::Request& req, httplib::Response& res) {
            const Json body = Json::parse(req.body, nullptr, false);
            Fault fault;
            // Gives "" for a missing key, a wrong type or a body that did not parse, so all of
            // these end in the 422 below when they concern path or mode.
            const auto textOf = [&](const char* key) {
                return body.is_object() && body.contains(key) && body[key].is_string()
                           ? body[key].get<std::string>()
                           : std::string();
            };
            const auto intOf = [&](const char* key, int fallback) {
                return body.is_object() && body.contains(key) && body[key].is_number_integer()
                           ? body[key].get<int>()
                           : fallback;
            };
            fault.path = textOf("path");
            fault.mode = textOf("mode");
            fault.method = textOf("method");
            if (fault.path.empty() ||
                (fault.mode != "slow" && fault.mode != "hang" && fault.mode != "error" &&
                 fault.mode != "malformed" && fault.mode != "empty" && fault.mode != "close")) {
                send(res, refusal(422,
                                  "\"path\" and a \"mode\" of slow, hang, error, malformed, empty or close "
                                  "are needed.",
                                  "bad_request"));
                return;
            }
            // No is_object test is needed here: a path that is not empty proves that body is an
            // object.
            if (body.contains("count") && body["count"].is_number_integer()) {
                // A count of 0 or -3 becomes 1. Without a count the field stays unset, which the
                // list shows as null.
                fault.count = std::max(1, body["count"].get<int>());
            }
            // The default depends on the mode: 500 for "error", 200 for the others. Values outside
            // the range are moved to its edge, so 700 becomes 599.
            fault.status = std::clamp(intOf("status", fault.mode == "error" ? 500 : 200), 200, 599);
            // "slow" waits 5 seconds unless told otherwise; the other modes wait only when asked.
            // The cap of 600000 ms equals kLongestHang.
            fault.delayMs = std::clamp(intOf("delay_ms", fault.mode == "slow" ? 5000 : 0), 0, 600000);
            faults.add(fault);
            send(res, Answer{200, faultList()});
        });
        http.Post("/demo/fault/clear", [this](const httplib::Request&, httplib::Response& res) {
            send(res, Answer{200, Json{{"cleared", faults.clear()}}});
        });
        http.Get("/demo/fault", [this](const httplib::Request&, httplib::Response& res) {
            send(res, Answer{200, faultList()});
        });
    }
};

} // namespace

int main(int argc, char** argv) {
    unsigned long long port = 47380;
    // Without --seed each run gets its own seed; a test that needs the same random sequence again
    // passes one.
    std::uint64_t seed = std::random_device()();
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        // Each option takes a value, so this is checked before the name: an unknown option
        // standing last is reported as missing its value.
        if (i + 1 >= argc) {
            return usage(("missing value after " + flag).c_str());
        }
        const auto value = number(argv[++i]);
        if (flag == "--port") {
            if (!value || *value > 65535) {
                return usage("--port takes a number from 0 to 65535");
            }
            port = *value;
        } else if (flag == "--seed") {
            if (!value) {
                return usage("--seed takes a whole number");
            }
            seed = *value;
        } else {
            return usage(("unknown option " + flag).c_str());
        }
    }
    // Writing to a connection the client has closed would otherwise end the whole process; now the
    // write just fails.
    std::signal(SIGPIPE, SIG_IGN);

    Service service(seed);
    httplib::Server http;
    // A delayed or hanging request keeps one of the 8 threads until it is done, so tests that hang
    // many requests at once can starve the rest. The server takes ownership of the pool.
    http.new_task_queue = [] { return new httplib::ThreadPool(8); };
    // Lets a restarted program bind the same fixed port while old connections are still in
    // TIME_WAIT.
    http.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    http.set_payload_max_length(kMaxBody);
    http.set_read_timeout(5);
    http.set_write_timeout(5);
    http.set_keep_alive_timeout(5);
    http.set_pre_routing_handler([&service](const httplib::Request& req, httplib::Response& res) {
        return service.screen(req, res) ? httplib::Server::HandlerResponse::Handled
                                        : httplib::Server::HandlerResponse::Unhandled;
    });
    http.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            // A body means that a handler has already explained the error. Only bare errors, such
            // as an unknown path or a body over kMaxBody, get the JSON made below.
            if (!res.body.empty()) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            const int status = res.status;
            send(res, refusal(status,
                              status == 413 ? "The request body is too large."
                                            : "There is nothing at this address.",
                              status == 413 ? "too_large" : "not_found"));
            return httplib::Server::HandlerResponse::Handled;
        }));
    // Catches what a handler throws, such as a JSON type error, and answers in the usual error
    // shape without giving away the exception's text.
    http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        send(res, refusal(500, "The stand-in failed while answering.", "server_error"));
    });

    for (const char* name : kOperations) {
        const std::string operation = name;
        http.Post("/api/account/" + operation,
                  [&service, operation](const httplib::Request& req, httplib::Response& res) {
                      service.operation(operation, req, res);
                  });
    }
    // Makes one handler per page. It keeps only the pointer, so line must be a string literal or
    // live as long as the server, and it goes into the HTML unescaped.
    const auto page = [](const char* line) {
        return [line](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string("<!doctype html><title>Talvix account</title><p>") + line + "</p>\n",
                            "text/html; charset=utf-8");
        };
    };
    http.Get("/account/", page("Your Talvix account (stand-in): sign in from the app to see it here."));
    http.Get("/account/devices/", page("Your devices (stand-in): the computers signed in to this account."));
    service.demoRoutes(http);

    int bound = 0;
    if (port == 0) {
        bound = http.bind_to_any_port("127.0.0.1");
    } else if (http.bind_to_port("127.0.0.1", int(port))) {
        bound = int(port);
    }
    // Covers both ways to fail: bound stays 0 when the fixed port is taken, and bind_to_any_port
    // gives a negative number.
    if (bound <= 0) {
        std::fprintf(stderr, "talvix_account_demo: cannot listen on 127.0.0.1:%llu: %s\n", port,
                     errno ? std::strerror(errno) : "unknown error");
        return 1;
    }
    service.port = bound;
    say("listening on http://127.0.0.1:" + std::to_string(bound));

    // SIGTERM and SIGINT end it cleanly (hung requests let go first).
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    // Must come before the threads are started, since they inherit the mask. Were a thread to
    // leave these signals unblocked, one could end the process there instead of reaching sigwait.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    std::thread([&http, &service, stop] {
        int signal = 0;
        sigwait(&stop, &signal);
        // Before http.stop, because the server waits for its worker threads to finish, and a
        // request still hanging would hold up the exit.
        service.faults.stop();
        http.stop();
    }).detach();
    http.listen_after_bind();
    return 0;
}
