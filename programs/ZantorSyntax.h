#pragma once
// Zantor's command lines: the launcher's (with --headless), which the daemon zantor-server also
// answers to when the launcher hands --headless over to it; the window program's (the same
// without --headless); and zantor-server's own. They live here, apart from every main, as three
// executables share them.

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
