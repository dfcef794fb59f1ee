/*
 * Builds the full path of a program in the Windows folder, asking the system for the folder and
 * growing the buffer once if it is too small.
 */
#include "core/platform/win32/windows_folder.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace talvix::win32 {

std::wstring windowsFolderProgram(std::wstring_view name) {
    std::wstring folder(MAX_PATH, L'\0');
    UINT length = GetWindowsDirectoryW(folder.data(), UINT(folder.size()));
    if (length >= folder.size()) {
        // Too small: the length asked for includes the terminating zero.
        folder.resize(length);
        length = GetWindowsDirectoryW(folder.data(), UINT(folder.size()));
    }
    // Zero means the call failed; a length still not below the buffer size means the second try
    // did not fit either.
    if (length == 0 || length >= folder.size()) {
        return {};
    }
    folder.resize(length);
    // A root folder already ends in a backslash.
    if (folder.back() != L'\\') {
        folder += L'\\';
    }
    return folder + std::wstring(name);
}

} // namespace talvix::win32
