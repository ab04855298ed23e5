/*
 * Takes a program from its arguments to its exit status through a chain of steps, each of which
 * may end it early. Parsing comes first, then the start check, the headless run and the display
 * test; the window's application runs last.
 */
#include "shell/frame/ProgramMain.h"

#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/frame/DisplayCheck.h"

namespace shell {

int ProgramMain(const CommandLineSyntax& syntax, DialogApplication& application, int argc, char** argv,
                const HeadlessMain& headless, const StartCheck& start) {
    // Skips the program name; with argc 0 the range is empty.
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const ParsedCommandLine parsed = ParseCommandLine(syntax, arguments);
    if (const std::optional<int> answered = AnswerCommandLine(syntax, parsed)) return *answered;
    if (start) {
        if (const std::optional<int> stopped = start(parsed)) return *stopped;
    }
    // The start check has already run for headless use too. Without a headless function the
    // request goes on to the window.
    if (parsed.kind == ParsedCommandLine::Kind::Headless && headless) return headless(parsed);
    const DisplayChoice choice{parsed.ToolkitValue(kPlatformOption), parsed.ToolkitValue(kDisplayOption)};
    if (const std::optional<std::string> problem = DisplayProblem(choice)) {
        std::cerr << syntax.program << ": " << *problem << "\n";
        return kExitFailure;
    }
    // Qt reads its own options from the same arguments.
    return application.Run(argc, argv);
}

}  // namespace shell
