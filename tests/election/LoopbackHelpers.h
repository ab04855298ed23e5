#pragma once
// Loopback sockets for transport tests: a free port and a sender bound to a chosen address.

#include <cstdint>
#include <span>

#include "shell/Ipv4.h"
#include "shell/Socket.h"
#include "tests/support/Loopback.h"

namespace election::test {

using testsupport::kLoopback;
using testsupport::PollUntil;
inline constexpr shell::Ipv4Address kOtherLoopback{{127, 0, 0, 2}};

// A port nobody holds right now, found by letting the system pick one.
inline std::uint16_t FreeUdpPort() {
    shell::Socket probe;
    probe.Open(shell::SocketKind::Datagram);
    probe.Bind({kLoopback, 0});
    shell::Ipv4Endpoint local;
    probe.LocalEndpoint(local);
    return local.port;
}

// Sends datagrams from a fixed source address.
class LoopbackSender {
public:
    explicit LoopbackSender(shell::Ipv4Address source) {
        socket_.Open(shell::SocketKind::Datagram);
        socket_.Bind({source, 0});
    }
    bool Send(std::span<const std::uint8_t> bytes, std::uint16_t port) {
        return socket_.SendTo(bytes, {kLoopback, port}).Ok();
    }

private:
    shell::Socket socket_;
};

}  // namespace election::test
