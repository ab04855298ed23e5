// Zantor: the noughts and crosses game server.

#include <array>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "game/server/HeadlessServer.h"
#include "game/server/ZantorDlg.h"
#include "shell/frame/DialogApplication.h"
#include "shell/frame/ProgramMain.h"

namespace {

constexpr std::string_view kDescription =
    "The noughts and crosses game server. Its window, \"Network Game 'Noughts and Crosses'\n"
    "SERVER\", shows the computer's address and the port; \"Enable Server\" listens there for up\n"
    "to ten Quillet clients, pairs players into games (at most five at a time), relays and checks\n"
    "the moves, and registers with the Directory Service at once and every 10 s. Every step is a\n"
    "line of its event list. The window needs a display.\n"
    "\n"
    "ports: TCP 8000 (or the port typed in), on the computer's first IPv4 address; the REGISTER\n"
    "broadcast to UDP 8008, which names port 8000 whatever port the server listens on, so\n"
    "clients that ask the Directory Service find it only on 8000.\n"
    "\n"
    "With --headless it runs the same server without a window and without a display, as a\n"
    "dedicated server: it listens at once on the --port (8000 by default), registers at once and\n"
    "every 10 s, and writes each event line to standard output as it happens; an error that the\n"
    "window shows in a box is one line on standard error and status 1. SIGTERM or SIGINT shuts\n"
    "every connection down and ends it with status 0.\n"
    "\n"
    "See man Zantor.\n";

constexpr std::array<shell::HeadlessOption, 1> kHeadlessOptions{{
    {game::server::kPortOption, "N", "the TCP port to listen on, 1 to 65535 (default 8000; REGISTER names 8000)"},
}};

constexpr shell::CommandLineSyntax kSyntax{
    .program = "Zantor", .description = kDescription, .headless = true, .headlessOptions = kHeadlessOptions};

int RunHeadless(const shell::ParsedCommandLine& parsed) {
    game::server::HeadlessServerSettings settings;
    settings.program = kSyntax.program;
    if (const std::optional<std::string_view> port = parsed.Value(game::server::kPortOption)) {
        const std::optional<std::string> portText = game::server::ReadPortOption(*port);
        if (!portText) {
            return shell::ReportUsageError(kSyntax, std::string(game::server::kPortOption) +
                                                        " needs a number from 1 to 65535, not '" + std::string(*port) +
                                                        "'");
        }
        settings.portText = *portText;
    }
    return game::server::RunHeadlessServer(std::move(settings), std::cout, std::cerr);
}

}  // namespace

class CZantorApp final : public shell::DialogApplication {
public:
    CZantorApp() : shell::DialogApplication(kSyntax.program) {}

protected:
    std::unique_ptr<shell::DialogWindow> CreateMainWindow() override {
        return std::make_unique<game::server::CZantorDlg>();
    }
};

int main(int argc, char** argv) {
    CZantorApp application;
    return shell::ProgramMain(kSyntax, application, argc, argv, RunHeadless);
}
