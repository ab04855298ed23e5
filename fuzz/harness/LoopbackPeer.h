#pragma once
// Plain loopback sockets for the harnesses that drive real sockets: a TCP peer that writes,
// reads what has arrived, half-closes or resets, and a guard that refuses to run a harness
// anywhere but in a namespace whose only interface is loopback.

#include <linux/sockios.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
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

// Each write goes out at once: without it a small record waits for the acknowledgement of the
// one before (Nagle's rule), up to the peer's delayed acknowledgement, and what a harness checks
// right after a step would depend on that timer.
inline void NoDelay(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Bytes that have arrived on a socket and are not read yet.
inline std::size_t UnreadBytes(int fd) {
    int count = 0;
    return ::ioctl(fd, SIOCINQ, &count) == 0 && count > 0 ? static_cast<std::size_t>(count) : 0;
}
// Bytes (and a FIN) sent on a socket that the other side has yet to acknowledge.
inline std::size_t UnacknowledgedBytes(int fd) {
    int count = 0;
    return ::ioctl(fd, SIOCOUTQ, &count) == 0 && count > 0 ? static_cast<std::size_t>(count) : 0;
}
// Whether poll() reports any of `events` on the socket now.
inline bool HasEvent(int fd, short events) {
    pollfd ready{fd, events, 0};
    return ::poll(&ready, 1, 0) == 1 && (ready.revents & events) != 0;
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
        NoDelay(socket_.NativeHandle());
        return true;
    }
    bool IsOpen() const { return socket_.IsOpen(); }
    int Handle() const { return socket_.NativeHandle(); }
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
    // Reads until `done` holds of what has arrived or `maxWaitMs` have passed, for output that the
    // other side has sent but the kernel has yet to hand over.
    template <typename Done>
    void ReadUntil(std::vector<std::uint8_t>& into, Done done, int maxWaitMs) {
        constexpr int kSliceMs = 5;
        ReadAvailable(into);
        for (int waited = 0; !done() && socket_.IsOpen() && !peerClosed_ && waited < maxWaitMs; waited += kSliceMs) {
            pollfd ready{socket_.NativeHandle(), POLLIN, 0};
            ::poll(&ready, 1, kSliceMs);
            ReadAvailable(into);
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
