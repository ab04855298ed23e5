// zantor-server: Zantor's game server without a window, and without Qt.

#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "game/server/HeadlessServer.h"
#include "programs/DaemonMain.h"
#include "programs/ZantorSyntax.h"
#include "shell/auth/KeyReload.h"
#include "shell/auth/KeyStart.h"

namespace {

int RunServer(const shell::CommandLineSyntax& syntax, const shell::ParsedCommandLine& parsed) {
    game::server::HeadlessServerSettings settings;
    settings.program = syntax.program;
    // Loaded once, before anything is sent; "Zantor --headless" also takes the user's key file.
    shell::auth::KeyPolicy key;
    std::string keyFile;
    if (const std::optional<int> refused =
            shell::auth::StartProgramKey(syntax, parsed, !syntax.windowless, key, std::cerr, &keyFile)) {
        return *refused;
    }
    settings.environment.key = &key;
    // SIGHUP rereads the file in place (with no file it says there is none to reread).
    shell::auth::KeyReload reload(key, keyFile);
    settings.keyReload = &reload;
    if (const std::optional<std::string_view> port = parsed.Value(game::server::kPortOption)) {
        const std::optional<std::string> portText = game::server::ReadPortOption(*port);
        if (!portText) {
            return shell::ReportUsageError(syntax, std::string(game::server::kPortOption) +
                                                       " needs a number from 1 to 65535, not '" + std::string(*port) +
                                                       "'");
        }
        settings.portText = *portText;
    }
    return game::server::RunHeadlessServer(std::move(settings), std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
    return programs::DaemonMain({programs::kZantorServerSyntax, programs::kZantorSyntax}, argc, argv, RunServer);
}
