#pragma once
// Zantor's window: shows the server's address, takes the port, starts and stops the server,
// shows the counters and the event list. It owns the ServerCore and its two timers, and is the
// core's ServerView.

#include <optional>
#include <string>
#include <string_view>

#include "game/server/ServerCore.h"
#include "game/server/ServerView.h"
#include "shell/DialogWindow.h"
#include "shell/Ipv4.h"
#include "shell/LocalAddress.h"

namespace game::server {

// Caption of the box that a failed local address lookup shows.
inline constexpr std::string_view kLookupFailureCaption = "Server";

// What the window would otherwise take from the machine; the defaults are the real ones.
struct ZantorEnvironment {
    shell::LocalAddressSource localAddress;
    ServerSettings server;
};

class CZantorDlg final : public shell::DialogWindow, public ServerView {
public:
    explicit CZantorDlg(ZantorEnvironment environment = {});

    void OnConstruct() override;
    void OnInitDialog() override;
    bool OnCommand(int controlId) override;
    void OnTimer(int timerId) override;
    void OnDestroy() override;

    // ServerView on the window's controls.
    void AppendEvent(std::string_view text) override;
    void ShowClientCount(int count) override;
    void ShowGameCount(int count) override;
    void ShowError(std::string_view text) override;
    std::string GetPortText() const override;
    void EnablePortField(bool enabled) override;
    void EnableServerButton(bool enabled) override;
    void StartTimer(int timerId, int periodMs) override { DialogWindow::StartTimer(timerId, periodMs); }
    void StopTimer(int timerId) override { DialogWindow::StopTimer(timerId); }

    const ServerCore& Core() const { return core_; }

private:
    ZantorEnvironment environment_;
    ServerCore core_;
};

}  // namespace game::server
