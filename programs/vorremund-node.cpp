// vorremund-node: one election node without a window, and without Qt.

#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "election/daemon/HeadlessNode.h"
#include "programs/DaemonMain.h"
#include "programs/VorremundSyntax.h"
#include "shell/auth/KeyReload.h"
#include "shell/auth/KeyStart.h"

namespace {

int RunNode(const shell::CommandLineSyntax& syntax, const shell::ParsedCommandLine& parsed) {
    election::HeadlessNodeSettings settings;
    settings.program = syntax.program;
    // Loaded once, before anything is sent; "Vorremund --headless" also takes the user's key file.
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
    if (const std::optional<std::string_view> command = parsed.Value(election::kOnStateOption)) {
        if (command->empty()) {
            return shell::ReportUsageError(syntax, std::string(election::kOnStateOption) + " needs a program, not ''");
        }
        settings.onStateCommand = std::string(*command);
    }
    if (const std::optional<std::string_view> timeout = parsed.Value(election::kOnStateTimeoutOption)) {
        const std::optional<int> seconds = election::ReadOnStateTimeout(*timeout);
        if (!seconds) {
            return shell::ReportUsageError(syntax, std::string(election::kOnStateTimeoutOption) +
                                                       " needs a number from 0 to " +
                                                       std::to_string(election::kMaxOnStateTimeoutSeconds) + ", not '" +
                                                       std::string(*timeout) + "'");
        }
        settings.onStateTimeoutSeconds = *seconds;
    }
    return election::RunHeadlessNode(std::move(settings), std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
    return programs::DaemonMain({programs::kVorremundNodeSyntax, programs::kVorremundSyntax}, argc, argv, RunNode);
}
