/*
 * Gives the current time from a replaceable function, falling back to the system clock when none
 * is set.
 */
#include "core/now.h"

namespace talvix {
namespace {
std::function<QDateTime()>& source() {
    static std::function<QDateTime()> s;
    return s;
}
} // namespace

QDateTime now() {
    const auto& s = source();
    return s ? s() : QDateTime::currentDateTime();
}

void setNowForTests(std::function<QDateTime()> s) { source() = std::move(s); }

} // namespace talvix
