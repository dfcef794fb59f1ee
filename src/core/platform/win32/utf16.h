#pragma once

// Text crosses into Win32 as UTF-16 and comes back as UTF-8; nothing else is used on either side.
#include <string>
#include <string_view>

namespace talvix::win32 {

// The UTF-16 form of UTF-8 text; empty (and `ok` false) when the text is not valid UTF-8.
std::wstring toUtf16(std::string_view utf8, bool* ok = nullptr);

// The UTF-8 form of UTF-16 text; empty (and `ok` false) when it holds an unpaired surrogate.
std::string toUtf8(std::wstring_view utf16, bool* ok = nullptr);

} // namespace talvix::win32
