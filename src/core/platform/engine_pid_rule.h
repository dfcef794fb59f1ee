#pragma once

// How far the engine's "agent.pid" is believed, as plain logic (no Qt) for every platform's build.
#include <cstdint>
#include <optional>
#include <string_view>

namespace talvix {

// The process id that "agent.pid" names: after trimming ASCII white space, only decimal digits,
// a value above 1 (never the system's first process), at most `maxPid` and not `ownPid`.
// Anything else is none: the file is written by a program we do not control.
inline std::optional<std::uint64_t> trustedEnginePid(std::string_view text, std::uint64_t ownPid,
                                                     std::uint64_t maxPid) {
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Stop before the value can leave the range: no overflow on any length of digits.
        if (value > (maxPid - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    if (value <= 1 || value == ownPid) {
        return std::nullopt;
    }
    return value;
}

} // namespace talvix
