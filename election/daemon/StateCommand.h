#pragma once
// The process of the command that a headless node runs at its states: the program COMMAND
// (looked up in PATH when it has no slash), started without a shell in a process group of its
// own, with the state's name as its one argument and the state given to the command before in
// VORREMUND_OLD_STATE (any such variable of the node's own environment is removed). One runs at
// a time (StateCommandSchedule decides when); nothing here ever waits for it: Reap looks once,
// when SIGCHLD has come.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace election {

inline constexpr std::string_view kOldStateVariable = "VORREMUND_OLD_STATE";

class StateCommand {
public:
    explicit StateCommand(std::string command) : command_(std::move(command)) {}
    StateCommand(const StateCommand&) = delete;
    StateCommand& operator=(const StateCommand&) = delete;

    const std::string& Command() const { return command_; }
    // 0 when it started; else the system's error number (EBUSY while one still runs).
    [[nodiscard]] int Start(std::string_view state, std::string_view oldState);
    // The wait status once the running command has ended; nothing while it runs (or none runs).
    [[nodiscard]] std::optional<int> Reap();
    // `signal` to the command's process group; SIGTERM comes with SIGCONT, so that a command
    // that stopped itself can act on it.
    void Signal(int signal);
    bool IsRunning() const { return pid_ != 0; }

private:
    std::string command_;
    pid_t pid_ = 0;
};

}  // namespace election
