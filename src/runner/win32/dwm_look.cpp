/*
 * Asks the Desktop Window Manager for a dark title bar and rounded corners. For the title bar, the
 * user's app theme setting goes through darkTitleBarFor, and applySystemTheme passes the answer on
 * for one window.
 */
#include "runner/win32/dwm_look.h"

#include "runner/win32/registry.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <dwmapi.h>

namespace talvix::win32 {

namespace {

// Attribute numbers of Windows 10 20H1 and Windows 11; older SDKs do not name them.
constexpr DWORD kUseImmersiveDarkMode = 20;
constexpr DWORD kWindowCornerPreference = 33;
constexpr DWORD kCornerRound = 2;

} // namespace

std::optional<bool> darkTitleBarFor(std::optional<std::uint32_t> appsUseLightTheme) {
    if (!appsUseLightTheme) {
        return std::nullopt;
    }
    return *appsUseLightTheme == 0;
}

bool applySystemTheme(void* window) {
    const std::optional<bool> dark = darkTitleBarFor(appsUseLightTheme());
    // With no readable setting the window is left untouched; the caller gets the same false as
    // when the system refuses the attribute.
    if (!dark) {
        return false;
    }
    // The attribute is a four-byte BOOL; a C++ bool would pass the wrong size.
    const BOOL value = *dark ? TRUE : FALSE;
    return SUCCEEDED(
        DwmSetWindowAttribute(static_cast<HWND>(window), kUseImmersiveDarkMode, &value, sizeof(value)));
}

bool applyRoundedCorners(void* window) {
    const DWORD value = kCornerRound;
    return SUCCEEDED(
        DwmSetWindowAttribute(static_cast<HWND>(window), kWindowCornerPreference, &value, sizeof(value)));
}

bool isThemeChangeMessage(unsigned message) {
    return message == WM_DWMCOLORIZATIONCOLORCHANGED;
}

} // namespace talvix::win32
