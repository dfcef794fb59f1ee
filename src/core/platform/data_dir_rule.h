#pragma once

// The data-folder rule as plain logic, shared by the app and the demo engine (no Qt here).
#include <functional>
#include <optional>
#include <string>

namespace talvix {

enum class PathStyle { Windows, Linux };

using EnvLookup = std::function<std::optional<std::string>(const char*)>;

// Windows: TALVIX_HOME when set and not empty; else LOCALAPPDATA (even when empty), or
// USERPROFILE (else HOME, else "") + "\AppData\Local"; then "\TalvixLabs\Antivirus".
// Linux: TALVIX_HOME when set and not empty; else XDG_DATA_HOME when set and not empty, or
// HOME + "/.local/share"; then "/TalvixLabs/Antivirus".
inline std::string dataDirRule(const EnvLookup& env, PathStyle style) {
    if (auto home = env("TALVIX_HOME"); home && !home->empty()) {
        return *home;
    }
    if (style == PathStyle::Windows) {
        std::string base;
        if (auto local = env("LOCALAPPDATA")) {
            base = *local;
        } else {
            auto profile = env("USERPROFILE");
            if (!profile) {
                profile = env("HOME");
            }
            base = profile.value_or(std::string()) + "\\AppData\\Local";
        }
        return base + "\\TalvixLabs\\Antivirus";
    }
    std::string base;
    if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty()) {
        base = *xdg;
    } else {
        base = env("HOME").value_or(std::string()) + "/.local/share";
    }
    return base + "/TalvixLabs/Antivirus";
}

inline char pathSeparator(PathStyle style) { return style == PathStyle::Windows ? '\\' : '/'; }

#ifdef _WIN32
inline constexpr PathStyle kHostPathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kHostPathStyle = PathStyle::Linux;
#endif

} // namespace talvix
