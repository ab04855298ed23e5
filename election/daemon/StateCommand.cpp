#include "election/daemon/StateCommand.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <vector>

#include "shell/daemon/HeadlessLoop.h"

extern char** environ;

namespace election {
namespace {

// The node's environment without any VORREMUND_OLD_STATE of its own, then the old state.
std::vector<std::string> CommandEnvironment(std::string_view oldState) {
    const std::string prefix = std::string(kOldStateVariable) + "=";
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (!std::string_view(*entry).starts_with(prefix)) entries.emplace_back(*entry);
    }
    entries.push_back(prefix + std::string(oldState));
    return entries;
}

// The loop blocks its signals, and a new process inherits both the mask and the node's
// handlers: the command gets an empty mask and the default action for each. Its own process
// group lets the time-out end the whole command, a script's children included.
class SpawnAttributes {
public:
    SpawnAttributes() {
        error_ = posix_spawnattr_init(&attributes_);
        if (error_ != 0) return;
        initialised_ = true;
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : shell::kSignalsTaken) sigaddset(&defaults, signal);
        sigaddset(&defaults, SIGPIPE);
        error_ = posix_spawnattr_setsigmask(&attributes_, &none);
        if (error_ == 0) error_ = posix_spawnattr_setsigdefault(&attributes_, &defaults);
        if (error_ == 0) error_ = posix_spawnattr_setpgroup(&attributes_, 0);
        if (error_ == 0)
            error_ = posix_spawnattr_setflags(&attributes_,
                                              POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    }
    ~SpawnAttributes() {
        // Destroying attributes that were made cannot fail in a way the caller could mend.
        if (initialised_) static_cast<void>(posix_spawnattr_destroy(&attributes_));
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* Get() const { return &attributes_; }
    // 0 when every step took; else the error number of the first that failed.
    int Error() const { return error_; }

private:
    posix_spawnattr_t attributes_{};
    bool initialised_ = false;
    int error_ = 0;
};

}  // namespace

int StateCommand::Start(std::string_view state, std::string_view oldState) {
    if (pid_ != 0) return EBUSY;
    std::string argument(state);
    std::vector<char*> arguments{command_.data(), argument.data(), nullptr};
    std::vector<std::string> environment = CommandEnvironment(oldState);
    std::vector<char*> environmentPointers;
    for (std::string& entry : environment) environmentPointers.push_back(entry.data());
    environmentPointers.push_back(nullptr);

    const SpawnAttributes attributes;
    // A command started without its signals reset could be left blocking SIGTERM: none starts.
    if (attributes.Error() != 0) return attributes.Error();
    pid_t pid = 0;
    // glibc's posix_spawnp reports a program that cannot be run (not found, not executable)
    // here, as its error, not as a child that ends with status 127.
    const int error =
        posix_spawnp(&pid, command_.c_str(), nullptr, attributes.Get(), arguments.data(), environmentPointers.data());
    if (error != 0) return error;
    pid_ = pid;
    return 0;
}

std::optional<int> StateCommand::Reap() {
    if (pid_ == 0) return std::nullopt;
    int status = 0;
    // WNOHANG: SIGCHLD also comes when the command stops, and the loop must never wait.
    if (waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
    pid_ = 0;
    return status;
}

void StateCommand::Signal(int signal) {
    if (pid_ == 0) return;
    kill(-pid_, signal);
    if (signal == SIGTERM) kill(-pid_, SIGCONT);
}

}  // namespace election
