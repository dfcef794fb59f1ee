// The readers of the kernel's socket tables (/proc/net/tcp and tcp6) that decide who may be
// handed the engine's token: any text, any ports.
#include "core/platform/listener_owner_rule.h"
#include "fuzz_input.h"

#include <algorithm>
#include <string>

using namespace talvix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const auto port = static_cast<std::uint16_t>(input.number());
    const auto clientPort = static_cast<std::uint16_t>(input.number());
    const auto uid = static_cast<std::uint32_t>(input.number());
    const QByteArray rest = input.rest();
    // A NUL parts the IPv4 table from the IPv6 one.
    const qsizetype cut = rest.indexOf('\0');
    const std::string tcp = (cut < 0 ? rest : rest.left(cut)).toStdString();
    const std::string tcp6 = cut < 0 ? std::string() : rest.mid(cut + 1).toStdString();

    const std::vector<std::uint32_t> v4 = loopbackListenerUids(tcp, port, false);
    const std::vector<std::uint32_t> v6 = loopbackListenerUids(tcp6, port, true);
    const bool owned = loopbackListenerOwnedBy(tcp, tcp6, port, uid);
    // Owned means some listener and every one that counts is that user's.
    const std::vector<std::uint32_t>& counted = v4.empty() ? v6 : v4;
    FUZZ_CHECK(owned == (!counted.empty() && std::all_of(counted.begin(), counted.end(),
                                                         [&](std::uint32_t u) { return u == uid; })));
    // A connection is only found in some table text.
    const auto peer = loopbackConnectionPeerUid(tcp, tcp6, port, clientPort);
    if (peer) {
        FUZZ_CHECK(!tcp.empty() || !tcp6.empty());
    }
    return 0;
}
