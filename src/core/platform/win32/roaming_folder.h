#pragma once

// Where the account store lives on Windows: the user's roaming application-data folder, then the
// company and product names of the running program's version resource.
#include <optional>
#include <string>

namespace talvix::win32 {

// The user's roaming application-data folder (known folder RoamingAppData) in UTF-8; none when
// the system has no such folder for this user.
std::optional<std::string> roamingAppDataFolder();

// "<company>\<product>" from the version resource of `programPath` (the running program when
// empty). Without a product name the program's file name without extension stands in; without a
// company name the product stands alone. Characters that a folder name cannot hold become "_".
std::string storeSubfolder(const std::string& programPath = {});

// The roaming folder joined with storeSubfolder(); none when either part is missing.
std::optional<std::string> secureStoreFolder(const std::string& programPath = {});

} // namespace talvix::win32
