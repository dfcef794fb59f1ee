#pragma once

// One running app per logon session. The first start owns a named mutex; a later start finds the
// first one's window by its title, makes sure that window belongs to a process of this very
// program (any program can take a title), and brings it to the front.
#include <string>

namespace talvix::win32 {

inline constexpr const char* kInstanceMutexName = "Local\\TalvixAntivirus.App";
inline constexpr const char* kMainWindowTitle = "Talvix Antivirus";

enum class InstanceRole {
    First,       // this process runs the app (also when the mutex could not be made)
    HandedOver,  // another instance runs and its window was brought to the front
    Unreachable, // another instance runs, but no window of it turned up
};

struct InstanceOptions {
    std::string mutexName = kInstanceMutexName;
    std::string windowTitle = kMainWindowTitle;
    int tries = 20;              // look-ups of the running window
    unsigned retryDelayMs = 100; // wait after each miss (the first instance may still be starting)
};

class SingleInstance {
public:
    // Takes the mutex or, when another instance holds it, hands over to that one (this can take
    // tries x retryDelayMs when no window turns up).
    explicit SingleInstance(const InstanceOptions& options = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    InstanceRole role() const { return m_role; }

private:
    void* m_mutex = nullptr;
    InstanceRole m_role = InstanceRole::First;
};

// The exit status of a start that is not the first instance: 0 after a hand-over, 1 when the
// running instance could not be reached at all.
int exitCodeFor(InstanceRole role);

// A top-level window of another process, titled exactly `title`, whose program file is the one this
// process runs; null when there is none. Hidden windows count.
void* findRunningWindow(const std::string& title);

// Shows `window` restored when it is minimised, else at its size and place, and brings it to the
// front.
void activateWindow(void* window);

} // namespace talvix::win32
