#pragma once

#include <QDateTime>
#include <functional>

namespace talvix {

// Wall-clock time for logic that tests step by hand (restart spacing, crash-log filter, "ago").
QDateTime now();

// Tests only: replace the clock; an empty function restores the real one.
void setNowForTests(std::function<QDateTime()> source);

} // namespace talvix
