/*
 * Takes a program through its checks, start, loop and shutdown, and turns a failure at each stage
 * before shutdown into the exit status.
 */
#include "shell/HeadlessRun.h"

#include "shell/CommandLine.h"
#include "shell/Socket.h"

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
    // Shutdown comes before the outcome is examined, so it also runs when the loop failed.
    run.shutdown();
    if (outcome == HeadlessLoop::Outcome::Failed) {
        run.reportError(kLoopFailedText);
        return kExitFailure;
    }
    return kExitSuccess;
}

}  // namespace shell
