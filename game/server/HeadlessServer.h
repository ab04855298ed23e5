#pragma once
// Zantor without a window: the same ServerCore, enabled at once on the given port, its event
// lines on one stream (standard output) as the window would append them, what the window shows
// in a box on the other (standard error), and its timers on a HeadlessLoop. It is the core's
// ServerView in place of the window.

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "game/server/ServerCore.h"
#include "game/server/ServerEnvironment.h"
#include "game/server/ServerView.h"
#include "shell/auth/KeyReload.h"
#include "shell/daemon/HeadlessLoop.h"
#include "shell/daemon/HeadlessReport.h"

namespace game::server {

inline constexpr std::string_view kPortOption = "--port";

// What the headless server takes from outside; tests put loopback and their own streams here.
struct HeadlessServerSettings {
    std::string_view program = "Zantor";
    // As typed into the window's Port field.
    std::string portText = std::to_string(kDefaultGamePort);
    ServerEnvironment environment;
    shell::MonotonicMs clock = shell::SteadyClockMs;
    // SIGHUP rereads the key file through it; nullptr: SIGHUP stops the server.
    shell::auth::KeyReload* keyReload = nullptr;
};

class HeadlessServer final : public ServerView {
public:
    HeadlessServer(HeadlessServerSettings settings, shell::HeadlessLoop& loop, std::ostream& events,
                   std::ostream& errors);
    HeadlessServer(const HeadlessServer&) = delete;
    HeadlessServer& operator=(const HeadlessServer&) = delete;

    // What the window does from its construction to "Enable Server" pressed: the registration
    // socket, the local address, then listening and registering. False after a failure, which
    // is one line on the error stream.
    [[nodiscard]] bool Start();
    // A tick of one of the server's timers, handed on as the window hands it on.
    void OnTimer(int timerId);
    // What "Shutdown Server" does: every connection shut down and closed, then the server's
    // own sockets.
    void Shutdown();

    const ServerCore& Core() const { return core_; }
    // For the supervisor: "2 clients, 1 game".
    std::string StatusText() const;

    // ServerView
    void AppendEvent(std::string_view text) override;
    void ShowClientCount(int count) override { clientCount_ = count; }
    void ShowGameCount(int count) override { gameCount_ = count; }
    void ShowError(std::string_view text) override;
    void ShowRepeatedError(std::string_view text, std::string_view operation, int error) override;
    void ShowOperationWorks(std::string_view operation) override;
    void ShowLocalAddress(std::string_view) override {}
    // The port is the one given, as if typed over the 8000 that Start puts in the field.
    std::string GetPortText() const override { return settings_.portText; }
    void SetPortText(std::string_view) override {}
    void EnablePortField(bool) override {}
    void EnableServerButton(bool) override {}
    void StartTimer(int timerId, int periodMs) override;
    void StopTimer(int timerId) override { loop_.StopTimer(timerId); }

    // shell::LookupFailureSink
    void ShowLookupFailure(std::string_view text, std::string_view caption) override;
    void RequestCancel() override {}

private:
    HeadlessServerSettings settings_;
    shell::HeadlessLoop& loop_;
    shell::HeadlessReport report_;
    int clientCount_ = 0;
    int gameCount_ = 0;
    ServerCore core_;
};

// A whole run: starts the server, serves until SIGTERM or SIGINT, shuts it down. The exit
// status: 0 after a stop signal, 1 when the server could not start, the loop failed or an event
// line could not be written (then it shuts down as after SIGTERM).
int RunHeadlessServer(HeadlessServerSettings settings, std::ostream& events, std::ostream& errors);

// The --port value: a decimal number from 1 to 65535, or nothing.
[[nodiscard]] std::optional<std::string> ReadPortOption(std::string_view text);

}  // namespace game::server
