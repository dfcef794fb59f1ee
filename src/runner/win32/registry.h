#pragma once

// The one registry value the app reads: whether the user's apps use the light theme.
#include <cstdint>
#include <optional>
#include <string>

namespace talvix::win32 {

inline constexpr const char* kPersonalizeKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
inline constexpr const char* kAppsUseLightTheme = "AppsUseLightTheme";

// A 32-bit number under the current user's hive; none when the key or value is missing or the
// value is of another type.
std::optional<std::uint32_t> readUserDword(const std::string& subKey, const std::string& valueName);

// "AppsUseLightTheme" under the Personalize key: 0 for dark apps, anything else for light.
std::optional<std::uint32_t> appsUseLightTheme();

} // namespace talvix::win32
