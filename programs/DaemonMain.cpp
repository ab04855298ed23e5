#include "programs/DaemonMain.h"

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace programs {

int DaemonMain(const DaemonCommandLines& lines, int argc, char** argv, const DaemonRun& run) {
    // Exactly the program's name, as LaunchProgram sets it; a path or any other name
    // is the daemon started as itself.
    const bool handedOver = argc > 0 && std::string_view(argv[0]) == lines.window.program;
    const shell::CommandLineSyntax& syntax = handedOver ? lines.window : lines.own;
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const shell::ParsedCommandLine parsed = shell::ParseCommandLine(syntax, arguments);
    switch (parsed.kind) {
        case shell::ParsedCommandLine::Kind::Help: std::cout << shell::UsageText(syntax); return shell::kExitSuccess;
        case shell::ParsedCommandLine::Kind::Version:
            std::cout << shell::VersionText(syntax.program);
            return shell::kExitSuccess;
        case shell::ParsedCommandLine::Kind::Error: return shell::ReportUsageError(syntax, parsed.error);
        case shell::ParsedCommandLine::Kind::Window:
            return shell::ReportUsageError(
                syntax, std::string(lines.own.program) + " has no window: give " + std::string(shell::kHeadlessOption));
        case shell::ParsedCommandLine::Kind::Headless: break;
    }
    return run(syntax, parsed);
}

}  // namespace programs
