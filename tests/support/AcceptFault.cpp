#include "tests/support/AcceptFault.h"

#include <sys/socket.h>

#include <cerrno>

namespace {

int gFailErrno = 0;
int gFailCount = 0;

}  // namespace

extern "C" int __real_accept4(int fd, sockaddr* address, socklen_t* length, int flags);

// Every accept4 call of the code under test lands here (ld --wrap=accept4).
extern "C" int __wrap_accept4(int fd, sockaddr* address, socklen_t* length, int flags) {
    if (gFailCount > 0) {
        --gFailCount;
        errno = gFailErrno;
        return -1;
    }
    return __real_accept4(fd, address, length, flags);
}

namespace testsupport {

void FailNextAccepts(int errnoValue, int count) {
    gFailErrno = errnoValue;
    gFailCount = count;
}

}  // namespace testsupport
