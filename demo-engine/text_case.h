#pragma once

#include <algorithm>
#include <cctype>
#include <string>

namespace talvix::demo {

// ASCII lower case, as the engine compares names, paths and hosts.
inline std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace talvix::demo
