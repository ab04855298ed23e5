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
    "name as its one argument and the state given to the command before in VORREMUND_OLD_STATE\n"
    "(empty for the first). One runs at a time: a change while it runs waits, and when it ends\n"
    "the next starts with the node's state then, if that differs; the states passed over are\n"
    "listed on one line \"on-state skipped: ...\". The node never waits for the command and\n"
    "reports each end as one line; one that runs longer than --on-state-timeout (default 30 s,\n"
    "0 never) gets SIGTERM, and SIGKILL 5 s later. SIGTERM or SIGINT ends it with status 0; a\n"
    "failure, an event line that cannot be written included, with status 1.\n"
    "\n"
    "See man Vorremund.\n";

constexpr std::array<shell::HeadlessOption, 2> kHeadlessOptions{{
    {election::kOnStateOption, "COMMAND", "the program to start at each state (see above)"},
    {election::kOnStateTimeoutOption, "SECONDS", "how long it may run, 0 to 86400, 0 for ever (default 30)"},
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
    if (const std::optional<std::string_view> timeout = parsed.Value(election::kOnStateTimeoutOption)) {
        const std::optional<int> seconds = election::ReadOnStateTimeout(*timeout);
        if (!seconds) {
            return shell::ReportUsageError(kSyntax, std::string(election::kOnStateTimeoutOption) +
                                                        " needs a number from 0 to " +
                                                        std::to_string(election::kMaxOnStateTimeoutSeconds) +
                                                        ", not '" + std::string(*timeout) + "'");
        }
        settings.onStateTimeoutSeconds = *seconds;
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
