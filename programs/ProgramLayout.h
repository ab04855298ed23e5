#pragma once
// Where the executables of a program with a window and a daemon lie, from the folder of its
// launcher (bin/, build/PRESET/programs/ in a build tree): the daemon beside it, the window
// program in a private folder that is on no PATH. The install (packaging) and the build tree
// (programs/CMakeLists.txt) both keep these paths.

#include <string_view>

namespace programs {

inline constexpr std::string_view kWindowProgramFolder = "../lib/lan-noughts-crosses/";

}  // namespace programs
