#pragma once
// What every daemon's main does: answer --help, --version and a wrong option, then run. A daemon
// answers to two command lines: its own ("zantor-server [--port N]"), and, when the launcher
// hands --headless over to it (LaunchProgram, argv[0] the program's name, "Zantor"), the
// launcher's, so that "Zantor --headless ..." gives the same usage, messages and exit statuses
// as before the daemons existed.

#include <functional>

#include "shell/cli/CommandLine.h"

namespace programs {

struct DaemonCommandLines {
    const shell::CommandLineSyntax& own;     // windowless
    const shell::CommandLineSyntax& window;  // the window program's, with --headless
};

// Runs the daemon with the syntax it was called by (its name is the program's in every message)
// and the options given; returns the exit status.
using DaemonRun = std::function<int(const shell::CommandLineSyntax& syntax, const shell::ParsedCommandLine& parsed)>;

// The process exit status: 0 after --help and --version, 2 after a wrong command line (message
// and usage on standard error), else the run's.
int DaemonMain(const DaemonCommandLines& lines, int argc, char** argv, const DaemonRun& run);

}  // namespace programs
