#pragma once
// Vorremund's two command lines: the launcher's and its window program's, and the one of vorremund-node, the
// Qt-free daemon that "Vorremund --headless" hands over to. Both executables need the window
// program's (the daemon answers with it after a hand-over), so it lives here and not in either
// main.

#include <string_view>

#include "shell/cli/CommandLine.h"

namespace programs {

inline constexpr std::string_view kVorremundNodeProgram = "vorremund-node";

// The launcher's, which the daemon also answers to after a hand-over.
extern const shell::CommandLineSyntax kVorremundSyntax;
// The window program's, behind the launcher: the same without --headless.
extern const shell::CommandLineSyntax kVorremundWindowSyntax;
extern const shell::CommandLineSyntax kVorremundNodeSyntax;

}  // namespace programs
