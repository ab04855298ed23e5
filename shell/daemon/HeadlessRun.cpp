#include "shell/daemon/HeadlessRun.h"

#include "shell/cli/CommandLine.h"
#include "shell/daemon/ServiceNotifier.h"
#include "shell/net/Socket.h"

namespace shell {

std::string StatusWithRefusals(std::string status, std::uint64_t refused) {
    if (refused == 0) return status;
    if (!status.empty()) status += ", ";
    status += std::to_string(refused);
    status += " refused";
    return status;
}

int RunHeadlessProgram(HeadlessLoop& loop, const HeadlessRun& run, const HeadlessKeyHooks& key) {
    if (!StartSocketLayer()) {
        run.reportError(kSocketStartupFailureText);
        return kExitFailure;
    }
    if (!loop.IsReady()) {
        run.reportError(kLoopFailedText);
        return kExitFailure;
    }
    if (!run.start()) return kExitFailure;
    loop.OnReload(key.reload);

    ServiceNotifier notifier;
    const auto updateStatus = [&] {
        // Every loop round may change it (a node's loop wakes for each datagram), so it is made
        // only for a supervisor, which is told it only when it changed.
        if (run.status && notifier.HasSupervisor()) {
            notifier.Status(StatusWithRefusals(run.status(), key.refused ? key.refused() : 0));
        }
    };
    updateStatus();
    notifier.Ready();
    if (notifier.WatchdogPeriodMs() > 0 && !loop.StartTimer(kWatchdogTimerId, notifier.WatchdogPeriodMs())) {
        loop.Fail();
    }
    const HeadlessLoop::Handlers handlers{[&](int timerId) {
                                              if (timerId == kWatchdogTimerId) {
                                                  notifier.Watchdog();
                                              } else if (run.handlers.timer) {
                                                  run.handlers.timer(timerId);
                                              }
                                          },
                                          run.handlers.children};
    HeadlessLoop::Outcome outcome = HeadlessLoop::Outcome::Running;
    while ((outcome = loop.RunOnce(handlers, -1)) == HeadlessLoop::Outcome::Running) updateStatus();
    notifier.Stopping();
    run.shutdown();
    // A line lost while shutting down fails the run as well.
    if (outcome == HeadlessLoop::Outcome::Failed || loop.HasFailed()) {
        run.reportError(loop.FailureText());
        return kExitFailure;
    }
    return kExitSuccess;
}

}  // namespace shell
