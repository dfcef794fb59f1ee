#pragma once

// What the scan family shares with the others (the status document shows running scans and the
// last scan).

#include "state.h"

#include <vector>

namespace talvix::demo {

// The scan record as the app reads it, at state.now.
Json scanJson(const EngineState& state, const Scan& scan);

std::vector<const Scan*> runningScans(const EngineState& state);
// The scan that ended last; none before any has ended.
const Scan* lastFinishedScan(const EngineState& state);

} // namespace talvix::demo
