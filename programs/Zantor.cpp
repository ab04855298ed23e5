// Zantor: the noughts and crosses game server.

#include <memory>
#include <string_view>

#include "game/server/ZantorDlg.h"
#include "shell/DialogApplication.h"
#include "shell/ProgramMain.h"

namespace {

constexpr std::string_view kDescription =
    "The noughts and crosses game server. Its window, \"Network Game 'Noughts and Crosses'\n"
    "SERVER\", shows the computer's address and the port; \"Enable Server\" listens there for up\n"
    "to ten Quillet clients, pairs players into games (at most five at a time), relays and checks\n"
    "the moves, and registers with the Directory Service at once and every 10 s. Every step is a\n"
    "line of its event list. The window needs a display.\n"
    "\n"
    "ports: TCP 8000 (or the port typed in), on the computer's first IPv4 address; the REGISTER\n"
    "broadcast to UDP 8008.\n"
    "\n"
    "See man Zantor.\n";

constexpr shell::CommandLineSyntax kSyntax{.program = "Zantor", .description = kDescription};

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
    return shell::ProgramMain(kSyntax, application, argc, argv);
}
