#include "election/daemon/StateFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

#include "shell/net/FileDescriptor.h"

namespace election {
namespace {

// Every name the file can have: one left by a run that was killed is removed at the first state.
constexpr std::array<std::string_view, 3> kStateNames{"Slave", "Candidate", "Master"};
constexpr mode_t kStateFileMode = 0644;

}  // namespace

StateFolder::~StateFolder() { Clear(); }

std::string StateFolder::PathOf(std::string_view state) const { return folder_ + "/" + std::string(state); }

int StateFolder::Enter(std::string_view state) {
    if (state == current_) return 0;
    if (!current_.empty()) {
        // One step: the old name goes as the new one comes.
        if (std::rename(PathOf(current_).c_str(), PathOf(state).c_str()) == 0) {
            current_ = std::string(state);
            return 0;
        }
        if (errno != ENOENT) return errno;
        // Removed by someone else: made again below.
        current_.clear();
    }
    for (const std::string_view name : kStateNames) {
        if (unlink(PathOf(name).c_str()) != 0 && errno != ENOENT) return errno;
    }
    const shell::FileDescriptor file(
        open(PathOf(state).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kStateFileMode));
    if (!file.IsOpen()) return errno;
    current_ = std::string(state);
    return 0;
}

void StateFolder::Clear() {
    if (current_.empty()) return;
    unlink(PathOf(current_).c_str());
    current_.clear();
}

}  // namespace election
