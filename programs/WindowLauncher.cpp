#include "programs/WindowLauncher.h"

#include <iostream>
#include <string>
#include <vector>

#include "programs/ExecBeside.h"
#include "programs/ProgramLayout.h"

namespace programs {

int LaunchProgram(const shell::CommandLineSyntax& syntax, const LaunchTargets& targets, int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const shell::ParsedCommandLine parsed = shell::ParseCommandLine(syntax, arguments);
    switch (parsed.kind) {
        case shell::ParsedCommandLine::Kind::Help: std::cout << shell::UsageText(syntax); return shell::kExitSuccess;
        case shell::ParsedCommandLine::Kind::Version:
            std::cout << shell::VersionText(syntax.program);
            return shell::kExitSuccess;
        case shell::ParsedCommandLine::Kind::Error: return shell::ReportUsageError(syntax, parsed.error);
        case shell::ParsedCommandLine::Kind::Headless: {
            // The daemon reads the command line again, as the program named by its argv[0].
            const std::string name(syntax.program);
            return ExecBeside(syntax.program, targets.daemon, name.c_str(), argc, argv);
        }
        case shell::ParsedCommandLine::Kind::Window: break;
    }
    const std::string window = std::string(kWindowProgramFolder) + std::string(targets.windowProgram);
    const std::string name(syntax.program);
    return ExecBeside(syntax.program, window, argc > 0 ? argv[0] : name.c_str(), argc, argv);
}

}  // namespace programs
