#pragma once
// Test doubles for the client logic: a recording view and the two peers the client talks to (a
// Directory Service and a game server) on 127.0.0.1.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "game/client/ClientEnvironment.h"
#include "game/client/ClientView.h"
#include "game/protocol/GameMessage.h"
#include "shell/net/Socket.h"
#include "tests/support/GamePeer.h"
#include "tests/support/Loopback.h"
#include "tests/support/RecordedBox.h"

namespace game::client::test {

using ::test::kLoopback;
using ::test::PollUntil;
using ::test::WaitReadable;
inline constexpr std::chrono::milliseconds kPeerDeadline = ::test::kWait;

using ShownMessage = ::test::RecordedBox;

// Remembers what the logic did to its window. Controls start enabled and empty, like the
// controls of a freshly created window.
class FakeClientView final : public ClientView {
public:
    void SetText(int controlId, std::string_view text) override { texts[controlId] = std::string(text); }
    std::string GetText(int controlId) const override {
        const auto it = texts.find(controlId);
        return it == texts.end() ? std::string() : it->second;
    }
    void Enable(int controlId, bool on) override {
        if (on)
            disabled.erase(controlId);
        else
            disabled.insert(controlId);
    }
    bool IsEnabled(int controlId) const { return !disabled.contains(controlId); }

    void ClearList() override {
        list.clear();
        selected = -1;
    }
    void AddListEntry(std::string_view text) override {
        // A sorted list box: ascending without regard to case.
        const auto lower = [](std::string_view s) {
            std::string out(s);
            std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
            return out;
        };
        const auto at =
            std::upper_bound(list.begin(), list.end(), std::string(text),
                             [&](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
        list.insert(at, std::string(text));
    }
    void SelectFirstEntry() override {
        if (!list.empty()) selected = 0;
    }
    std::optional<std::string> SelectedEntry() const override {
        if (selected < 0) return std::nullopt;
        return list[static_cast<std::size_t>(selected)];
    }

    void ShowMessage(std::string_view text, std::string_view caption) override {
        messages.push_back({std::string(text), std::string(caption)});
        if (onMessage) onMessage();
    }
    void StartTimer(int timerId, int periodMs) override {
        timers[timerId] = periodMs;
        ++timerStarts[timerId];
    }
    void StopTimer(int timerId) override { timers.erase(timerId); }
    bool IsTimerRunning(int timerId) const { return timers.contains(timerId); }
    void EndWindow() override { ++endCalls; }
    // The local address lookup's box and cancel, as the window shows them.
    void ShowLookupFailure(std::string_view text, std::string_view caption) override { ShowMessage(text, caption); }
    void RequestCancel() override { EndWindow(); }

    std::map<int, std::string> texts;
    std::set<int> disabled;
    std::vector<std::string> list;
    int selected = -1;
    std::vector<ShownMessage> messages;
    std::function<void()> onMessage;
    std::map<int, int> timers;  // running timers and their periods
    std::map<int, int> timerStarts;
    int endCalls = 0;
};

// The Directory Service as the client sees it: a datagram socket on 127.0.0.1. Open() first.
class LoopbackDirectory {
public:
    // The code of the step that failed, or 0.
    int Open() {
        const int error = ::test::OpenBound(socket_, shell::SocketKind::Datagram, {kLoopback, 0}, endpoint_);
        return error != shell::kNoSocketError ? error : socket_.SetNonBlocking(true);
    }
    const shell::Ipv4Endpoint& Endpoint() const { return endpoint_; }

    // The next datagram within the deadline, with its sender.
    std::optional<std::pair<std::vector<std::uint8_t>, shell::Ipv4Endpoint>> Receive(
        std::chrono::milliseconds timeout = kPeerDeadline) {
        if (!WaitReadable(socket_, timeout)) return std::nullopt;
        std::vector<std::uint8_t> buffer(512);
        const shell::DatagramResult got = socket_.ReceiveFrom(buffer);
        if (!got.Ok()) return std::nullopt;
        buffer.resize(static_cast<std::size_t>(got.bytes));
        return std::make_pair(buffer, got.source);
    }
    // True when a datagram is waiting right now; takes it.
    bool TakeWaiting() { return Receive(std::chrono::milliseconds(0)).has_value(); }
    bool Send(std::span<const std::uint8_t> bytes, const shell::Ipv4Endpoint& to) {
        return socket_.SendTo(bytes, to).Ok();
    }

private:
    shell::Socket socket_;
    shell::Ipv4Endpoint endpoint_;
};

// The game server as the client sees it: a TCP listener on 127.0.0.1 and the accepted connection.
// Open() first.
class LoopbackServer {
public:
    // The code of the step that failed, or 0.
    int Open() { return ::test::OpenListening(listener_, {kLoopback, 0}, endpoint_); }
    const shell::Ipv4Endpoint& Endpoint() const { return endpoint_; }

    bool Accept() {
        if (!WaitReadable(listener_)) return false;
        shell::Socket accepted;
        shell::Ipv4Endpoint peer;
        if (listener_.Accept(accepted, peer) != shell::kNoSocketError) return false;
        connection_ = ::test::GamePeer(std::move(accepted));
        return true;
    }
    shell::Socket& Connection() { return connection_.Socket(); }

    void SendBytes(std::span<const std::uint8_t> bytes) { connection_.SendBytes(bytes); }
    void SendMessage(const GameMessage& message) { connection_.Send(message); }
    // The next whole record within the deadline, or nothing when the stream ends or stays quiet.
    std::optional<GameMessage> ReceiveMessage() { return connection_.Receive(); }
    // True when the client has closed its side (end of stream, or a reset) with nothing more.
    bool SeesEndOfStream() { return connection_.SeesEndOfStream(); }

private:
    shell::Socket listener_;
    ::test::GamePeer connection_;
    shell::Ipv4Endpoint endpoint_;
};

}  // namespace game::client::test
