#pragma once

// The process environment as the data-folder and tools-folder rules read it.
#include <optional>
#include <string>

namespace talvix::win32 {

// The value of an environment variable in UTF-8; none when it is not set. A variable set to the
// empty text is the empty text, not none (the data-folder rule tells the two apart).
std::optional<std::string> environmentValue(const char* name);

} // namespace talvix::win32
