#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace talvix::demo {

// Simulated milliseconds since the Unix epoch.
using SimTime = std::int64_t;

inline constexpr SimTime kSecond = 1000;
inline constexpr SimTime kMinute = 60 * kSecond;
inline constexpr SimTime kHour = 60 * kMinute;
inline constexpr SimTime kDay = 24 * kHour;
// Signatures older than this are out of date.
inline constexpr SimTime kSignaturesStaleAfter = 8 * kDay;

// Simulated wall time: starts at the real time of launch and runs `speed` times faster than the
// real clock. A speed of 0 stands still, so tests move it only with advanceBy().
class SimClock {
public:
    explicit SimClock(double speed);

    SimTime now() const;
    SimTime startedAt() const { return m_wallStart; }
    void advanceBy(SimTime ms) { m_offset += ms; }

private:
    std::chrono::steady_clock::time_point m_steadyStart;
    SimTime m_wallStart;
    double m_speed;
    SimTime m_offset = 0;
};

// "2025-06-11T14:03:22Z".
std::string isoTime(SimTime t);
// "20250611", the form of rule-set release tags.
std::string dateTag(SimTime t);

} // namespace talvix::demo
