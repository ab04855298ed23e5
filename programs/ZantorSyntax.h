#pragma once
// Zantor's two command lines: the window program's, and the one of zantor-server, the Qt-free
// daemon that "Zantor --headless" hands over to. Both executables need the window program's (the
// daemon answers with it after a hand-over), so it lives here and not in either main.

#include <string_view>

#include "shell/cli/CommandLine.h"

namespace programs {

inline constexpr std::string_view kZantorServerProgram = "zantor-server";

extern const shell::CommandLineSyntax kZantorSyntax;
extern const shell::CommandLineSyntax kZantorServerSyntax;

}  // namespace programs
