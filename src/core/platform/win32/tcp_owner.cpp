/*
 * Finds which process owns a loopback listener or the server end of a loopback connection by
 * searching the system's TCP tables. Each lookup takes a fresh copy of the IPv4 table and goes on
 * to the IPv6 table only when no row matched, because a dual-stack socket that serves IPv4 clients
 * is listed there. An unreadable table counts as one without matches. The answer describes the
 * moment of the copy and can be outdated once it is returned.
 */
#include "core/platform/win32/tcp_owner.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// Winsock before windows.h, and the IP helper after both.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <iphlpapi.h>

#include <cstring>

namespace talvix::win32 {

namespace {

// One of the owner-pid tables (listeners or connections); empty when it cannot be read.
std::vector<unsigned char> ownerTable(ULONG family, TCP_TABLE_CLASS kind) {
    std::vector<unsigned char> table;
    DWORD size = 0;
    // The first round passes no buffer and learns the size, which leaves up to four rounds for
    // reading. Each "too small" result also updates `size` for the next resize.
    for (int attempt = 0; attempt < 5; ++attempt) {
        table.resize(size);
        const DWORD result =
            GetExtendedTcpTable(table.empty() ? nullptr : table.data(), &size, FALSE, family, kind, 0);
        if (result == NO_ERROR) {
            return table;
        }
        // The table can grow between the size query and the read; ask again.
        if (result != ERROR_INSUFFICIENT_BUFFER) {
            break;
        }
    }
    return {};
}

// Ports sit in the low 16 bits, in network byte order.
std::uint16_t portOf(DWORD networkPort) {
    // Port 8080 is 0x1F90 and reads as 0x901F on a little-endian machine; ntohs swaps it back.
    return ntohs(static_cast<u_short>(networkPort & 0xFFFF));
}

const unsigned char any[16] = {};
const unsigned char mappedLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1};

// A connection being set up shows as SYN_RCVD until its last handshake step is read.
bool connectionState(DWORD state) {
    return state == MIB_TCP_STATE_ESTAB || state == MIB_TCP_STATE_SYN_RCVD;
}

} // namespace

std::vector<std::uint32_t> loopbackListenerPids(std::uint16_t port) {
    std::vector<std::uint32_t> pids;
    const std::vector<unsigned char> v4 = ownerTable(AF_INET, TCP_TABLE_OWNER_PID_LISTENER);
    // An empty vector stands for a failed read; the size check keeps dwNumEntries from being read
    // out of it.
    if (v4.size() >= sizeof(DWORD)) {
        const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(v4.data());
        for (DWORD i = 0; i < table->dwNumEntries; ++i) {
            const MIB_TCPROW_OWNER_PID& row = table->table[i];
            const std::uint32_t address = ntohl(row.dwLocalAddr);
            // A listener on the wildcard address takes loopback connections as well, so both
            // addresses count. One bound to another local address does not.
            if (portOf(row.dwLocalPort) == port && (address == INADDR_LOOPBACK || address == INADDR_ANY)) {
                pids.push_back(row.dwOwningPid);
            }
        }
    }
    if (!pids.empty()) {
        return pids;
    }
    const std::vector<unsigned char> v6 = ownerTable(AF_INET6, TCP_TABLE_OWNER_PID_LISTENER);
    if (v6.size() >= sizeof(DWORD)) {
        const auto* table = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(v6.data());
        for (DWORD i = 0; i < table->dwNumEntries; ++i) {
            const MIB_TCP6ROW_OWNER_PID& row = table->table[i];
            if (portOf(row.dwLocalPort) == port && (std::memcmp(row.ucLocalAddr, any, 16) == 0 ||
                                                    std::memcmp(row.ucLocalAddr, mappedLoopback, 16) == 0)) {
                pids.push_back(row.dwOwningPid);
            }
        }
    }
    return pids;
}

// One process may hold several matching listeners, so repeated ids are fine: 412 and 412 give 412.
// With 412 and 980 the owner is ambiguous and the result is none.
std::optional<std::uint32_t> loopbackListenerPid(std::uint16_t port) {
    const std::vector<std::uint32_t> pids = loopbackListenerPids(port);
    if (pids.empty()) {
        return std::nullopt;
    }
    for (std::uint32_t pid : pids) {
        if (pid != pids.front()) {
            return std::nullopt;
        }
    }
    return pids.front();
}

std::optional<std::uint32_t> loopbackConnectionPid(std::uint16_t serverPort, std::uint16_t clientPort) {
    const std::vector<unsigned char> v4 = ownerTable(AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS);
    if (v4.size() >= sizeof(DWORD)) {
        const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(v4.data());
        for (DWORD i = 0; i < table->dwNumEntries; ++i) {
            const MIB_TCPROW_OWNER_PID& row = table->table[i];
            // Both ends of a loopback connection have a row of their own. With server port 9000
            // and client port 51000, the server's row has 9000 as local and 51000 as remote port;
            // the client's row has them the other way round and is passed over.
            if (portOf(row.dwLocalPort) == serverPort && portOf(row.dwRemotePort) == clientPort &&
                ntohl(row.dwLocalAddr) == INADDR_LOOPBACK && ntohl(row.dwRemoteAddr) == INADDR_LOOPBACK &&
                connectionState(row.dwState)) {
                return row.dwOwningPid;
            }
        }
    }
    const std::vector<unsigned char> v6 = ownerTable(AF_INET6, TCP_TABLE_OWNER_PID_CONNECTIONS);
    if (v6.size() >= sizeof(DWORD)) {
        const auto* table = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(v6.data());
        for (DWORD i = 0; i < table->dwNumEntries; ++i) {
            const MIB_TCP6ROW_OWNER_PID& row = table->table[i];
            if (portOf(row.dwLocalPort) == serverPort && portOf(row.dwRemotePort) == clientPort &&
                std::memcmp(row.ucLocalAddr, mappedLoopback, 16) == 0 &&
                std::memcmp(row.ucRemoteAddr, mappedLoopback, 16) == 0 && connectionState(row.dwState)) {
                return row.dwOwningPid;
            }
        }
    }
    return std::nullopt;
}

} // namespace talvix::win32
