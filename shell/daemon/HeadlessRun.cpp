#include "shell/daemon/HeadlessRun.h"

#include "shell/cli/CommandLine.h"
#include "shell/daemon/ServiceNotifier.h"
#include "shell/net/Socket.h"

namespace shell {

int RunHeadlessProgram(HeadlessLoop& loop, const HeadlessRun& run) {
    if (!StartSocketLayer()) {
        run.reportError(kSocketStartupFailureText);
        return kExitFailure;
    }
    if (!loop.IsReady()) {
        run.reportError(kLoopFailedText);
        return kExitFailure;
    }
    if (!run.start()) return kExitFailure;

    ServiceNotifier notifier;
    const auto updateStatus = [&] {
        // Every loop round may change it (a node's loop wakes for each datagram), so it is made
        // only for a supervisor, which is told it only when it changed.
        if (run.status && notifier.HasSupervisor()) notifier.Status(run.status());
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
