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

// Each name on its own: a resource may carry one without the other.
struct VersionTexts {
    std::optional<std::string> company;
    std::optional<std::string> product;
};

// The names in the version resource of `programPath`, or of the running program when it is empty;
// none when the file has no version resource or lacks either name.
std::optional<VersionNames> readVersionNames(const std::string& programPath = {});

// As readVersionNames, with each name looked up by itself (both none without a resource).
VersionTexts readVersionTexts(const std::string& programPath = {});

// The full path of the running program in UTF-8; empty when the system does not say.
std::string runningProgramPath();

} // namespace talvix::win32
