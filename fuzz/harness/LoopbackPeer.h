#pragma once
// Plain loopback sockets for the harnesses that drive real sockets: a TCP peer that writes,
// reads what has arrived, half-closes or resets, and a guard that refuses to run a harness
// anywhere but in a namespace whose only interface is loopback.

#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "shell/net/Ipv4.h"
#include "shell/net/Socket.h"

namespace fuzz {

inline constexpr shell::Ipv4Address kLoopback{{127, 0, 0, 1}};

// Some harnesses let the input choose addresses to connect or send to. They must never reach a
// real network, so they stop at once unless "lo" is the only interface (scripts/privnet).
inline void RequireLoopbackOnlyNamespace() {
    static const bool checked = [] {
        // Asked of the kernel for this network namespace (/sys may show another one).
        struct if_nameindex* interfaces = ::if_nameindex();
        bool onlyLoopback = interfaces != nullptr;
        for (const struct if_nameindex* entry = interfaces; entry != nullptr && entry->if_index != 0; ++entry) {
            if (std::string(entry->if_name) != "lo") onlyLoopback = false;
        }
        if (interfaces != nullptr) ::if_freenameindex(interfaces);
        if (!onlyLoopback) {
            std::fprintf(stderr, "this harness runs only with loopback alone: use scripts/privnet\n");
            std::exit(2);
        }
        return true;
    }();
    (void)checked;
}

// One TCP connection from the harness's side.
class LoopbackPeer {
public:
    // Connects (blocking: on loopback the handshake completes inside connect), then makes the
    // socket non-blocking so reads never wait.
    bool Connect(const shell::Ipv4Endpoint& to) {
        if (socket_.Open(shell::SocketKind::Stream) != shell::kNoSocketError) return false;
        if (socket_.Connect(to) != shell::kNoSocketError) {
            socket_.Close();
            return false;
        }
        if (socket_.SetNonBlocking(true) != shell::kNoSocketError) {
            socket_.Close();
            return false;
        }
        return true;
    }
    bool IsOpen() const { return socket_.IsOpen(); }
    // The port this side was given, by which the server's table knows it.
    std::uint16_t LocalPort() const {
        shell::Ipv4Endpoint local;
        return socket_.LocalEndpoint(local) == shell::kNoSocketError ? local.port : 0;
    }
    bool PeerClosed() const { return peerClosed_; }

    void Write(std::span<const std::uint8_t> bytes) {
        // A refused send is the server having closed, which PeerClosed tells after the next read.
        if (socket_.IsOpen() && !bytes.empty()) static_cast<void>(socket_.Send(bytes));
    }
    // Appends everything that has arrived to `into`; notes an end of stream or a reset.
    void ReadAvailable(std::vector<std::uint8_t>& into) {
        std::uint8_t buffer[4096];
        while (socket_.IsOpen() && !peerClosed_) {
            const shell::IoResult io = socket_.Receive(buffer);
            if (io.Ok() && io.bytes > 0) {
                into.insert(into.end(), buffer, buffer + io.bytes);
                continue;
            }
            if (io.Ok() || io.Class() == shell::SocketErrorClass::ConnectionLost) peerClosed_ = true;
            break;
        }
    }
    void ShutdownWrite() {
        if (socket_.IsOpen()) ::shutdown(socket_.NativeHandle(), SHUT_WR);
    }
    // An abrupt end: SO_LINGER 0 makes the close send a reset instead of a FIN.
    void Reset() {
        if (!socket_.IsOpen()) return;
        const linger abrupt{1, 0};
        ::setsockopt(socket_.NativeHandle(), SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
        socket_.Close();
    }
    void Close() { socket_.Close(); }

private:
    shell::Socket socket_;
    bool peerClosed_ = false;
};

}  // namespace fuzz
