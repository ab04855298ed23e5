#pragma once
// The run of a program without a window, the same for each such program: the socket layer and
// the loop must be ready before the program starts; once started it runs until a stop signal or
// a failure of the loop, and is shut down either way. Under systemd (Type=notify) the run says
// READY=1 once the program has started, keeps STATUS= current after each round of the loop,
// sends WATCHDOG=1 from the loop itself at half the unit's interval, and says STOPPING=1 when
// the loop ends. SIGHUP goes to the handlers' reload.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shell/daemon/HeadlessLoop.h"

namespace shell {

// The loop timer that carries the watchdog; the programs' own timers have positive ids.
inline constexpr int kWatchdogTimerId = -1;

struct HeadlessRun {
    // One line on the error stream, as the program reports its own errors.
    std::function<void(std::string_view text)> reportError;
    // False when the program cannot go on; it has said why.
    std::function<bool()> start;
    HeadlessLoop::Handlers handlers;
    std::function<void()> shutdown;
    // The one-line summary for the supervisor; none when empty.
    std::function<std::string()> status;
};

// What a program with a shared key adds to its run.
struct HeadlessKeyHooks {
    // SIGHUP: the key file's reread; none: SIGHUP stops the run.
    std::function<void()> reload;
    // How many datagrams the program refused so far (its RefusalLog's total); the status gains
    // ", N refused" when it is above 0.
    std::function<std::uint64_t()> refused;
};

// The status with the refusals: "2 clients, 1 game, 5 refused"; unchanged for 0.
std::string StatusWithRefusals(std::string status, std::uint64_t refused);

// The program's exit status: kExitSuccess after a stop signal; kExitFailure when it could not
// start, when the loop failed, or when an event line was lost (the loop's failure text says
// why, as one line on the error stream), even if that happened during the shutdown.
int RunHeadlessProgram(HeadlessLoop& loop, const HeadlessRun& run, const HeadlessKeyHooks& key = {});

}  // namespace shell
