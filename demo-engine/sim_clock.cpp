/*
 * Derives simulated time from the steady clock and prints it as UTC text. Since the system clock
 * is read just once, at construction, later corrections to it don't make now() jump.
 */
#include "sim_clock.h"

#include <ctime>

namespace talvix::demo {

namespace {

// Whole-number division drops the milliseconds: 1,999 becomes second 1.
std::tm utc(SimTime t) {
    const std::time_t seconds = static_cast<std::time_t>(t / kSecond);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    return parts;
}

} // namespace

SimClock::SimClock(double speed)
    : m_steadyStart(std::chrono::steady_clock::now()),
      // Whole seconds, so every time derived from the start prints without a fraction.
      m_wallStart(std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count() *
                  kSecond),
      m_speed(speed) {}

SimTime SimClock::now() const {
    const auto real = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                            m_steadyStart)
                          .count();
    // At speed 60, 500 real milliseconds count as 30,000. At speed 0 the product stays 0 and only
    // m_offset moves the time.
    return m_wallStart + m_offset + static_cast<SimTime>(static_cast<double>(real) * m_speed);
}

std::string isoTime(SimTime t) {
    const std::tm parts = utc(t);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::string dateTag(SimTime t) {
    const std::tm parts = utc(t);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &parts);
    return text;
}

} // namespace talvix::demo
