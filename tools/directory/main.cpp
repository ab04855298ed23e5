// directory-service: a stand-in for the Directory Service that Zantor registers with and Quillet
// asks, for tests on simulated hosts. See --help.

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "shell/auth/KeyReload.h"
#include "shell/auth/KeyStart.h"
#include "shell/cli/CommandLine.h"
#include "shell/daemon/ServiceNotifier.h"
#include "tools/directory/DirectoryOptions.h"
#include "tools/directory/DirectoryServer.h"

namespace {

volatile std::sig_atomic_t gStop = 0;
volatile std::sig_atomic_t gReload = 0;

void OnStopSignal(int) { gStop = 1; }
void OnReloadSignal(int) { gReload = 1; }

// No SA_RESTART: the signal interrupts poll() so the loop sees the stop, or the reread that
// SIGHUP asks for ("systemctl reload"), at once.
void InstallSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    action.sa_handler = OnReloadSignal;
    sigaction(SIGHUP, &action, nullptr);
}

// Wakes up at least this often to drop expired entries and to notice a stop.
constexpr int kWaitMs = 250;

// For the supervisor: "2 services registered".
std::string StatusText(std::size_t registered) {
    return std::to_string(registered) + (registered == 1 ? " service registered" : " services registered");
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const directory::ParsedOptions parsed = directory::ParseOptions(arguments);
    const std::string_view program = directory::kProgramName;
    if (parsed.kind == directory::ParsedOptions::Kind::Help) {
        std::cout << directory::UsageText(program);
        return 0;
    }
    if (parsed.kind == directory::ParsedOptions::Kind::Version) {
        std::cout << shell::VersionText(program);
        return 0;
    }
    if (parsed.kind == directory::ParsedOptions::Kind::Error) {
        std::cerr << program << ": " << parsed.error << "\n" << directory::UsageText(program);
        return 2;
    }

    // Loaded once, before the socket opens; a refused key file stops the stand-in.
    shell::auth::KeyStartResult key = shell::auth::StartKey(parsed.key, {});
    if (key.failure == shell::auth::KeyStartResult::Failure::Usage) {
        std::cerr << program << ": " << key.error << "\n" << directory::UsageText(program);
        return 2;
    }
    if (key.failure == shell::auth::KeyStartResult::Failure::KeyFile) {
        std::cerr << program << ": " << key.error << "\n";
        return 1;
    }
    directory::DirectoryOptions options = parsed.options;
    options.key = &key.policy;

    const auto log = [](std::string_view line) { std::cout << line << std::endl; };
    directory::DirectoryServer server(options, log);
    if (const int error = server.Open()) {
        std::cerr << program << ": cannot receive on "
                  << shell::FormatEndpoint({parsed.options.bind, parsed.options.port}) << ": error "
                  << shell::SocketErrorText(error) << "\n";
        return 1;
    }
    InstallSignalHandlers();
    // The table stays as it is; only the keys change.
    shell::auth::KeyReload reload(key.policy, key.keyFile);
    const shell::Ipv4Endpoint local = server.LocalEndpoint();
    log("listening on " + shell::FormatEndpoint(local) + ", replies to port " +
        std::to_string(parsed.options.replyPort) + ", expiry " + std::to_string(parsed.options.expirySeconds) + " s");
    // Under systemd (Type=notify) the start returns only now that the socket receives.
    shell::ServiceNotifier notifier;
    notifier.Status(StatusText(server.RegisteredCount()));
    notifier.Ready();
    while (!gStop) {
        if (gReload) {
            gReload = 0;
            const shell::auth::KeyReload::Outcome outcome = reload.Reread();
            if (outcome.reread) {
                log(outcome.line);
            } else {
                std::cerr << program << ": " << outcome.line << std::endl;
            }
        }
        if (const int error = server.ServeOnce(kWaitMs)) {
            std::cerr << program << ": waiting for datagrams failed: error " << shell::SocketErrorText(error) << "\n";
            return 1;
        }
        notifier.Status(StatusText(server.RegisteredCount()));
    }
    notifier.Stopping();
    log("stopped");
    return 0;
}
