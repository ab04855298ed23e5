#pragma once
// What every socket test on loopback needs: the address, one deadline, waiting for something to
// receive, and polling a logic step until a condition holds.

#include <chrono>
#include <functional>
#include <thread>

#include "shell/net/Ipv4.h"
#include "shell/net/Socket.h"

namespace test {

inline constexpr shell::Ipv4Address kLoopback{{127, 0, 0, 1}};
// Long enough for loopback under a loaded machine; a test waits this long only when it fails
// or when it checks that nothing comes.
inline constexpr std::chrono::milliseconds kWait{2000};

// True once `socket` has something to receive (or has been closed) within `timeout`.
[[nodiscard]] inline bool WaitReadable(const shell::Socket& socket, std::chrono::milliseconds timeout = kWait) {
    return socket.WaitReadable(static_cast<int>(timeout.count())).ready;
}

// Opens `socket` as `kind`, binds it to `at` (port 0: the system picks one) and tells where it
// is bound. The code of the first step that failed, with the socket closed, or 0: a test asserts
// on it, so one whose port cannot be had fails where it asked for it instead of later.
[[nodiscard]] inline int OpenBound(shell::Socket& socket, shell::SocketKind kind, const shell::Ipv4Endpoint& at,
                                   shell::Ipv4Endpoint& bound) {
    int error = socket.Open(kind);
    if (error == shell::kNoSocketError) error = socket.Bind(at);
    if (error == shell::kNoSocketError) error = socket.LocalEndpoint(bound);
    if (error != shell::kNoSocketError) socket.Close();
    return error;
}

// The same for a TCP socket that listens.
[[nodiscard]] inline int OpenListening(shell::Socket& socket, const shell::Ipv4Endpoint& at,
                                       shell::Ipv4Endpoint& bound) {
    int error = OpenBound(socket, shell::SocketKind::Stream, at, bound);
    if (error == shell::kNoSocketError) error = socket.Listen();
    if (error != shell::kNoSocketError) socket.Close();
    return error;
}

// Calls `step` until `done` holds or `limit` passes; returns whether it holds.
[[nodiscard]] inline bool PollUntil(const std::function<void()>& step, const std::function<bool()>& done,
                                    std::chrono::milliseconds limit = kWait) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        step();
        if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace test
