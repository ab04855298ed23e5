#pragma once
// The election node's window: shows the node's state and its event list. It owns the node, is
// its ElectionView, runs the timers the node asks for and hands every tick to the node, and tells
// the node when its socket is readable.

#include <memory>
#include <string_view>

#include "election/node/ElectionEnvironment.h"
#include "election/node/ElectionNode.h"
#include "election/node/ElectionView.h"
#include "shell/frame/DialogWindow.h"
#include "shell/frame/ReadableNotifier.h"

namespace election {

class CVorremundDlg final : public shell::DialogWindow, public ElectionView {
public:
    explicit CVorremundDlg(ElectionEnvironment environment = {});

    void OnConstruct() override;
    void OnInitDialog() override;
    bool OnCommand(int controlId) override;
    void OnTimer(int timerId) override;
    void OnDestroy() override;

    void OnClearEventList();

    // ElectionView
    void AddEventLine(std::string_view text) override;
    void ShowState(std::string_view text) override;
    void ReportError(std::string_view text) override;
    void StartTimer(int timerId, int periodMs) override;

    const ElectionNode& Node() const { return node_; }

private:
    ElectionNode node_;
    // Moves datagrams off the socket as they arrive; none while the receiver is closed.
    std::unique_ptr<shell::ReadableNotifier> receiverReadable_;
};

}  // namespace election
