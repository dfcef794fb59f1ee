#pragma once

#include <QString>

namespace talvix {

// This installation's identifier: a random UUID kept in "install.id" in the data folder, made on
// first use. When the file cannot be written the id made this run is used until the app ends.
QString installId();

} // namespace talvix
