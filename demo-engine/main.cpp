// talvixw: the stand-in for the protection engine, for development and tests.
//
//   talvixw agent [--port N] [--speed F] [--seed S]
//
// Listens on 127.0.0.1:47321 (or N), writes "api.token" and "agent.pid" into the data folder and
// answers the app's requests from one simulated computer. F makes simulated time run F times
// faster (0 stops it; POST /demo/clock then moves it); S makes the simulated data repeatable.
// It reads and changes nothing on the real computer but its two files.

#include "data_files.h"
#include "routes.h"
#include "server.h"
#include "state.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <pthread.h>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

using namespace talvix::demo;

namespace {

struct Options {
    int port = 47321;
    double speed = 1;
    std::uint64_t seed = 0;
    bool seeded = false;
};

int usage(const char* message) {
    std::fprintf(stderr, "talvixw: %s\nusage: talvixw agent [--port N] [--speed F] [--seed S]\n", message);
    return 2;
}

std::optional<std::string> flagValue(int argc, char** argv, int& i) {
    if (i + 1 >= argc) {
        return std::nullopt;
    }
    return std::string(argv[++i]);
}

// Whole-text numbers only: "12x" is a mistake, not 12.
template <typename T> std::optional<T> parse(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    try {
        size_t used = 0;
        T value{};
        if constexpr (std::is_same_v<T, double>) {
            value = std::stod(text, &used);
        } else {
            value = static_cast<T>(std::stoull(text, &used));
        }
        return used == text.size() ? std::optional<T>(value) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) != "agent") {
        return usage("the first argument must be \"agent\"");
    }
    Options options;
    for (int i = 2; i < argc; ++i) {
        const std::string flag = argv[i];
        const auto value = flagValue(argc, argv, i);
        if (!value) {
            return usage(("missing value after " + flag).c_str());
        }
        if (flag == "--port") {
            const auto port = parse<unsigned long long>(*value);
            if (!port || *port < 1 || *port > 65535) {
                return usage("--port takes a number from 1 to 65535");
            }
            options.port = static_cast<int>(*port);
        } else if (flag == "--speed") {
            const auto speed = parse<double>(*value);
            if (!speed || !(*speed >= 0) || *speed > 1e6) {
                return usage("--speed takes a number from 0 to 1000000");
            }
            options.speed = *speed;
        } else if (flag == "--seed") {
            const auto seed = parse<unsigned long long>(*value);
            if (!seed) {
                return usage("--seed takes a whole number");
            }
            options.seed = *seed;
            options.seeded = true;
        } else {
            return usage(("unknown option " + flag).c_str());
        }
    }
    if (!options.seeded) {
        std::random_device source;
        options.seed = (static_cast<std::uint64_t>(source()) << 32) | source();
    }

    // Writing to a connection the app has closed must not end the engine.
    std::signal(SIGPIPE, SIG_IGN);
    // SIGTERM and SIGINT are taken by one waiting thread, never in the middle of a request.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    EngineState state(options.speed, options.seed);
    Routes routes;
    addAllRoutes(routes);
    routes.start(state);

    const std::string token = freshToken();
    Server server(state, routes, token, options.port);
    std::string error;
    // The port first: a second engine must fail before it replaces the first one's files.
    if (!server.bind(error)) {
        std::fprintf(stderr, "talvixw: %s\n", error.c_str());
        return 1;
    }
    const std::string folder = dataFolder();
    error = ensureFolder(folder);
    if (error.empty()) {
        error = writeFile(folder, "api.token", token, 0600);
    }
    if (error.empty()) {
        error = writeFile(folder, "agent.pid", std::to_string(getpid()), 0644);
    }
    if (!error.empty()) {
        std::fprintf(stderr, "talvixw: %s\n", error.c_str());
        return 1;
    }

    std::thread([&server, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
        // Requests still running get a moment to finish; then the engine goes regardless.
        std::this_thread::sleep_for(std::chrono::seconds(5));
        std::_Exit(0);
    }).detach();

    server.run();
    return 0;
}
