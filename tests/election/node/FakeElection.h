#pragma once
// A recording view and a scripted transport, so the node runs without a window or sockets.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "election/node/ElectionChannel.h"
#include "election/node/ElectionView.h"

namespace election::test {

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
    void ShowLookupFailure(std::string_view text, std::string_view caption) override {
        lookupFailures.push_back(std::string(text) + "|" + std::string(caption));
    }
    void RequestCancel() override { ++cancels; }

    std::vector<std::string> lines;
    std::vector<std::string> shownStates;
    std::vector<std::string> reports;
    std::vector<StartedTimer> timers;
    // "text|caption" of each box of the local address lookup.
    std::vector<std::string> lookupFailures;
    int cancels = 0;
    // Runs inside ReportError, where the real window keeps delivering timer ticks.
    std::function<void()> onReport;
};

// Sends add the sent line as the real transport does (after the failure report, when they fail); `incoming` is the
// node's queue: ReceiveOne hands out scripted datagrams, adding the received line for those that carry a message,
// and tells when nothing waits.
class FakeTransport final : public ElectionChannel {
public:
    FakeTransport(ElectionView& view, shell::Ipv4Address own) : view_(view), own_(own) {}

    bool OpenSender() override {
        calls.emplace_back("OpenSender");
        return senderOpens;
    }
    bool OpenReceiver() override {
        calls.emplace_back("OpenReceiver");
        return receiverOpens;
    }
    void SendElectionMessage(ElectionMessageType type) override {
        sent.push_back(type);
        if (failSends) view_.ReportError("Failed to send");
        view_.AddEventLine(type == ElectionMessageType::MasterHeartbeatMessage ? "MasterHeartbeatMessage sent"
                                                                               : "ElectionTriggerMessage sent");
    }
    void TakeWaiting() override { ++takes; }
    std::uint32_t TakeDroppedCount() override { return std::exchange(dropped, 0); }
    int ReceiveDescriptor() const override { return -1; }
    ReceiveResult ReceiveOne() override {
        ++reads;
        if (incoming.empty()) return {};
        const std::optional<ReceivedElectionMessage> message = incoming.front();
        incoming.pop_front();
        if (message) {
            view_.AddEventLine(message->type == ElectionMessageType::MasterHeartbeatMessage
                                   ? "MasterHeartbeatMessage received"
                                   : "ElectionTriggerMessage received");
        }
        return {true, message};
    }
    void Queue(ElectionMessageType type, shell::Ipv4Address from) {
        incoming.push_back(ReceivedElectionMessage{type, from});
    }
    // A datagram that is read but yields no message (own, wrong size, unknown type).
    void QueueWithoutMessage() { incoming.emplace_back(std::nullopt); }
    void Close() override { calls.emplace_back("Close"); }
    shell::Ipv4Address OwnAddress() const override { return own_; }

    bool senderOpens = true;
    bool receiverOpens = true;
    std::deque<std::optional<ReceivedElectionMessage>> incoming;
    int reads = 0;
    int takes = 0;
    // Datagrams the node's queue dropped, as the next TakeDroppedCount reports them.
    std::uint32_t dropped = 0;
    // Each send then reports its failure before its sent line, as the real transport does.
    bool failSends = false;
    std::vector<ElectionMessageType> sent;
    std::vector<std::string> calls;

private:
    ElectionView& view_;
    shell::Ipv4Address own_;
};

}  // namespace election::test
