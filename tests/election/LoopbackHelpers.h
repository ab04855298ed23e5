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
