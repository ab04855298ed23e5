// Quillet, the networked noughts and crosses client.

#include <iostream>
#include <memory>
#include <string_view>
#include <utility>

#include "game/client/QuilletDlg.h"
#include "shell/auth/KeyStart.h"
#include "shell/cli/KeyOptions.h"
#include "shell/frame/DialogApplication.h"
#include "shell/frame/ProgramMain.h"

namespace {

constexpr std::string_view kDescription =
    "The networked noughts and crosses client. Its window, \"Networked 'Noughts and Crosses'\n"
    "CLIENT\", asks the Directory Service for the game server, connects to it, registers the\n"
    "alias typed in, lists the free players and plays one game against the one chosen.\n"
    "It needs a display.\n"
    "\n"
    "ports: UDP 8002 (the Directory Service's answer), a broadcast to UDP 8008 (the question),\n"
    "TCP to the server at the address and port the answer gives (8000 by default).\n"
    "\n"
    "See man Quillet.\n";

// Quillet has neither a launcher nor a daemon, so its syntax stays local to this file. With no
// headless field set, that member keeps its default.
constexpr shell::CommandLineSyntax kSyntax{
    .program = "Quillet", .description = kDescription, .commonOptions = shell::kKeyOptions};

}  // namespace

class CQuilletApp final : public shell::DialogApplication {
public:
    explicit CQuilletApp(const shell::auth::KeyPolicy& key) : DialogApplication(kSyntax.program), key_(key) {}

protected:
    std::unique_ptr<shell::DialogWindow> CreateMainWindow() override {
        game::client::ClientEnvironment environment;
        // The window gets a pointer to the policy that main owns, so it works with the key loaded
        // there and must not outlive it.
        environment.key = &key_;
        return std::make_unique<game::client::QuilletDlg>(std::move(environment));
    }

private:
    const shell::auth::KeyPolicy& key_;
};

int main(int argc, char** argv) {
    // Declared before the application, which keeps only a reference to it: locals are destroyed in
    // reverse order, so the policy outlives its user. The callback below fills it in.
    shell::auth::KeyPolicy key;
    CQuilletApp application(key);
    return shell::ProgramMain(kSyntax, application, argc, argv, {}, [&key](const shell::ParsedCommandLine& parsed) {
        // The true lets the user's own key file count when no --key-file is given.
        return shell::auth::StartProgramKey(kSyntax, parsed, true, key, std::cerr);
    });
}
