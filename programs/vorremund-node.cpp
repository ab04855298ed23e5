// vorremund-node: one election node without a window, and without Qt.

#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "election/HeadlessNode.h"
#include "programs/DaemonMain.h"
#include "programs/VorremundSyntax.h"

namespace {

int RunNode(const shell::CommandLineSyntax& syntax, const shell::ParsedCommandLine& parsed) {
    election::HeadlessNodeSettings settings;
    settings.program = syntax.program;
    if (const std::optional<std::string_view> command = parsed.Value(election::kOnStateOption)) {
        if (command->empty()) {
            return shell::ReportUsageError(syntax, std::string(election::kOnStateOption) + " needs a program, not ''");
        }
        settings.onStateCommand = std::string(*command);
    }
    return election::RunHeadlessNode(std::move(settings), std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
    return programs::DaemonMain({programs::kVorremundNodeSyntax, programs::kVorremundSyntax}, argc, argv, RunNode);
}
