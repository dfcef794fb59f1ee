#pragma once

// The window's frame as the system draws it: a dark title bar when the user's apps are dark, and
// rounded corners. Systems before Windows 11 (and Wine) lack one or both; the window then simply
// goes without, so callers ignore the results, which only say whether the system took the setting.
#include <cstdint>
#include <optional>

namespace talvix::win32 {

// The dark-title-bar setting for a value of "AppsUseLightTheme": on for 0, off for any other
// value, none (leave the title bar as it is) when the value could not be read.
std::optional<bool> darkTitleBarFor(std::optional<std::uint32_t> appsUseLightTheme);

// Follows the user's app theme now; call again when the system says the colours changed.
bool applySystemTheme(void* window);

// Asks for rounded corners.
bool applyRoundedCorners(void* window);

// Whether a window message tells that the system colours (and so maybe the app theme) changed.
bool isThemeChangeMessage(unsigned message);

} // namespace talvix::win32
