#pragma once
// Vorremund without a window: the same ElectionNode and transport, its event lines on one stream
// (standard output) as the window would add them to its list, a line "state: NAME" for the
// state it starts in and each state it changes to, what the window shows in a box as one line
// on the other stream (standard error), and its timers on a HeadlessLoop. With a state command
// (--on-state), that command runs one at a time at those states as StateCommandSchedule says,
// each end reported as a line, and one that outlasts --on-state-timeout is ended. With a state
// folder (--state-folder), the state is also the name of the one file kept there (StateFolder).

#include <cstdint>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "election/daemon/StateCommand.h"
#include "election/daemon/StateCommandSchedule.h"
#include "election/daemon/StateFolder.h"
#include "election/node/ElectionEnvironment.h"
#include "election/node/ElectionNode.h"
#include "election/node/ElectionView.h"
#include "shell/auth/KeyReload.h"
#include "shell/daemon/HeadlessLoop.h"
#include "shell/daemon/HeadlessReport.h"

namespace election {

inline constexpr std::string_view kOnStateOption = "--on-state";
inline constexpr std::string_view kOnStateTimeoutOption = "--on-state-timeout";
// Why a run ends when its state file could not follow a change of state.
inline constexpr std::string_view kStateFileLostText = "the state file no longer says the node's state";
// "state: Master"
inline constexpr std::string_view kStateLinePrefix = "state: ";
// "on-state skipped: Candidate Slave"
inline constexpr std::string_view kSkippedLinePrefix = "on-state skipped:";
// The loop timer that checks the state command's time-out; the node's own are 1 and 2.
inline constexpr int kStateCommandTimerId = 10;
// The largest --on-state-timeout, a day.
inline constexpr long kMaxOnStateTimeoutSeconds = 86400;
// The operation named when sends work again after failing.
inline constexpr std::string_view kSendOperation = "send";

struct HeadlessNodeSettings {
    std::string_view program = "Vorremund";
    ElectionEnvironment environment;
    // Empty: no command.
    std::string onStateCommand;
    // 0: the command may run for ever.
    int onStateTimeoutSeconds = StateCommandSchedule::kDefaultTimeoutSeconds;
    // Empty: no state folder.
    std::string stateFolder;
    shell::MonotonicMs clock = shell::SteadyClockMs;
    // SIGHUP rereads the key file through it; nullptr: SIGHUP stops the node.
    shell::auth::KeyReload* keyReload = nullptr;
};

class HeadlessNode final : public ElectionView {
public:
    HeadlessNode(HeadlessNodeSettings settings, shell::HeadlessLoop& loop, std::ostream& events, std::ostream& errors);
    HeadlessNode(const HeadlessNode&) = delete;
    HeadlessNode& operator=(const HeadlessNode&) = delete;

    // What the window does at construction and initialisation: both endpoints, then the node's
    // start. False when the node cannot work (no own address, the election port taken, no state
    // file in the state folder), which is one line on the error stream.
    bool Start();
    void OnTimer(int timerId);
    // SIGCHLD: reports the state command's end and starts the next one due.
    void OnChildren();
    // What "Done" does: both endpoints closed.
    void Shutdown();
    // For the supervisor: "Master since 14:02:11", "Slave, Master 10.0.0.7", "Candidate"; the run
    // adds ", 12 refused" once the shared key has refused a datagram.
    std::string StatusText() const;

    const ElectionNode& Node() const { return node_; }
    bool IsStateCommandRunning() const { return stateCommand_ && stateCommand_->IsRunning(); }

    // ElectionView
    void AddEventLine(std::string_view text) override;
    void ShowState(std::string_view text) override;
    void ReportError(std::string_view text) override;
    void ReportSendFailure(std::string_view text, int error, bool boxDue) override;
    void ReportSendWorks() override;
    // Already limited by the key's refusal log to a few lines a minute per sender.
    void ReportRefusal(std::string_view line) override;
    void StartTimer(int timerId, int periodMs) override;

    // shell::LookupFailureSink
    void ShowLookupFailure(std::string_view text, std::string_view caption) override;
    void RequestCancel() override { failedToStart_ = true; }

private:
    void StartStateCommand(const StateCommandSchedule::Run& run);
    void OnStateCommandClock();
    void ArmStateCommandTimer();
    void KeepStateFile(std::string_view state);

    HeadlessNodeSettings settings_;
    shell::HeadlessLoop& loop_;
    shell::HeadlessReport report_;
    std::optional<StateCommand> stateCommand_;
    std::optional<StateFolder> stateFolder_;
    StateCommandSchedule schedule_;
    std::string shownState_;
    std::time_t masterSince_ = 0;
    bool starting_ = false;
    bool failedToStart_ = false;
    // The last state's file could not be kept.
    bool stateFileFailed_ = false;
    ElectionNode node_;
};

// A whole run: starts the node, runs until SIGTERM or SIGINT, closes its endpoints. The exit
// status: 0 after a stop signal, 1 when the node could not start, the loop failed or an event
// line could not be written.
int RunHeadlessNode(HeadlessNodeSettings settings, std::ostream& events, std::ostream& errors);

// The --on-state-timeout value: seconds from 0 (never) to kMaxOnStateTimeoutSeconds, or nothing.
std::optional<int> ReadOnStateTimeout(std::string_view text);

}  // namespace election
