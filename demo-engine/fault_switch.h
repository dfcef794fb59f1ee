#pragma once

// Faults that tests ask for (see faults.cpp for the endpoints). Has its own lock: the server
// looks faults up before it takes the state lock, and hung requests wait here without holding it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace talvix::demo {

struct Fault {
    std::string path;         // exact path, or a prefix when it ends with "*"
    std::string method;       // empty: any method
    std::string mode;         // "slow", "hang", "error", "malformed", "json", "empty" or "close"
    std::optional<int> count; // answers left to spoil; none: until cleared
    int status = 0;           // "error" (default 500) and "empty" (default 200)
    int delayMs = 0;          // waited before the fault (for "slow", the whole point)
    std::string body;         // "json": the answer's body
};

class FaultSwitch {
public:
    void add(Fault fault);
    // Removes every fault and lets hung requests go; gives how many faults there were.
    int clear();
    std::vector<Fault> list() const;

    // The fault for this request, if any, counting it down.
    std::optional<Fault> take(const std::string& method, const std::string& path);

    // Waits until cleared or stopping, at most `limit`.
    void hang(std::chrono::milliseconds limit);
    // Waits `duration`, or less when stopping.
    void sleep(std::chrono::milliseconds duration);
    // Lets every waiting request go at once, for good.
    void stop();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Fault> m_faults;
    std::uint64_t m_generation = 0;
    bool m_stopping = false;
};

} // namespace talvix::demo
