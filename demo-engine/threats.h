#pragma once

// What the threat family shares with the quarantine.

#include "state.h"

#include <string>

namespace talvix::demo {

// A stand-in SHA-256 of the file at `path`: 64 hex digits, the same for the same path.
std::string fingerprintOf(const std::string& path);
// Locks the threat's file away: a new quarantine item, and the file leaves the disk.
void quarantineThreat(EngineState& state, Threat& threat);
// The file of that quarantine item is back where it was, and trusted.
void restoreThreat(EngineState& state, const std::string& quarantineId);

} // namespace talvix::demo
