#include "programs/DaemonMain.h"

#include <optional>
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
    if (const std::optional<int> answered = shell::AnswerCommandLine(syntax, parsed)) return *answered;
    if (parsed.kind == shell::ParsedCommandLine::Kind::Window) {
        return shell::ReportUsageError(
            syntax, std::string(lines.own.program) + " has no window: give " + std::string(shell::kHeadlessOption));
    }
    return run(syntax, parsed);
}

}  // namespace programs
