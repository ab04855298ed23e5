#pragma once
// What Zantor and Vorremund are when started: a launcher without Qt. It answers --help, --version
// and a wrong command line itself, as the window program would; --headless it hands over to the
// daemon beside it, and the window to the window program (ProgramLayout.h), each with exec and
// the same arguments. So nothing of Qt, X or GL is loaded unless a window is to open, and the
// daemon that serves with --headless answers, writes and ends as the window program's manual
// page says (its argv[0] is the program's name, see DaemonMain.h).

#include <string_view>

#include "shell/cli/CommandLine.h"

namespace programs {

struct LaunchTargets {
    std::string_view daemon;         // "zantor-server", beside the launcher
    std::string_view windowProgram;  // "Zantor", in kWindowProgramFolder
};

// The exit status, when no exec happened: 0 after --help and --version, 2 after a wrong command
// line, 1 when the daemon or the window program cannot be started.
int LaunchProgram(const shell::CommandLineSyntax& syntax, const LaunchTargets& targets, int argc, char** argv);

}  // namespace programs
