#pragma once
// Running another executable of the project in this process's place (exec), found by its path
// from the folder of the running executable, as the install and the build tree lay them out
// alike (ProgramLayout.h).

#include <string>
#include <string_view>

namespace programs {

// The path of `relative` from the folder of the running executable, with its leading "../" taken
// off that folder ("/usr/bin" and "../lib/x/Zantor": "/usr/lib/x/Zantor"); empty when the
// running executable cannot be found.
std::string PathBeside(std::string_view relative);

// Runs the executable at `relative` (see PathBeside) in this process's place, with `argv0` as its
// argv[0] and the arguments after argv[0] unchanged. Returns only when it cannot: one line
// "PROGRAM: cannot start PATH: reason" on standard error, and the status of a start that cannot
// go on.
int ExecBeside(std::string_view program, std::string_view relative, const char* argv0, int argc, char** argv);

}  // namespace programs
