#pragma once
// Vorremund without a window: the same ElectionNode and transport, its event lines on one stream
// (standard output) as the window would add them to its list, a line "state: NAME" for the
// state it starts in and each state it changes to, what the window shows in a box as one line
// on the other stream (standard error), and its timers on a HeadlessLoop. With a state command
// (--on-state), that command is started at each of those states and its end reported.

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "election/ElectionEnvironment.h"
#include "election/ElectionNode.h"
#include "election/ElectionView.h"
#include "election/StateCommand.h"
#include "shell/daemon/HeadlessLoop.h"
#include "shell/daemon/HeadlessReport.h"

namespace election {

inline constexpr std::string_view kOnStateOption = "--on-state";
// "state: Master"
inline constexpr std::string_view kStateLinePrefix = "state: ";

struct HeadlessNodeSettings {
    std::string_view program = "Vorremund";
    ElectionEnvironment environment;
    // Empty: no command.
    std::string onStateCommand;
};

class HeadlessNode final : public ElectionView {
public:
    HeadlessNode(HeadlessNodeSettings settings, shell::HeadlessLoop& loop, std::ostream& events, std::ostream& errors);
    HeadlessNode(const HeadlessNode&) = delete;
    HeadlessNode& operator=(const HeadlessNode&) = delete;

    // What the window does at construction and initialisation: both endpoints, then the node's
    // start. False when the node cannot work (no own address, the election port taken), which
    // is one line on the error stream.
    bool Start();
    void OnTimer(int timerId) { node_.OnTimer(timerId); }
    // SIGCHLD: reports each state command that has ended.
    void OnChildren();
    // What "Done" does: both endpoints closed.
    void Shutdown();

    const ElectionNode& Node() const { return node_; }

    // ElectionView
    void AddEventLine(std::string_view text) override;
    void ShowState(std::string_view text) override;
    void ReportError(std::string_view text) override;
    void StartTimer(int timerId, int periodMs) override;

    // shell::LookupFailureSink
    void ShowLookupFailure(std::string_view text, std::string_view caption) override;
    void RequestCancel() override { failedToStart_ = true; }

private:
    void RunStateCommand(std::string_view newState, std::string_view oldState);

    HeadlessNodeSettings settings_;
    shell::HeadlessLoop& loop_;
    shell::HeadlessReport report_;
    std::optional<StateCommand> stateCommand_;
    std::string shownState_;
    bool starting_ = false;
    bool failedToStart_ = false;
    ElectionNode node_;
};

// A whole run: starts the node, runs until SIGTERM or SIGINT, closes its endpoints. The exit
// status: 0 after a stop signal, 1 when the node could not start or the loop failed.
int RunHeadlessNode(HeadlessNodeSettings settings, std::ostream& events, std::ostream& errors);

}  // namespace election
