#pragma once
// Loopback sockets for transport tests: a free port and a sender bound to a chosen address.

#include <cstdint>
#include <optional>
#include <span>

#include "shell/net/Ipv4.h"
#include "shell/net/Socket.h"
#include "tests/support/Loopback.h"

namespace election::test {

using ::test::kLoopback;
using ::test::PollUntil;
inline constexpr shell::Ipv4Address kOtherLoopback{{127, 0, 0, 2}};

// A port nobody holds right now, found by letting the system pick one; none when even that
// failed, which the test must treat as a failure of its set-up.
inline std::optional<std::uint16_t> FreeUdpPort() {
    shell::Socket probe;
    shell::Ipv4Endpoint local;
    if (::test::OpenBound(probe, shell::SocketKind::Datagram, {kLoopback, 0}, local) != shell::kNoSocketError) {
        return std::nullopt;
    }
    return local.port;
}

// Sends datagrams from a fixed source address. Open() before the first Send.
class LoopbackSender {
public:
    explicit LoopbackSender(shell::Ipv4Address source) : source_(source) {}
    // The code of the step that failed, or 0.
    int Open() {
        shell::Ipv4Endpoint bound;
        return ::test::OpenBound(socket_, shell::SocketKind::Datagram, {source_, 0}, bound);
    }
    bool Send(std::span<const std::uint8_t> bytes, std::uint16_t port) {
        return socket_.SendTo(bytes, {kLoopback, port}).Ok();
    }

private:
    shell::Ipv4Address source_;
    shell::Socket socket_;
};

}  // namespace election::test
