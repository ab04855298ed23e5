// Vorremund: one node of the election group.

#include <array>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "election/HeadlessNode.h"
#include "election/VorremundDlg.h"
#include "shell/frame/DialogApplication.h"
#include "shell/frame/ProgramMain.h"

namespace {

constexpr std::string_view kDescription =
    "One node of an election group, one node per host, that agrees on a single Master (a Bully\n"
    "variant: the higher IPv4 address prevails). Its window, \"Vorremund (instance of)\", shows\n"
    "the node's state (Slave, Candidate or Master) and a line for every step. The window needs a\n"
    "display.\n"
    "\n"
    "ports: UDP 8005, received on every address and broadcast to 255.255.255.255.\n"
    "\n"
    "With --headless it runs the same node without a window and without a display, as a daemon:\n"
    "each event line goes to standard output as it happens, with a line \"state: Slave\",\n"
    "\"state: Candidate\" or \"state: Master\" for the state it starts in and each change; an\n"
    "error that the window shows in a box is one line on standard error. With --on-state,\n"
    "COMMAND (a program, started without a shell) runs at each of those states with the state's\n"
    "name as its one argument and the state before in VORREMUND_OLD_STATE (empty at the start);\n"
    "the node does not wait for it and reports its exit status as one line. SIGTERM or SIGINT\n"
    "ends it with status 0.\n"
    "\n"
    "See man Vorremund.\n";

constexpr std::array<shell::HeadlessOption, 1> kHeadlessOptions{{
    {election::kOnStateOption, "COMMAND", "the program to start at each state (see above)"},
}};

constexpr shell::CommandLineSyntax kSyntax{
    .program = "Vorremund", .description = kDescription, .headless = true, .headlessOptions = kHeadlessOptions};

int RunHeadless(const shell::ParsedCommandLine& parsed) {
    election::HeadlessNodeSettings settings;
    settings.program = kSyntax.program;
    if (const std::optional<std::string_view> command = parsed.Value(election::kOnStateOption)) {
        if (command->empty()) {
            return shell::ReportUsageError(kSyntax, std::string(election::kOnStateOption) + " needs a program, not ''");
        }
        settings.onStateCommand = std::string(*command);
    }
    return election::RunHeadlessNode(std::move(settings), std::cout, std::cerr);
}

}  // namespace

class CVorremundApp final : public shell::DialogApplication {
public:
    CVorremundApp() : DialogApplication(kSyntax.program) {}

protected:
    std::unique_ptr<shell::DialogWindow> CreateMainWindow() override {
        return std::make_unique<election::CVorremundDlg>();
    }
};

int main(int argc, char** argv) {
    CVorremundApp application;
    return shell::ProgramMain(kSyntax, application, argc, argv, RunHeadless);
}
