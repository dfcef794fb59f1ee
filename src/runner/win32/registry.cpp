/*
 * Reads a number from the current user's registry hive with a single RegGetValueW call and turns
 * every failure into an empty optional; the theme query is the same read with fixed names.
 */
#include "runner/win32/registry.h"

#include "core/platform/win32/utf16.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace talvix::win32 {

std::optional<std::uint32_t> readUserDword(const std::string& subKey, const std::string& valueName) {
    const std::wstring key = toUtf16(subKey);
    const std::wstring value = toUtf16(valueName);
    DWORD data = 0;
    // On entry the room in bytes; RegGetValueW overwrites it with the bytes stored.
    DWORD size = sizeof(data);
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value.c_str(), RRF_RT_REG_DWORD, nullptr, &data,
                     &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(data);
}

std::optional<std::uint32_t> appsUseLightTheme() {
    return readUserDword(kPersonalizeKey, kAppsUseLightTheme);
}

} // namespace talvix::win32
