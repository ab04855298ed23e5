#pragma once
// What the client logic needs of its window. The real window implements it with the frame's
// services; tests implement it with a recording fake.

#include <optional>
#include <string>
#include <string_view>

#include "shell/net/LocalAddress.h"

namespace game::client {

// The local address lookup reports its failure through the view as well.
class ClientView : public virtual shell::LookupFailureSink {
public:
    ~ClientView() override = default;

    virtual void SetText(int controlId, std::string_view text) = 0;
    virtual std::string GetText(int controlId) const = 0;
    virtual void Enable(int controlId, bool on) = 0;

    // The player list (control 1071), which keeps its entries sorted without regard to case.
    virtual void ClearList() = 0;
    virtual void AddListEntry(std::string_view text) = 0;
    virtual void SelectFirstEntry() = 0;
    virtual std::optional<std::string> SelectedEntry() const = 0;

    // Modal; returns when the user has closed it. Timers keep ticking meanwhile.
    virtual void ShowMessage(std::string_view text, std::string_view caption) = 0;
    virtual void StartTimer(int timerId, int periodMs) = 0;
    virtual void StopTimer(int timerId) = 0;
    // Ends the window; the program then ends. Before the window exists the end is held until
    // construction is over.
    virtual void EndWindow() = 0;
};

}  // namespace game::client
