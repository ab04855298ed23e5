#pragma once
// While one of these exists the process can open no new file descriptor, as a server that has
// run out of them: the soft RLIMIT_NOFILE is lowered to the lowest free descriptor, so every
// call that needs one (socket, accept, dup) fails with EMFILE. Descriptors already open keep
// working; the old limit comes back when it ends.

#include <sys/resource.h>
#include <unistd.h>

namespace test {

class NoFreeDescriptors {
public:
    NoFreeDescriptors() {
        if (::getrlimit(RLIMIT_NOFILE, &saved_) != 0) return;
        // The kernel hands out the lowest free number, so a limit there leaves none below it.
        const int lowestFree = ::dup(STDERR_FILENO);
        if (lowestFree < 0) return;
        ::close(lowestFree);
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
        active_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~NoFreeDescriptors() {
        if (active_) ::setrlimit(RLIMIT_NOFILE, &saved_);
    }
    NoFreeDescriptors(const NoFreeDescriptors&) = delete;
    NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;

    // False when the limit could not be lowered: the test that needs it must fail there.
    bool Active() const { return active_; }

private:
    rlimit saved_{};
    bool active_ = false;
};

}  // namespace test
