#pragma once

#include <QString>

namespace talvix {

// The folder of the app's secure store: on Windows the roaming application-data folder, then the
// company and product names from the running program's version resource; on Linux
// $XDG_DATA_HOME (else ~/.local/share), then the same names as the build sets them. Empty when
// the system gives no such folder.
QString secureStoreFolder();

} // namespace talvix
