#pragma once
// Zantor's window: shows the server's address, takes the port, starts and stops the server,
// shows the counters and the event list. It owns the ServerCore, is the core's ServerView, runs
// the timers the core asks for and hands every tick to the core.

#include <string>
#include <string_view>

#include "game/server/ServerCore.h"
#include "game/server/ServerEnvironment.h"
#include "game/server/ServerView.h"
#include "shell/frame/DialogWindow.h"

namespace game::server {

class CZantorDlg final : public shell::DialogWindow, public ServerView {
public:
    explicit CZantorDlg(ServerEnvironment environment = {});

    void OnConstruct() override;
    void OnInitDialog() override;
    bool OnCommand(int controlId) override;
    void OnTimer(int timerId) override;
    void OnDestroy() override;
    // The event list, where the server's steps are read as they arrive.
    int FocusInsteadOf(int disabledControlId) const override;

    // ServerView on the window's controls.
    void AppendEvent(std::string_view text) override;
    void ShowClientCount(int count) override;
    void ShowGameCount(int count) override;
    void ShowError(std::string_view text) override;
    void ShowLocalAddress(std::string_view text) override;
    std::string GetPortText() const override;
    void SetPortText(std::string_view text) override;
    void EnablePortField(bool enabled) override;
    void EnableServerButton(bool enabled) override;
    void StartTimer(int timerId, int periodMs) override { DialogWindow::StartTimer(timerId, periodMs); }
    void StopTimer(int timerId) override { DialogWindow::StopTimer(timerId); }

    const ServerCore& Core() const { return core_; }

private:
    ServerCore core_;
};

}  // namespace game::server
