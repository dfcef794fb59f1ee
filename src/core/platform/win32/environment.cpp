#include "core/platform/win32/environment.h"

#include "core/platform/win32/utf16.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace talvix::win32 {

std::optional<std::string> environmentValue(const char* name) {
    const std::wstring wideName = toUtf16(name);
    std::wstring value(256, L'\0');
    for (;;) {
        // A result of 0 is both "unset" and "set to nothing"; only the error code tells them apart.
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), DWORD(value.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                return std::nullopt;
            }
            return std::string();
        }
        if (length < value.size()) {
            value.resize(length);
            return toUtf8(value);
        }
        value.assign(length, L'\0');
    }
}

} // namespace talvix::win32
