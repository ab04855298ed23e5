#pragma once
// The command that a headless node starts at each change of its state: the program COMMAND
// (looked up in PATH when it has no slash), started without a shell, with the new state's name
// as its one argument and the old state's name in VORREMUND_OLD_STATE. The node does not wait
// for it; when SIGCHLD comes, ReapEnded collects every command that has ended.

#include <sys/types.h>

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace election {

inline constexpr std::string_view kOldStateVariable = "VORREMUND_OLD_STATE";

class StateCommand {
public:
    // Commands that may run at once; a change while this many still run starts none.
    static constexpr int kMaxRunning = 16;
    // A start refused because kMaxRunning commands still run.
    static constexpr int kTooManyRunning = -1;

    explicit StateCommand(std::string command) : command_(std::move(command)) {}

    const std::string& Command() const { return command_; }
    // 0 when it started; else the system's error number (or kTooManyRunning).
    [[nodiscard]] int Start(std::string_view newState, std::string_view oldState);
    // Calls `ended` with the state each ended command was started for and its wait status.
    void ReapEnded(const std::function<void(std::string_view state, int waitStatus)>& ended);
    int RunningCount() const;

private:
    struct Running {
        pid_t pid = 0;  // 0: a free entry
        std::string state;
    };
    std::string command_;
    std::array<Running, kMaxRunning> running_{};
};

}  // namespace election
