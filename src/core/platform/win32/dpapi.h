#pragma once

// Protection of secrets for the signed-in Windows user (DPAPI): only the same user on the same
// machine can read them back.
#include <optional>
#include <string>
#include <string_view>

namespace talvix::win32 {

// The protected form of `plain` (any bytes); none when the system refuses.
std::optional<std::string> protectForUser(std::string_view plain);

// The bytes inside a blob made by protectForUser; none for a damaged or foreign blob.
std::optional<std::string> unprotectForUser(std::string_view blob);

} // namespace talvix::win32
