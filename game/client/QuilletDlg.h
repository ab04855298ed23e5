#pragma once
// The client's window: the frame's dialog built from template 1060. It owns the client's logic
// (ClientCore), is the core's ClientView, runs the timers the core asks for and hands every
// tick and button to the core. Where the keyboard focus goes follows what the core shows: the
// window watches the view calls and moves the focus to what the user needs next.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/client/ClientCore.h"
#include "game/client/ClientEnvironment.h"
#include "game/client/ClientView.h"
#include "shell/frame/DialogWindow.h"

namespace game::client {

class QuilletDlg final : public shell::DialogWindow, public ClientView {
public:
    explicit QuilletDlg(ClientEnvironment environment = {});

    void OnConstruct() override;
    void OnInitDialog() override;
    bool OnCommand(int controlId) override;
    void OnTimer(int timerId) override;
    void OnDestroy() override;
    int FocusInsteadOf(int disabledControlId) const override;

    // ClientView on the window's controls.
    void SetText(int controlId, std::string_view text) override;
    std::string GetText(int controlId) const override { return DialogWindow::GetText(controlId); }
    void Enable(int controlId, bool on) override;
    void ClearList() override;
    void AddListEntry(std::string_view text) override;
    void SelectFirstEntry() override;
    std::optional<std::string> SelectedEntry() const override;
    void ShowMessage(std::string_view text, std::string_view caption) override { MessageBox(text, caption); }
    void StartTimer(int timerId, int periodMs) override { DialogWindow::StartTimer(timerId, periodMs); }
    void StopTimer(int timerId) override { DialogWindow::StopTimer(timerId); }
    void EndWindow() override { Cancel(); }

    ClientCore& Core() { return core_; }
    const ClientCore& Core() const { return core_; }

private:
    // The exact bytes of each entry, in the list's order. The list shows them as UTF-8 (with a
    // replacement mark where they are not), which need not give the bytes back.
    std::vector<std::string> entries_;
    ClientCore core_;
};

}  // namespace game::client
