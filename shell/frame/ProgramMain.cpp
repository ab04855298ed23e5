#include "shell/frame/ProgramMain.h"

#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/frame/DisplayCheck.h"

namespace shell {

int ProgramMain(const CommandLineSyntax& syntax, DialogApplication& application, int argc, char** argv,
                const HeadlessMain& headless) {
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const ParsedCommandLine parsed = ParseCommandLine(syntax, arguments);
    switch (parsed.kind) {
        case ParsedCommandLine::Kind::Help: std::cout << UsageText(syntax); return kExitSuccess;
        case ParsedCommandLine::Kind::Version: std::cout << VersionText(syntax.program); return kExitSuccess;
        case ParsedCommandLine::Kind::Error: return ReportUsageError(syntax, parsed.error);
        case ParsedCommandLine::Kind::Headless:
            if (headless) return headless(parsed);
            break;
        case ParsedCommandLine::Kind::Window: break;
    }
    const DisplayChoice choice{parsed.ToolkitValue(kPlatformOption), parsed.ToolkitValue(kDisplayOption)};
    if (const std::optional<std::string> problem = DisplayProblem(choice)) {
        std::cerr << syntax.program << ": " << *problem << "\n";
        return kExitFailure;
    }
    // Qt reads its own options from the same arguments.
    return application.Run(argc, argv);
}

}  // namespace shell
