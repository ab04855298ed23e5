#pragma once
// The run of a program without a window, the same for each such program: the socket layer and
// the loop must be ready before the program starts; once started it runs until a stop signal or
// a failure of the loop, and is shut down either way.

#include <functional>
#include <string_view>

#include "shell/daemon/HeadlessLoop.h"

namespace shell {

struct HeadlessRun {
    // One line on the error stream, as the program reports its own errors.
    std::function<void(std::string_view text)> reportError;
    // False when the program cannot go on; it has said why.
    std::function<bool()> start;
    HeadlessLoop::Handlers handlers;
    std::function<void()> shutdown;
};

// The program's exit status: kExitSuccess after a stop signal, kExitFailure otherwise.
int RunHeadlessProgram(HeadlessLoop& loop, const HeadlessRun& run);

}  // namespace shell
