/*
 * Collects functions that supply notices and runs them, in order, each time the list is requested.
 */
#include "core/licence_notices.h"

namespace talvix {
namespace {

QList<std::function<QList<LicenceNotice>()>>& sources() {
    // Built on first use, so a source may register during static initialisation.
    static QList<std::function<QList<LicenceNotice>()>> list;
    return list;
}

} // namespace

void addLicenceNotices(std::function<QList<LicenceNotice>()> source) {
    sources().append(std::move(source));
}

QList<LicenceNotice> licenceNotices() {
    QList<LicenceNotice> all;
    for (const auto& source : sources())
        all += source();
    return all;
}

void clearLicenceNoticesForTests() {
    sources().clear();
}

} // namespace talvix
