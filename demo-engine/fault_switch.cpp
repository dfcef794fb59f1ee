/*
 * Keeps the faults in the order they were added and hands out the first one that matches a
 * request, counting it down. Requests that must wait block on one condition variable. Clearing
 * raises a generation number and wakes them, which ends a hang but not a plain sleep; stopping
 * ends both. One mutex guards the list, the generation and the stop flag, and the waits release it
 * while they block.
 */
#include "fault_switch.h"

#include <algorithm>

namespace talvix::demo {

namespace {

bool matches(const Fault& fault, const std::string& method, const std::string& path) {
    if (!fault.method.empty() && fault.method != method) {
        return false;
    }
    if (!fault.path.empty() && fault.path.back() == '*') {
        const std::string prefix = fault.path.substr(0, fault.path.size() - 1);
        return path.compare(0, prefix.size(), prefix) == 0;
    }
    return fault.path == path;
}

} // namespace

void FaultSwitch::add(Fault fault) {
    std::lock_guard lock(m_mutex);
    // A new fault for the same path and method replaces the old one.
    std::erase_if(m_faults, [&](const Fault& f) { return f.path == fault.path && f.method == fault.method; });
    m_faults.push_back(std::move(fault));
}

int FaultSwitch::clear() {
    std::lock_guard lock(m_mutex);
    const int count = static_cast<int>(m_faults.size());
    m_faults.clear();
    ++m_generation;
    m_wake.notify_all();
    return count;
}

std::vector<Fault> FaultSwitch::list() const {
    std::lock_guard lock(m_mutex);
    return m_faults;
}

std::optional<Fault> FaultSwitch::take(const std::string& method, const std::string& path) {
    std::lock_guard lock(m_mutex);
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (!matches(*it, method, path)) {
            continue;
        }
        Fault fault = *it;
        // With a count of 2, the first take leaves 1 in the list and the second erases the entry.
        // The copy made above outlives the erase and still holds the count from before this step.
        if (it->count && --*it->count <= 0) {
            m_faults.erase(it);
        }
        return fault;
    }
    return std::nullopt;
}

void FaultSwitch::hang(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    // Remembering the number lets a hang that begins after a clear wait for the next clear instead
    // of ending at once.
    const auto generation = m_generation;
    m_wake.wait_for(lock, limit, [&] { return m_stopping || m_generation != generation; });
}

void FaultSwitch::sleep(std::chrono::milliseconds duration) {
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, duration, [&] { return m_stopping; });
}

void FaultSwitch::stop() {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    m_wake.notify_all();
}

} // namespace talvix::demo
