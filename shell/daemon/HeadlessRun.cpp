#include "shell/daemon/HeadlessRun.h"

#include "shell/cli/CommandLine.h"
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
    const HeadlessLoop::Outcome outcome = loop.Run(run.handlers);
    run.shutdown();
    if (outcome == HeadlessLoop::Outcome::Failed) {
        run.reportError(kLoopFailedText);
        return kExitFailure;
    }
    return kExitSuccess;
}

}  // namespace shell
