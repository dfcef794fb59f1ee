#pragma once

// Who listens on a loopback port, read from the kernel's socket tables (/proc/net/tcp and
// /proc/net/tcp6) as plain logic that tests feed with fixture text.
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvix {

namespace listener_detail {

inline std::optional<std::uint64_t> hexValue(std::string_view text) {
    if (text.empty() || text.size() > 16) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            return std::nullopt;
        }
        value = value * 16 + static_cast<std::uint64_t>(digit);
    }
    return value;
}

inline std::optional<std::uint64_t> decimalValue(std::string_view text) {
    if (text.empty() || text.size() > 19) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

inline bool sameHex(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto upper = [](char c) { return c >= 'a' && c <= 'f' ? char(c - 'a' + 'A') : c; };
        if (upper(a[i]) != upper(b[i])) {
            return false;
        }
    }
    return true;
}

// The kernel prints each 32-bit word of an address as a number in the host's byte order.
inline std::string word(const unsigned char (&bytes)[4]) {
    std::uint32_t value = 0;
    if constexpr (std::endian::native == std::endian::little) {
        value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t(bytes[3]) << 24);
    } else {
        value = (std::uint32_t(bytes[0]) << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
    }
    static const char digits[] = "0123456789ABCDEF";
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i) {
        text[std::size_t(i)] = digits[value & 0xF];
        value >>= 4;
    }
    return text;
}

// Local addresses at which a connection to 127.0.0.1 can arrive.
inline std::vector<std::string> loopbackAddresses(bool ipv6) {
    const unsigned char zero[4] = {0, 0, 0, 0};
    const unsigned char loopback[4] = {127, 0, 0, 1};
    const unsigned char mapped[4] = {0, 0, 0xFF, 0xFF};
    if (!ipv6) {
        return {word(loopback), word(zero)};
    }
    // The any address of a dual-stack socket, and 127.0.0.1 mapped into IPv6.
    return {word(zero) + word(zero) + word(zero) + word(zero),
            word(zero) + word(zero) + word(mapped) + word(loopback)};
}

inline std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
            ++at;
        }
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') {
            ++at;
        }
        if (at > start) {
            parts.push_back(line.substr(start, at - start));
        }
    }
    return parts;
}

} // namespace listener_detail

// The owners (uid column) of the sockets in one table that listen (state 0A) on `port` at an
// address that takes connections to 127.0.0.1. Lines that do not read as socket entries are
// skipped.
inline std::vector<std::uint32_t> loopbackListenerUids(std::string_view table, std::uint16_t port,
                                                       bool ipv6) {
    using namespace listener_detail;
    const std::vector<std::string> addresses = loopbackAddresses(ipv6);
    std::vector<std::uint32_t> uids;
    while (!table.empty()) {
        const std::size_t end = table.find('\n');
        const std::string_view line = table.substr(0, end);
        table = end == std::string_view::npos ? std::string_view() : table.substr(end + 1);
        const auto parts = fields(line);
        // sl, local address, remote address, state, queues, timer, retransmits, uid, ...
        if (parts.size() < 8) {
            continue;
        }
        const std::string_view local = parts[1];
        const std::size_t colon = local.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const auto localPort = hexValue(local.substr(colon + 1));
        const auto state = hexValue(parts[3]);
        const auto uid = decimalValue(parts[7]);
        if (!localPort || !state || !uid || *localPort != port || *state != 0x0A || *uid > 0xFFFFFFFFu) {
            continue;
        }
        const std::string_view address = local.substr(0, colon);
        for (const std::string& accepted : addresses) {
            if (sameHex(address, accepted)) {
                uids.push_back(static_cast<std::uint32_t>(*uid));
                break;
            }
        }
    }
    return uids;
}

// Whether the listeners found for one family (`owners`, their uids) all belong to `uid`; none is
// false.
inline bool listenersOwnedBy(const std::vector<std::uint32_t>& owners, std::uint32_t uid) {
    if (owners.empty()) {
        return false;
    }
    for (std::uint32_t owner : owners) {
        if (owner != uid) {
            return false;
        }
    }
    return true;
}

// Whether a connection to 127.0.0.1:`port` reaches a socket of user `uid`. An IPv4 listener
// takes such a connection before any IPv6 one, so the IPv6 table counts only when the IPv4 table
// has none. Every candidate must belong to `uid`; no listener at all is false.
inline bool loopbackListenerOwnedBy(std::string_view tcp, std::string_view tcp6, std::uint16_t port,
                                    std::uint32_t uid) {
    std::vector<std::uint32_t> owners = loopbackListenerUids(tcp, port, false);
    if (owners.empty()) {
        owners = loopbackListenerUids(tcp6, port, true);
    }
    return listenersOwnedBy(owners, uid);
}

// The owner (uid column) of the server side of one loopback connection: the row whose local
// address is 127.0.0.1:`serverPort` (or that address mapped into IPv6) and whose remote address is
// 127.0.0.1:`clientPort`, in any state that names its owner: set up (01), still in its handshake
// (03, which shows the listener's owner) or being closed by the server; not TIME_WAIT (06), whose
// rows carry no owner. None when no such row is in either table.
inline std::optional<std::uint32_t> loopbackConnectionPeerUid(std::string_view tcp, std::string_view tcp6,
                                                              std::uint16_t serverPort,
                                                              std::uint16_t clientPort) {
    using namespace listener_detail;
    const unsigned char zero[4] = {0, 0, 0, 0};
    const unsigned char loopback[4] = {127, 0, 0, 1};
    const unsigned char mapped[4] = {0, 0, 0xFF, 0xFF};
    const std::string v4 = word(loopback);
    const std::string v6 = word(zero) + word(zero) + word(mapped) + word(loopback);
    const auto endpoint = [](std::string_view text, const std::string& address, std::uint16_t port) {
        const std::size_t colon = text.find(':');
        if (colon == std::string_view::npos || !sameHex(text.substr(0, colon), address)) {
            return false;
        }
        const auto value = hexValue(text.substr(colon + 1));
        return value && *value == port;
    };
    const auto search = [&](std::string_view table,
                            const std::string& address) -> std::optional<std::uint32_t> {
        while (!table.empty()) {
            const std::size_t end = table.find('\n');
            const std::string_view line = table.substr(0, end);
            table = end == std::string_view::npos ? std::string_view() : table.substr(end + 1);
            const auto parts = fields(line);
            if (parts.size() < 8 || !endpoint(parts[1], address, serverPort) ||
                !endpoint(parts[2], address, clientPort)) {
                continue;
            }
            const auto state = hexValue(parts[3]);
            const auto uid = decimalValue(parts[7]);
            if (state && *state != 0x06 && *state != 0x0A && uid && *uid <= 0xFFFFFFFFu) {
                return static_cast<std::uint32_t>(*uid);
            }
        }
        return std::nullopt;
    };
    if (const auto uid = search(tcp, v4)) {
        return uid;
    }
    return search(tcp6, v6);
}

} // namespace talvix
