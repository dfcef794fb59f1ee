#pragma once

// The HTTP side: who may ask (Host and key checks), how much they may send, the test faults,
// and the dispatch to the families' handlers under the one state lock.

#include "routes.h"
#include "state.h"

#include <memory>
#include <string>

namespace talvix::demo {

class Server {
public:
    Server(EngineState& state, const Routes& routes, std::string token, int port);
    ~Server();

    // Takes the port; false with a sentence in `error` when that fails.
    bool bind(std::string& error);
    // Answers requests until stop().
    void run();
    // From any thread: stops listening, lets waiting requests go and closes idle connections.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace talvix::demo
