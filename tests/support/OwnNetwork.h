#pragma once
// A network of the test's own: for a test whose program binds a fixed port itself (the election's
// 8005, the server's 8000), where a port found free and given back could be taken by a test
// running beside it before the program binds it. Each GoogleTest case runs as a process of its
// own, so a namespace per process is one per case; nothing else can hold the port there.

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "shell/net/FileDescriptor.h"

namespace test {

// Moves the calling thread (the test's main thread, where its sockets are made) into a new
// network namespace with its loopback interface up and nothing else. False when either step
// failed (no right to make namespaces, say); the test must fail at its set-up then.
[[nodiscard]] inline bool EnterOwnNetwork() {
    if (::unshare(CLONE_NEWNET) != 0) return false;
    const shell::FileDescriptor control(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!control.IsOpen()) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (::ioctl(control.Get(), SIOCGIFFLAGS, &request) != 0) return false;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    return ::ioctl(control.Get(), SIOCSIFFLAGS, &request) == 0;
}

}  // namespace test
