#pragma once

// The demo engine for a benchmark, on a free port with its own TALVIX_HOME (the tests' starter):
//
//   bench::DemoEngine engine(0);          // speed 0: the simulated clock stands still
//   auto client = bench::clientFor(engine);
#include "core/engine/engine_client.h"
#include "support/demo_engine_process.h"

#include <memory>

namespace talvix::bench {

using DemoEngine = test::DemoEngineProcess;

inline std::unique_ptr<EngineClient> clientFor(const DemoEngine& engine) {
    EngineClient::TestOptions options;
    options.port = engine.port();
    return EngineClient::forTests(options);
}

} // namespace talvix::bench
