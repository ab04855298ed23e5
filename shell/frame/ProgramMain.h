#pragma once
// What every window program's main does: answer --help, --version and a wrong option without
// touching the display, run headless when asked and the program can, end with one line when
// there is no display (as Qt's -platform and -display options, if given, choose it), and
// otherwise start the dialog frame, which hands Qt its own options.

#include <functional>
#include <optional>
#include <string_view>

#include "shell/cli/CommandLine.h"
#include "shell/frame/DialogApplication.h"

namespace shell {

// Runs the program without a window and returns the exit status.
using HeadlessMain = std::function<int(const ParsedCommandLine&)>;
// What the program reads before its window starts (its key): the exit status when it cannot go
// on, after its one line on standard error, or nothing.
using StartCheck = std::function<std::optional<int>(const ParsedCommandLine&)>;

// The process exit status: 0 after --help, --version and a window that ran; 2 after a wrong
// command line (message and usage on standard error); 1 when no display can be reached.
int ProgramMain(const CommandLineSyntax& syntax, DialogApplication& application, int argc, char** argv,
                const HeadlessMain& headless = {}, const StartCheck& start = {});

}  // namespace shell
