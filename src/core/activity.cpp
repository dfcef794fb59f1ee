#include "core/activity.h"

namespace talvix {

void ActivityMonitor::enter() {
    ++m_count;
    emit changed();
}

void ActivityMonitor::leave() {
    --m_count;
    emit changed();
}

ActivityMonitor& activity() {
    static ActivityMonitor* instance = new ActivityMonitor; // lives for the whole run
    return *instance;
}

} // namespace talvix
