#pragma once
// What every socket test on loopback needs: the address, one deadline, waiting for something to
// receive, and polling a logic step until a condition holds.

#include <chrono>
#include <functional>
#include <thread>

#include "shell/Ipv4.h"
#include "shell/Socket.h"

namespace testsupport {

inline constexpr shell::Ipv4Address kLoopback{{127, 0, 0, 1}};
// Long enough for loopback under a loaded machine; a test waits this long only when it fails
// or when it checks that nothing comes.
inline constexpr std::chrono::milliseconds kWait{2000};

// True once `socket` has something to receive (or has been closed) within `timeout`.
inline bool WaitReadable(const shell::Socket& socket, std::chrono::milliseconds timeout = kWait) {
    return socket.WaitReadable(static_cast<int>(timeout.count())).ready;
}

// Calls `step` until `done` holds or `limit` passes; returns whether it holds.
inline bool PollUntil(const std::function<void()>& step, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = kWait) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        step();
        if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace testsupport
