#pragma once
// Zantor's two command lines: the launcher's and its window program's, and the one of zantor-server, the Qt-free
// daemon that "Zantor --headless" hands over to. Both executables need the window program's (the
// daemon answers with it after a hand-over), so it lives here and not in either main.

#include <string_view>

#include "shell/cli/CommandLine.h"

namespace programs {

inline constexpr std::string_view kZantorServerProgram = "zantor-server";

// The launcher's, which the daemon also answers to after a hand-over.
extern const shell::CommandLineSyntax kZantorSyntax;
// The window program's, behind the launcher: the same without --headless.
extern const shell::CommandLineSyntax kZantorWindowSyntax;
extern const shell::CommandLineSyntax kZantorServerSyntax;

}  // namespace programs
