#include "shell/daemon/ProcessState.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace shell {
namespace {

constexpr int kStandardDescriptors = 3;

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// open() returns the lowest free descriptor, so opening in order fills each gap below 3.
bool OpenClosedStandardDescriptors() {
    for (int fd = 0; fd < kStandardDescriptors; ++fd) {
        if (IsOpen(fd)) continue;
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened < 0) return false;
        if (opened != fd) {
            // Cannot happen while fd is the lowest closed one; never leave a stray descriptor.
            close(opened);
            return false;
        }
    }
    return true;
}

bool SetDisposition(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    return sigaction(signal, &action, nullptr) == 0;
}

}  // namespace

bool SetDaemonProcessState() {
    const bool descriptors = OpenClosedStandardDescriptors();
    const bool children = SetDisposition(SIGCHLD, SIG_DFL);
    const bool pipes = SetDisposition(SIGPIPE, SIG_IGN);
    return descriptors && children && pipes;
}

}  // namespace shell
