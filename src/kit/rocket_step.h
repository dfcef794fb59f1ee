#pragma once

// One step of the progress dialog, apart from its widget, so a page's texts can list them.

#include <QString>

namespace talvix {

// Its text while current or ahead ("Removing temporary files…") and once past ("Temporary files
// removed").
struct RocketStep {
    QString running;
    QString done;
};

} // namespace talvix
