/*
 * Wraps the two DPAPI calls so that callers deal only in standard strings. Input is passed by
 * pointer without a copy; output is copied out before the buffer Windows allocated is freed.
 * Prompts are forbidden, so a call that would need one fails and gives none.
 */
#include "core/platform/win32/dpapi.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <dpapi.h>

#include <climits>

namespace talvix::win32 {

namespace {

// The API wants a non-const pointer even for input, and a real one for empty data.
DATA_BLOB blobOf(std::string_view bytes) {
    static unsigned char empty = 0;
    DATA_BLOB blob;
    blob.cbData = static_cast<DWORD>(bytes.size());
    blob.pbData = bytes.empty() ? &empty : reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()));
    return blob;
}

} // namespace

std::optional<std::string> protectForUser(std::string_view plain) {
    // cbData has 32 bits, so without this check a size of 4294967297 would be cut to 1 in blobOf
    // and only one byte protected.
    if (plain.size() > static_cast<std::size_t>(UINT_MAX)) {
        return std::nullopt;
    }
    DATA_BLOB in = blobOf(plain);
    DATA_BLOB out{};
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        return std::nullopt;
    }
    std::string result(reinterpret_cast<const char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return result;
}

std::optional<std::string> unprotectForUser(std::string_view blob) {
    // Empty input is refused here but accepted by protectForUser, whose result for it is not
    // empty.
    if (blob.empty() || blob.size() > static_cast<std::size_t>(UINT_MAX)) {
        return std::nullopt;
    }
    DATA_BLOB in = blobOf(blob);
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        return std::nullopt;
    }
    std::string result(reinterpret_cast<const char*>(out.pbData), out.cbData);
    // The plain text does not stay behind in freed memory.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return result;
}

} // namespace talvix::win32
