#pragma once
// A recording view and a scripted transport, so the node runs without a window or sockets.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "election/ElectionChannel.h"
#include "election/ElectionView.h"

namespace election::testing {

struct StartedTimer {
    int id;
    int periodMs;
    friend bool operator==(const StartedTimer&, const StartedTimer&) = default;
};

class FakeView final : public ElectionView {
public:
    void AddEventLine(std::string_view text) override { lines.emplace_back(text); }
    void ShowState(std::string_view text) override { shownStates.emplace_back(text); }
    void ReportError(std::string_view text) override {
        reports.emplace_back(text);
        if (onReport) onReport();
    }
    void StartTimer(int timerId, int periodMs) override { timers.push_back({timerId, periodMs}); }

    std::vector<std::string> lines;
    std::vector<std::string> shownStates;
    std::vector<std::string> reports;
    std::vector<StartedTimer> timers;
    // Runs inside ReportError, where the real window keeps delivering timer ticks.
    std::function<void()> onReport;
};

// Sends add the sent line as the real transport does; ReceiveOne hands out scripted messages
// and adds the matching received line.
class FakeTransport final : public ElectionChannel {
public:
    FakeTransport(ElectionView& view, shell::Ipv4Address own) : view_(view), own_(own) {}

    bool OpenSender() override { calls.emplace_back("OpenSender"); return true; }
    bool OpenReceiver() override { calls.emplace_back("OpenReceiver"); return true; }
    void SendElectionMessage(ElectionMessageType type) override {
        sent.push_back(type);
        view_.AddEventLine(type == ElectionMessageType::MasterHeartbeatMessage
                               ? "MasterHeartbeatMessage sent"
                               : "ElectionTriggerMessage sent");
    }
    std::optional<ReceivedElectionMessage> ReceiveOne() override {
        if (incoming.empty()) return std::nullopt;
        const ReceivedElectionMessage message = incoming.front();
        incoming.pop_front();
        view_.AddEventLine(message.type == ElectionMessageType::MasterHeartbeatMessage
                               ? "MasterHeartbeatMessage received"
                               : "ElectionTriggerMessage received");
        return message;
    }
    void Close() override { calls.emplace_back("Close"); }
    shell::Ipv4Address OwnAddress() const override { return own_; }

    std::deque<ReceivedElectionMessage> incoming;
    std::vector<ElectionMessageType> sent;
    std::vector<std::string> calls;

private:
    ElectionView& view_;
    shell::Ipv4Address own_;
};

}  // namespace election::testing
