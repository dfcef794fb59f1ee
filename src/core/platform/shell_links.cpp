/*
 * Keeps one process-wide recorder for links; with none set, linkRecorded returns false and the
 * caller learns that nothing took the link.
 */
#include "core/platform/shell_links.h"

namespace talvix {
namespace {

std::function<void(const QString&)>& recorder() {
    static std::function<void(const QString&)> current;
    return current;
}

} // namespace

void recordLinksForTests(std::function<void(const QString&)> record) {
    recorder() = std::move(record);
}

bool linkRecorded(const QString& url) {
    if (!recorder())
        return false;
    recorder()(url);
    return true;
}

} // namespace talvix
