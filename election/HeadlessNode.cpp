#include "election/HeadlessNode.h"

#include <sys/wait.h>

#include <cstring>
#include <memory>
#include <utility>

#include "election/ElectionTransport.h"
#include "shell/daemon/HeadlessRun.h"

namespace election {
namespace {

// "on-state Master: exit status 0", "on-state Master: killed by signal 9"
std::string CommandEndedLine(std::string_view state, int waitStatus) {
    // WEXITSTATUS and WTERMSIG have a meaning only when the matching test holds, so each is read
    // behind its own check.
    std::string line = "on-state " + std::string(state) + ": ";
    if (WIFEXITED(waitStatus)) return line + "exit status " + std::to_string(WEXITSTATUS(waitStatus));
    if (WIFSIGNALED(waitStatus)) return line + "killed by signal " + std::to_string(WTERMSIG(waitStatus));
    return line + "ended (wait status " + std::to_string(waitStatus) + ")";
}

}  // namespace

// settings_ is declared first, so report_ and node_ are built from the stored settings, not from
// the moved-from parameter.
HeadlessNode::HeadlessNode(HeadlessNodeSettings settings, shell::HeadlessLoop& loop, std::ostream& events,
                           std::ostream& errors)
    : settings_(std::move(settings)),
      loop_(loop),
      report_(settings_.program, events, errors),
      node_(std::make_unique<ElectionTransport>(settings_.environment, *this), *this) {
    if (!settings_.onStateCommand.empty()) stateCommand_.emplace(settings_.onStateCommand);
}

bool HeadlessNode::Start() {
    // The window reports a failed bind in a box and stays open without receiving; a daemon that
    // cannot hear its group is of no use, so here any report while opening ends the start.
    starting_ = true;
    node_.OpenTransport();
    starting_ = false;
    if (failedToStart_) return false;
    // Datagrams leave the socket as they arrive, so the kernel's small queue never fills.
    loop_.WatchReadable(node_.ReceiveDescriptor(), [this] { node_.OnReceiverReadable(); });
    node_.Start();
    return true;
}

void HeadlessNode::Shutdown() {
    loop_.WatchReadable(-1, {});
    node_.CloseTransport();
}

void HeadlessNode::OnChildren() {
    if (!stateCommand_) return;
    stateCommand_->ReapEnded(
        [this](std::string_view state, int waitStatus) { AddEventLine(CommandEndedLine(state, waitStatus)); });
}

void HeadlessNode::AddEventLine(std::string_view text) { report_.Event(text); }

void HeadlessNode::ShowState(std::string_view text) {
    // shownState_ starts empty, so the first state counts as a change: for Slave the line is
    // "state: Slave" and the command gets an empty old state.
    if (text == shownState_) return;
    const std::string oldState = std::exchange(shownState_, std::string(text));
    report_.Event(std::string(kStateLinePrefix) + std::string(text));
    RunStateCommand(text, oldState);
}

void HeadlessNode::ReportError(std::string_view text) {
    // Only reports made while opening count; a later failed send or refused command prints its
    // line and the node runs on.
    if (starting_) failedToStart_ = true;
    report_.Error(text);
}

void HeadlessNode::StartTimer(int timerId, int periodMs) {
    // The run ends as failed and says so once, after the shutdown.
    if (!loop_.StartTimer(timerId, periodMs)) loop_.Fail();
}

void HeadlessNode::ShowLookupFailure(std::string_view text, std::string_view) { ReportError(text); }

void HeadlessNode::RunStateCommand(std::string_view newState, std::string_view oldState) {
    if (!stateCommand_) return;
    const int error = stateCommand_->Start(newState, oldState);
    if (error == 0) return;
    // kTooManyRunning is -1, not a system error number, so strerror has no text for it.
    const std::string reason = error == StateCommand::kTooManyRunning
                                   ? std::to_string(StateCommand::kMaxRunning) + " earlier ones still run"
                                   : std::string(std::strerror(error));
    ReportError("on-state '" + stateCommand_->Command() + "' not started for " + std::string(newState) + ": " + reason);
}

int RunHeadlessNode(HeadlessNodeSettings settings, std::ostream& events, std::ostream& errors) {
    // The loop is declared before the node, which keeps a reference to it, so the node is
    // destroyed first.
    shell::HeadlessLoop loop;
    HeadlessNode node(std::move(settings), loop, events, errors);
    const shell::HeadlessRun run{[&node](std::string_view text) { node.ReportError(text); },
                                 [&node] { return node.Start(); },
                                 {[&node](int timerId) { node.OnTimer(timerId); }, [&node] { node.OnChildren(); }},
                                 [&node] { node.Shutdown(); }};
    return shell::RunHeadlessProgram(loop, run);
}

}  // namespace election
