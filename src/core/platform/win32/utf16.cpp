/*
 * Converts text between UTF-8 and UTF-16 with the Windows conversion calls. Both directions take
 * the same path: answer empty input at once, ask the system for the needed length, then convert
 * into a string of just that size. `ok`, when given, tells a failure from an empty input, as both
 * return an empty string.
 */
#include "core/platform/win32/utf16.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <climits>

namespace talvix::win32 {

std::wstring toUtf16(std::string_view utf8, bool* ok) {
    if (ok) {
        *ok = true;
    }
    // The system call treats a length of 0 as an error, so empty text returns here with `ok` still
    // true.
    if (utf8.empty()) {
        return {};
    }
    if (utf8.size() > static_cast<std::size_t>(INT_MAX)) {
        if (ok) {
            *ok = false;
        }
        return {};
    }
    const int length = static_cast<int>(utf8.size());
    // The explicit length means the text needs no terminating zero and `needed` counts none. With
    // MB_ERR_INVALID_CHARS a malformed sequence gives 0, not a replacement character.
    const int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
    if (needed <= 0) {
        if (ok) {
            *ok = false;
        }
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(), needed);
    return wide;
}

std::string toUtf8(std::wstring_view utf16, bool* ok) {
    if (ok) {
        *ok = true;
    }
    if (utf16.empty()) {
        return {};
    }
    if (utf16.size() > static_cast<std::size_t>(INT_MAX)) {
        if (ok) {
            *ok = false;
        }
        return {};
    }
    const int length = static_cast<int>(utf16.size());
    const int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), length, nullptr, 0,
                                           nullptr, nullptr);
    if (needed <= 0) {
        if (ok) {
            *ok = false;
        }
        return {};
    }
    std::string narrow(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), length, narrow.data(), needed, nullptr,
                        nullptr);
    return narrow;
}

} // namespace talvix::win32
