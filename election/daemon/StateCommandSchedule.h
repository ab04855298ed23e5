#pragma once
// When the on-state command runs, without any process: the bookkeeping that StateCommand's
// process follows, so that it can be tested and fuzzed with states and a clock alone.
//
// At most one command runs at a time. A state entered while one runs is remembered; when that
// command ends and the node's state differs from the one it was given, the next command is due
// at once with the node's state at that moment; when the state is the one it was given, nothing
// more runs. The states entered while it ran that no command is given are the skipped ones, in
// order. So the last command run always had the node's current state, and each is handed the
// state given to the command before it (empty for the first). A command that runs longer than
// the time-out is to get SIGTERM, and SIGKILL kKillAfterTermMs later.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace election {

class StateCommandSchedule {
public:
    // The default of --on-state-timeout, in seconds; 0 there means never.
    static constexpr int kDefaultTimeoutSeconds = 30;
    static constexpr std::int64_t kKillAfterTermMs = 5000;
    // Skipped states listed by name in one end; more are counted.
    static constexpr std::size_t kMaxSkippedListed = 16;

    struct Run {
        std::string state;
        std::string oldState;  // the state given to the command before; empty for the first
    };

    struct End {
        std::string state;  // the one the ended command was given
        bool timedOut = false;
        std::array<std::string, kMaxSkippedListed> skipped{};
        std::size_t skippedListed = 0;
        std::size_t skippedMore = 0;  // skipped beyond those listed
        std::optional<Run> next;      // to start now
    };

    enum class Signal { None, Terminate, Kill };

    // `timeoutMs` 0: a command may run for ever.
    explicit StateCommandSchedule(std::int64_t timeoutMs) : timeoutMs_(timeoutMs) {}

    // The node entered `state` (a state other than the one it was in): the run to start now, or
    // nothing while a command runs.
    std::optional<Run> OnStateEntered(std::string_view state);
    // The run just returned was started at `nowMs`, or could not be started (then nothing runs,
    // and the next change starts one).
    void OnStarted(std::int64_t nowMs);
    void OnStartFailed();
    // The running command ended.
    End OnEnded();
    // The signal the running command is due at `nowMs`, each at most once.
    Signal OnClock(std::int64_t nowMs);
    // When OnClock is due next; nothing when no signal will be due.
    std::optional<std::int64_t> NextDeadlineMs() const;

    bool IsRunning() const { return phase_ == Phase::Running; }
    const std::string& RunningState() const { return given_; }

private:
    enum class Phase { Idle, Starting, Running };

    std::optional<Run> Due(std::string_view state);

    std::int64_t timeoutMs_;
    Phase phase_ = Phase::Idle;
    std::string current_;    // the node's state
    std::string given_;      // given to the command that runs or is starting
    std::string lastGiven_;  // given to the last command that started
    std::int64_t startedMs_ = 0;
    std::int64_t terminatedMs_ = 0;
    bool terminated_ = false;
    bool killed_ = false;
    End pending_;  // the skipped states so far of the command that runs
};

}  // namespace election
