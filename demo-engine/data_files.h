#pragma once

// The engine's two files in the per-user data folder, found by the same rule as the app's.

#include <string>

namespace talvix::demo {

std::string dataFolder();
// Creates the folder and any missing parents, owner-only. Empty on success, else a sentence.
std::string ensureFolder(const std::string& folder);
// Writes through a temporary file and a rename, so a reader never sees half a file.
std::string writeFile(const std::string& folder, const std::string& name, const std::string& content,
                      int mode);
// 32 random bytes as 64 hexadecimal digits.
std::string freshToken();

} // namespace talvix::demo
