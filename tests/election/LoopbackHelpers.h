#pragma once
// Loopback sockets for transport tests: a free port and a sender bound to a chosen address.

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <thread>

#include "shell/Ipv4.h"
#include "shell/Socket.h"

namespace election::testing {

inline constexpr shell::Ipv4Address kLoopback{{127, 0, 0, 1}};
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

// Calls `step` until it returns true or a generous deadline passes.
inline bool PollUntil(const std::function<bool()>& step) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (step()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace election::testing
