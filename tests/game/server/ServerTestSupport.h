/*
 * Lets a test run server code against plain data instead of a window. The fake view keeps what it
 * is told in public members, lists in call order and single values as last set, and a test reads
 * them back afterwards. Nothing is cleared between calls, so a test that wants only later entries
 * has to empty a list itself. The client connects in its constructor, so the port needs a listener
 * by then.
 */
#pragma once
// What the server tests share: a ServerView that records every call, and a loopback game client.

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "game/protocol/GameMessage.h"
#include "game/protocol/RecordAssembler.h"
#include "game/server/ServerView.h"
#include "shell/net/Ipv4.h"
#include "shell/net/Socket.h"
#include "tests/support/GamePeer.h"
#include "tests/support/Loopback.h"

namespace game::server::test {

using ::test::kLoopback;
using ::test::kWaitMs;
using ::test::PollUntil;
using ::test::WaitReadable;

// Starts and stops share one type so that a single list shows their order; the defaulted equality
// lets whole lists be compared.
struct TimerCall {
    bool start;
    int id;
    int periodMs;
    friend bool operator==(const TimerCall&, const TimerCall&) = default;
};

class FakeServerView final : public ServerView {
public:
    void AppendEvent(std::string_view text) override { events.emplace_back(text); }
    void ShowClientCount(int count) override { clientCounts.push_back(count); }
    void ShowGameCount(int count) override { gameCounts.push_back(count); }
    void ShowError(std::string_view text) override { errors.emplace_back(text); }
    void ShowLocalAddress(std::string_view text) override { localAddress = text; }
    std::string GetPortText() const override { return portText; }
    void SetPortText(std::string_view text) override { portText = text; }
    void EnablePortField(bool enabled) override { portEnabled = enabled; }
    void EnableServerButton(bool enabled) override { buttonEnabled = enabled; }
    void StartTimer(int id, int periodMs) override { timers.push_back({true, id, periodMs}); }
    // A stop has no period and stores 0, so stopping timer 3 is recorded as {false, 3, 0}.
    void StopTimer(int id) override { timers.push_back({false, id, 0}); }
    void ShowLookupFailure(std::string_view text, std::string_view caption) override {
        lookupFailures.push_back(std::string(text) + "|" + std::string(caption));
    }
    void RequestCancel() override { ++cancels; }

    std::vector<std::string> events;
    std::vector<int> clientCounts;
    std::vector<int> gameCounts;
    std::vector<std::string> errors;
    std::string localAddress;
    // Port 0 leaves the choice of a free port to the system.
    std::string portText = "0";
    bool portEnabled = true;
    bool buttonEnabled = true;
    std::vector<TimerCall> timers;
    // "text|caption" of each box of the local address lookup.
    std::vector<std::string> lookupFailures;
    int cancels = 0;
};

// A game client on loopback that speaks raw records.
class TestClient : public ::test::GamePeer {
public:
    explicit TestClient(std::uint16_t port, int receiveBuffer = 0) { Connect({kLoopback, port}, receiveBuffer); }
};

}  // namespace game::server::test
