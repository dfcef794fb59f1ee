/*
 * Implements the repeatable number generator, the lookups in the threat store and the start of the
 * simulated computer, whose generator runs from a mixed form of the seed.
 */
#include "state.h"

#include <algorithm>

namespace talvix::demo {

std::uint64_t splitMix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::int64_t Rng::between(std::int64_t low, std::int64_t high) {
    if (high <= low) {
        return low;
    }
    // Adding one makes `high` reachable: between(0, 6) has a span of 7 and yields 0 to 6.
    const auto span = static_cast<std::uint64_t>(high - low) + 1;
    return low + static_cast<std::int64_t>(next() % span);
}

double Rng::unit() {
    // Keeps the top 53 bits, as many as a double holds exactly, so the result stays below 1.
    return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

int ThreatData::openCount() const {
    return static_cast<int>(
        std::count_if(threats.begin(), threats.end(), [](const Threat& t) { return t.state == "open"; }));
}

const Threat* ThreatData::find(const std::string& id) const {
    for (const Threat& t : threats) {
        if (t.id == id) {
            return &t;
        }
    }
    return nullptr;
}

EngineState::EngineState(double speed, std::uint64_t seedValue)
    : clock(speed), seed(seedValue), rng(splitMix(seedValue)) {
    now = clock.now();
}

} // namespace talvix::demo
