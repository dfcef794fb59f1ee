// Owner of a loopback listener, from the system's TCP tables, with real sockets in this process
// and in a child.
#include "check.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "support.h"

#include "core/platform/win32/tcp_owner.h"

#include <cstdio>

using namespace talvix;
using namespace talvix::test;

namespace {

struct Winsock {
    Winsock() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Winsock() { WSACleanup(); }
};

// A listening socket on an address chosen by the system's free port.
class Listener {
public:
    Listener(int family, const char* address) {
        m_socket = socket(family, SOCK_STREAM, IPPROTO_TCP);
        if (m_socket == INVALID_SOCKET) {
            return;
        }
        sockaddr_storage storage{};
        int length = 0;
        if (family == AF_INET6) {
            DWORD off = 0;
            setsockopt(m_socket, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&off), sizeof(off));
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
            v6->sin6_family = AF_INET6;
            inet_pton(AF_INET6, address, &v6->sin6_addr);
            length = sizeof(sockaddr_in6);
        } else {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
            v4->sin_family = AF_INET;
            inet_pton(AF_INET, address, &v4->sin_addr);
            length = sizeof(sockaddr_in);
        }
        if (bind(m_socket, reinterpret_cast<sockaddr*>(&storage), length) != 0 || listen(m_socket, 4) != 0) {
            return;
        }
        m_port = localPort(m_socket);
    }
    ~Listener() {
        if (m_socket != INVALID_SOCKET) {
            closesocket(m_socket);
        }
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    std::uint16_t port() const { return m_port; }
    SOCKET handle() const { return m_socket; }

    static std::uint16_t localPort(SOCKET s) {
        sockaddr_storage bound{};
        int size = sizeof(bound);
        getsockname(s, reinterpret_cast<sockaddr*>(&bound), &size);
        return bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                           : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    }

private:
    SOCKET m_socket = INVALID_SOCKET;
    std::uint16_t m_port = 0;
};

// Child: listens on the address given, writes the port to the named file, and waits to be ended.
int listenAndWait(const std::wstring& address, const std::wstring& portFile) {
    Winsock winsock;
    Listener listener(AF_INET, win32::toUtf8(address).c_str());
    if (!listener.port()) {
        return 2;
    }
    writeFile(portFile, std::to_string(listener.port()));
    Sleep(60000);
    return 0;
}

std::uint16_t waitForPortFile(const std::wstring& path, const Child& child) {
    unsigned long port = 0;
    waitFor([&] {
        HANDLE file =
            CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            char text[16] = {};
            DWORD got = 0;
            ReadFile(file, text, sizeof(text) - 1, &got, nullptr);
            CloseHandle(file);
            port = std::strtoul(text, nullptr, 10);
        }
        // A child that ended will write nothing more.
        return port != 0 || child.waitForEnd(0);
    });
    return std::uint16_t(port);
}

// Wine keeps every socket in its server process and lists each listener with owner pid 0; the
// rows themselves (address, port, state) still show.
void checkOwner(std::uint16_t port, DWORD pid) {
    if (underWine() && win32::loopbackListenerPids(port) == std::vector<std::uint32_t>{0}) {
        static bool told = false;
        if (!told) {
            note("Wine lists the listener but gives 0 as its owner pid");
            told = true;
        }
        return;
    }
    CHECK_EQ(win32::loopbackListenerPid(port), std::optional<std::uint32_t>(pid));
}

} // namespace

TEST_CASE(aListenerOfThisProcessIsFound) {
    Winsock winsock;
    Listener listener(AF_INET, "127.0.0.1");
    REQUIRE(listener.port() != 0);
    checkOwner(listener.port(), GetCurrentProcessId());
}

TEST_CASE(theListenerOfAnotherProcessNamesThatProcess) {
    TempFolder folder(L"tcp");
    const std::wstring cases[] = {L"127.0.0.1", L"0.0.0.0"};
    for (const std::wstring& address : cases) {
        const std::wstring portFile = folder.path() + L"\\port-" + std::to_wstring(address.size());
        Child child(ownProgram(), {L"listen", address, portFile});
        REQUIRE(child.started());
        const std::uint16_t port = waitForPortFile(portFile, child);
        REQUIRE(port != 0);
        checkOwner(port, child.pid());
        child.kill();
        // Once the process is gone, so is its listener.
        CHECK_EQ(win32::loopbackListenerPids(port), std::vector<std::uint32_t>());
    }
}

TEST_CASE(onlyListeningSocketsCount) {
    Winsock winsock;
    Listener listener(AF_INET, "127.0.0.1");
    REQUIRE(listener.port() != 0);
    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(listener.port());
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    REQUIRE(connect(client, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0);
    // The client's own port is in use by a connection, not by a listener.
    const std::uint16_t clientPort = Listener::localPort(client);
    CHECK_EQ(win32::loopbackListenerPids(clientPort), std::vector<std::uint32_t>());
    closesocket(client);

    // Another address than loopback or any does not take connections to 127.0.0.1.
    Listener elsewhere(AF_INET, "127.0.0.2");
    if (elsewhere.port() != 0) {
        CHECK_EQ(win32::loopbackListenerPid(elsewhere.port()), std::optional<std::uint32_t>());
    }
}

// The server side of one connection, found by both ends' ports.
TEST_CASE(theServerSideOfAConnectionNamesItsProcess) {
    Winsock winsock;
    Listener listener(AF_INET, "127.0.0.1");
    REQUIRE(listener.port() != 0);
    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(listener.port());
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    REQUIRE(connect(client, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0);
    const std::uint16_t clientPort = Listener::localPort(client);
    const auto owner = win32::loopbackConnectionPid(listener.port(), clientPort);
    CHECK(owner.has_value());
    if (owner && !(underWine() && *owner == 0)) {
        CHECK_EQ(owner, std::optional<std::uint32_t>(GetCurrentProcessId()));
    }
    // Another client port names no connection.
    CHECK_EQ(win32::loopbackConnectionPid(listener.port(), std::uint16_t(clientPort + 1)),
             std::optional<std::uint32_t>());
    closesocket(client);
}

TEST_CASE(aDualStackListenerCountsWhenNoIpv4OneListens) {
    Winsock winsock;
    Listener listener(AF_INET6, "::");
    if (listener.port() == 0) {
        SKIP("no IPv6 socket here");
    }
    checkOwner(listener.port(), GetCurrentProcessId());
}

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"listen" && argc == 4) {
        return listenAndWait(argv[2], argv[3]);
    }
    return runCases("tcp_owner");
}
