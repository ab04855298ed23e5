#include "shell/cli/ProgramVersion.h"

namespace shell {

// NNC_PROJECT_VERSION comes from the build, which takes it from project(... VERSION ...).
std::string_view ProgramVersion() { return NNC_PROJECT_VERSION; }

}  // namespace shell
