#pragma once

#include <QString>

namespace talvix {

// The per-user data folder, read from the environment on every call (nothing cached).
QString dataDir();
// A file inside the data folder, joined with the platform's one separator.
QString dataPath(const QString& name);
// Creates the data folder (owner-only) with any missing parents; false when that fails.
bool ensureDataDir();

} // namespace talvix
