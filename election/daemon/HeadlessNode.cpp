#include "election/daemon/HeadlessNode.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "election/node/ElectionTransport.h"
#include "shell/cli/CommandLine.h"
#include "shell/daemon/HeadlessRun.h"
#include "shell/net/Ipv4.h"

namespace election {
namespace {

constexpr std::int64_t kMsPerSecond = 1000;

// "on-state Master: exit status 0", "on-state Master: killed by signal 15 after the 30 s
// time-out"
std::string CommandEndedLine(std::string_view state, int waitStatus, int timeoutSeconds) {
    std::string line = "on-state " + std::string(state) + ": ";
    if (WIFEXITED(waitStatus)) {
        line += "exit status " + std::to_string(WEXITSTATUS(waitStatus));
    } else if (WIFSIGNALED(waitStatus)) {
        line += "killed by signal " + std::to_string(WTERMSIG(waitStatus));
    } else {
        line += "ended (wait status " + std::to_string(waitStatus) + ")";
    }
    if (timeoutSeconds > 0) line += " after the " + std::to_string(timeoutSeconds) + " s time-out";
    return line;
}

std::string SkippedLine(const StateCommandSchedule::End& end) {
    std::string line(kSkippedLinePrefix);
    for (std::size_t i = 0; i < end.skippedListed; ++i) line += " " + end.skipped[i];
    if (end.skippedMore > 0) line += " and " + std::to_string(end.skippedMore) + " more";
    return line;
}

// "14:02:11", local time.
std::string ClockTime(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[sizeof "HH:MM:SS"] = {};
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

}  // namespace

HeadlessNode::HeadlessNode(HeadlessNodeSettings settings, shell::HeadlessLoop& loop, std::ostream& events,
                           std::ostream& errors)
    : settings_(std::move(settings)),
      loop_(loop),
      report_(settings_.program, events, errors, settings_.clock),
      schedule_(static_cast<std::int64_t>(settings_.onStateTimeoutSeconds) * kMsPerSecond),
      node_(std::make_unique<ElectionTransport>(settings_.environment, *this), *this) {
    if (!settings_.onStateCommand.empty()) stateCommand_.emplace(settings_.onStateCommand);
    if (!settings_.stateFolder.empty()) stateFolder_.emplace(settings_.stateFolder);
    report_.OnEventsLost([this](std::string_view cause) { loop_.Fail(cause); });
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
    // A node whose state nobody can follow through its folder is as good as none: the first
    // state file failing ends the start too.
    node_.Start();
    return !stateFileFailed_;
}

void HeadlessNode::OnTimer(int timerId) {
    if (timerId == kStateCommandTimerId) {
        OnStateCommandClock();
    } else {
        node_.OnTimer(timerId);
    }
}

void HeadlessNode::Shutdown() {
    loop_.WatchReadable(-1, {});
    node_.CloseTransport();
    // A node that has ended holds no state.
    if (stateFolder_) stateFolder_->Clear();
}

void HeadlessNode::OnChildren() {
    if (!stateCommand_) return;
    const std::optional<int> status = stateCommand_->Reap();
    if (!status) return;
    const StateCommandSchedule::End end = schedule_.OnEnded();
    AddEventLine(CommandEndedLine(end.state, *status, end.timedOut ? settings_.onStateTimeoutSeconds : 0));
    if (end.skippedListed > 0 || end.skippedMore > 0) AddEventLine(SkippedLine(end));
    if (end.next) StartStateCommand(*end.next);
    ArmStateCommandTimer();
}

std::string HeadlessNode::StatusText() const {
    switch (node_.State()) {
        case NodeState::Master: return "Master since " + ClockTime(masterSince_);
        case NodeState::Candidate: return "Candidate";
        case NodeState::Slave: break;
    }
    const std::optional<shell::Ipv4Address> master = node_.HeardMaster();
    return master ? "Slave, Master " + shell::FormatDotted(*master) : "Slave";
}

void HeadlessNode::AddEventLine(std::string_view text) { report_.Event(text); }

void HeadlessNode::ShowState(std::string_view text) {
    if (text == shownState_) return;
    shownState_ = std::string(text);
    if (node_.State() == NodeState::Master) masterSince_ = std::time(nullptr);
    report_.Event(std::string(kStateLinePrefix) + std::string(text));
    KeepStateFile(text);
    if (!stateCommand_) return;
    if (const std::optional<StateCommandSchedule::Run> run = schedule_.OnStateEntered(text)) StartStateCommand(*run);
}

void HeadlessNode::ReportError(std::string_view text) {
    if (starting_) failedToStart_ = true;
    report_.Error(text);
}

void HeadlessNode::ReportSendFailure(std::string_view text, int error, bool) {
    report_.RepeatedError(kSendOperation, text, error);
}

void HeadlessNode::ReportSendWorks() { report_.OperationWorks(kSendOperation); }

void HeadlessNode::ReportRefusal(std::string_view line) { report_.Error(line); }

void HeadlessNode::StartTimer(int timerId, int periodMs) {
    // The run ends as failed and says so once, after the shutdown.
    if (!loop_.StartTimer(timerId, periodMs)) loop_.Fail();
}

void HeadlessNode::ShowLookupFailure(std::string_view text, std::string_view) { ReportError(text); }

void HeadlessNode::StartStateCommand(const StateCommandSchedule::Run& run) {
    const int error = stateCommand_->Start(run.state, run.oldState);
    if (error == 0) {
        schedule_.OnStarted(settings_.clock());
        ArmStateCommandTimer();
        return;
    }
    schedule_.OnStartFailed();
    ReportError("on-state '" + stateCommand_->Command() + "' not started for " + run.state + ": " +
                std::string(std::strerror(error)));
}

void HeadlessNode::OnStateCommandClock() {
    switch (schedule_.OnClock(settings_.clock())) {
        case StateCommandSchedule::Signal::Terminate: stateCommand_->Signal(SIGTERM); break;
        case StateCommandSchedule::Signal::Kill: stateCommand_->Signal(SIGKILL); break;
        case StateCommandSchedule::Signal::None: break;
    }
    ArmStateCommandTimer();
}

void HeadlessNode::ArmStateCommandTimer() {
    const std::optional<std::int64_t> deadline = schedule_.NextDeadlineMs();
    if (!deadline) {
        loop_.StopTimer(kStateCommandTimerId);
        return;
    }
    // The loop's timers are periodic: this one is set again at each tick for the next deadline.
    const std::int64_t waitMs = std::max<std::int64_t>(1, *deadline - settings_.clock());
    StartTimer(kStateCommandTimerId, static_cast<int>(waitMs));
}

void HeadlessNode::KeepStateFile(std::string_view state) {
    if (!stateFolder_) return;
    const int error = stateFolder_->Enter(state);
    stateFileFailed_ = error != 0;
    if (error == 0) return;
    ReportError("cannot keep the state file " + stateFolder_->Folder() + "/" + std::string(state) + ": " +
                std::string(std::strerror(error)));
    // The file of a state the node has left may still be there, and what follows the node would
    // go on following it (a Slave keeping the Master's address): the run ends, so the folder is
    // cleared and the unit's restart starts again from a clean one.
    loop_.Fail(kStateFileLostText);
}

int RunHeadlessNode(HeadlessNodeSettings settings, std::ostream& events, std::ostream& errors) {
    shell::HeadlessLoop loop;
    shell::auth::KeyReload* const keyReload = settings.keyReload;
    HeadlessNode node(std::move(settings), loop, events, errors);
    std::function<void()> reload;
    if (keyReload != nullptr) {
        reload = [keyReload, &node] {
            const shell::auth::KeyReload::Outcome outcome = keyReload->Reread();
            if (outcome.reread) {
                node.AddEventLine(outcome.line);
            } else {
                node.ReportError(outcome.line);
            }
        };
    }
    const shell::HeadlessRun run{[&node](std::string_view text) { node.ReportError(text); },
                                 [&node] { return node.Start(); },
                                 {[&node](int timerId) { node.OnTimer(timerId); }, [&node] { node.OnChildren(); }},
                                 [&node] { node.Shutdown(); },
                                 [&node] { return node.StatusText(); }};
    return shell::RunHeadlessProgram(loop, run, {reload, [&node] { return node.Node().RefusedCount(); }});
}

std::optional<int> ReadOnStateTimeout(std::string_view text) {
    const std::optional<long> seconds = shell::ReadOptionNumber(text, 0, kMaxOnStateTimeoutSeconds);
    if (!seconds) return std::nullopt;
    return static_cast<int>(*seconds);
}

}  // namespace election
