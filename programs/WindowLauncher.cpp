/*
 * Parses the command line, answers it at once where that is enough, and otherwise execs the daemon
 * or the window program.
 */
#include "programs/WindowLauncher.h"

#include <optional>
#include <string>
#include <vector>

#include "programs/ExecBeside.h"
#include "programs/ProgramLayout.h"

namespace programs {

int LaunchProgram(const shell::CommandLineSyntax& syntax, const LaunchTargets& targets, int argc, char** argv) {
    // With argc 0 there is no program name to skip, and skipping one would put the start past the
    // end.
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const shell::ParsedCommandLine parsed = shell::ParseCommandLine(syntax, arguments);
    if (const std::optional<int> answered = shell::AnswerCommandLine(syntax, parsed)) return *answered;
    // The copy is null-terminated, as c_str() needs; a string_view need not be. The daemon gets
    // this name even if the launcher was started by a path.
    const std::string name(syntax.program);
    if (parsed.kind == shell::ParsedCommandLine::Kind::Headless) {
        // The daemon reads the command line again, as the program named by its argv[0].
        return ExecBeside(syntax.program, targets.daemon, name.c_str(), argc, argv);
    }
    const std::string window = std::string(kWindowProgramFolder) + std::string(targets.windowProgram);
    return ExecBeside(syntax.program, window, argc > 0 ? argv[0] : name.c_str(), argc, argv);
}

}  // namespace programs
