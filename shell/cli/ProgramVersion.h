#pragma once
// The version of the programs: the project's version, set once in the top-level CMakeLists.txt.

#include <string_view>

namespace shell {

std::string_view ProgramVersion();

}  // namespace shell
