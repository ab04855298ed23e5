/*
 * Runs ServerCore without a window by standing in as its view: the core's events and errors go to
 * a report on two streams, and its timers to a HeadlessLoop. RunHeadlessServer builds the loop,
 * the server and a set of callbacks, then hands them to the shared run code, which calls back into
 * the server. Ticks pass through OnTimer to the core, which stops and restarts its poll timer
 * through the same view. Client and game counts are kept as the core announces them, for the
 * status text.
 */
#include "game/server/HeadlessServer.h"

#include <utility>

#include "shell/cli/CommandLine.h"
#include "shell/daemon/HeadlessRun.h"

namespace game::server {
namespace {

constexpr std::string_view kRegistrationSocketFailedText = "cannot open the socket for the Directory Service";

}  // namespace

// The members initialise in declaration order: report_ and core_ read settings_, so it must stay
// ahead of them. The core gets *this while still under construction, which works because its
// constructor only stores the reference.
HeadlessServer::HeadlessServer(HeadlessServerSettings settings, shell::HeadlessLoop& loop, std::ostream& events,
                               std::ostream& errors)
    : settings_(std::move(settings)),
      loop_(loop),
      report_(settings_.program, events, errors, settings_.clock),
      core_(*this, settings_.environment) {
    report_.OnEventsLost([this](std::string_view cause) { loop_.Fail(cause); });
}

// The socket comes first because a keyed core binds it in Start, and EnableServer sends the first
// registration through it.
bool HeadlessServer::Start() {
    if (!core_.OpenDirectorySocket()) {
        report_.Error(kRegistrationSocketFailedText);
        return false;
    }
    // A failed lookup has reported itself.
    return core_.Start() && core_.EnableServer();
}

void HeadlessServer::OnTimer(int timerId) { core_.OnTimer(timerId); }

void HeadlessServer::Shutdown() { core_.CloseAllConnections(); }

void HeadlessServer::AppendEvent(std::string_view text) { report_.Event(text); }

void HeadlessServer::ShowError(std::string_view text) { report_.Error(text); }

void HeadlessServer::ShowRepeatedError(std::string_view text, std::string_view operation, int error) {
    // Both texts have the same type, so the compiler would not notice if this swapped order were
    // lost.
    report_.RepeatedError(operation, text, error);
}

void HeadlessServer::ShowOperationWorks(std::string_view operation) { report_.OperationWorks(operation); }

// Counts of 1 and 0 give "1 client, 0 games".
std::string HeadlessServer::StatusText() const {
    const auto counted = [](int count, std::string_view one) {
        return std::to_string(count) + " " + std::string(one) + (count == 1 ? "" : "s");
    };
    return counted(clientCount_, "client") + ", " + counted(gameCount_, "game");
}

void HeadlessServer::StartTimer(int timerId, int periodMs) {
    // The run ends as failed and says so once, after the shutdown.
    if (!loop_.StartTimer(timerId, periodMs)) loop_.Fail();
}

void HeadlessServer::ShowLookupFailure(std::string_view text, std::string_view) { report_.Error(text); }

int RunHeadlessServer(HeadlessServerSettings settings, std::ostream& events, std::ostream& errors) {
    shell::HeadlessLoop loop;
    shell::auth::KeyReload* const keyReload = settings.keyReload;
    HeadlessServer server(std::move(settings), loop, events, errors);
    // Stays empty without a KeyReload.
    std::function<void()> reload;
    if (keyReload != nullptr) {
        reload = [keyReload, &server] {
            const shell::auth::KeyReload::Outcome outcome = keyReload->Reread();
            if (outcome.reread) {
                server.AppendEvent(outcome.line);
            } else {
                server.ShowError(outcome.line);
            }
        };
    }
    const shell::HeadlessRun run{[&server](std::string_view text) { server.ShowError(text); },
                                 [&server] { return server.Start(); },
                                 {[&server](int timerId) { server.OnTimer(timerId); }, {}},
                                 [&server] { server.Shutdown(); },
                                 [&server] { return server.StatusText(); }};
    return shell::RunHeadlessProgram(loop, run, {reload, {}});
}

// The range keeps ParsePortText from wrapping the number: 70000 would become port 4464.
std::optional<std::string> ReadPortOption(std::string_view text) {
    const std::optional<long> port = shell::ReadOptionNumber(text, 1, 65535);
    if (!port) return std::nullopt;
    return std::to_string(*port);
}

}  // namespace game::server
