#pragma once

// Names from a program's version resource. The account store's folder is named after them, so
// they come from the running program rather than from constants in the code.
#include <optional>
#include <string>

namespace talvix::win32 {

struct VersionNames {
    std::string company; // CompanyName
    std::string product; // ProductName
    bool operator==(const VersionNames&) const = default;
};

// The names in the version resource of `programPath`, or of the running program when it is empty;
// none when the file has no version resource or lacks either name.
std::optional<VersionNames> readVersionNames(const std::string& programPath = {});

} // namespace talvix::win32
