#pragma once
// The client's window: the frame's dialog built from template 1060, which owns the client logic
// (QuilletDlg) and lends it its controls through ClientView.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/client/ClientEnvironment.h"
#include "game/client/ClientView.h"
#include "game/client/QuilletDlg.h"
#include "shell/DialogWindow.h"

namespace game::client {

class QuilletWindow final : public shell::DialogWindow {
public:
    explicit QuilletWindow(ClientEnvironment environment = {});

    void OnConstruct() override;
    void OnInitDialog() override;
    bool OnCommand(int controlId) override;
    void OnTimer(int timerId) override;
    void OnDestroy() override;

    QuilletDlg& Logic() { return logic_; }
    const QuilletDlg& Logic() const { return logic_; }

private:
    // ClientView on the frame's services.
    class View final : public ClientView {
    public:
        explicit View(QuilletWindow& window) : window_(window) {}
        void SetText(int controlId, std::string_view text) override;
        std::string GetText(int controlId) const override;
        void Enable(int controlId, bool on) override;
        void ClearList() override;
        void AddListEntry(std::string_view text) override;
        void SelectFirstEntry() override;
        std::optional<std::string> SelectedEntry() const override;
        void ShowMessage(std::string_view text, std::string_view caption) override;
        void StartTimer(int timerId, int periodMs) override;
        void StopTimer(int timerId) override;
        void EndWindow() override;

    private:
        QuilletWindow& window_;
        // The exact bytes of each entry, in the list's order. The list shows them as UTF-8
        // (with a replacement mark where they are not), which need not give the bytes back.
        std::vector<std::string> entries_;
    };

    View view_;
    QuilletDlg logic_;
};

}  // namespace game::client
