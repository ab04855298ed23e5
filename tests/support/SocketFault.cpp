/*
 * Each wrapper asks Fails whether a failure is armed for its kind of call and descriptor. If one
 * is, the wrapper returns -1 with errno set; otherwise it passes its arguments unchanged to the
 * real call. FailNext fills the slots that Fails counts down, and no lock guards them, so arming
 * must not overlap with a wrapped call on another thread.
 */
#include "tests/support/SocketFault.h"

#include <sys/socket.h>
#include <sys/types.h>

#include <array>
#include <cerrno>
#include <cstddef>

namespace {

struct ArmedFailure {
    int errnoValue = 0;
    int fd = ::test::kAnySocket;
    int count = 0;
};

// Indexed by the value of SocketCall, so a new enumerator needs a larger array.
std::array<ArmedFailure, 3> gArmed{};

// True when the call on `fd` is to fail; errno is then set.
bool Fails(::test::SocketCall call, int fd) {
    ArmedFailure& armed = gArmed[static_cast<std::size_t>(call)];
    // A call on another descriptor goes through without using up the count.
    if (armed.count == 0 || (armed.fd != ::test::kAnySocket && armed.fd != fd)) return false;
    --armed.count;
    errno = armed.errnoValue;
    return true;
}

}  // namespace

// The calls of the code under test land here (ld --wrap=accept4,--wrap=recv,--wrap=send).
extern "C" {

int __real_accept4(int fd, sockaddr* address, socklen_t* length, int flags);
ssize_t __real_recv(int fd, void* buffer, size_t length, int flags);
ssize_t __real_send(int fd, const void* buffer, size_t length, int flags);

int __wrap_accept4(int fd, sockaddr* address, socklen_t* length, int flags) {
    if (Fails(::test::SocketCall::Accept, fd)) return -1;
    return __real_accept4(fd, address, length, flags);
}

ssize_t __wrap_recv(int fd, void* buffer, size_t length, int flags) {
    if (Fails(::test::SocketCall::Receive, fd)) return -1;
    return __real_recv(fd, buffer, length, flags);
}

ssize_t __wrap_send(int fd, const void* buffer, size_t length, int flags) {
    if (Fails(::test::SocketCall::Send, fd)) return -1;
    return __real_send(fd, buffer, length, flags);
}

}  // extern "C"

namespace test {

void FailNext(SocketCall call, int errnoValue, int fd, int count) {
    gArmed[static_cast<std::size_t>(call)] = {errnoValue, fd, count};
}

}  // namespace test
