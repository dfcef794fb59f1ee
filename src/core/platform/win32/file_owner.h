#pragma once

// Who owns a file or folder, for the programs the app would start from a place it did not
// install.
#include <string>

namespace talvix::win32 {

// Whether `path` (a file or folder) is owned by this user, the Administrators group, SYSTEM or
// TrustedInstaller. False when its owner cannot be read.
bool ownedByUserOrSystem(const std::wstring& path);

} // namespace talvix::win32
