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
#include "shell/Ipv4.h"
#include "shell/Socket.h"
#include "tests/support/Loopback.h"

namespace game::server::test_support {

using testsupport::kLoopback;
using testsupport::PollUntil;
using testsupport::WaitReadable;
inline constexpr int kWaitMs = static_cast<int>(testsupport::kWait.count());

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
    std::string GetPortText() const override { return portText; }
    void EnablePortField(bool enabled) override { portEnabled = enabled; }
    void EnableServerButton(bool enabled) override { buttonEnabled = enabled; }
    void StartTimer(int id, int periodMs) override { timers.push_back({true, id, periodMs}); }
    void StopTimer(int id) override { timers.push_back({false, id, 0}); }

    std::vector<std::string> events;
    std::vector<int> clientCounts;
    std::vector<int> gameCounts;
    std::vector<std::string> errors;
    std::string portText = "0";
    bool portEnabled = true;
    bool buttonEnabled = true;
    std::vector<TimerCall> timers;
};

// A game client on loopback that speaks raw records.
class TestClient {
public:
    // `receiveBuffer` > 0 shrinks the socket's receive buffer before connecting, so that the
    // server's output backs up quickly when this client does not read.
    explicit TestClient(std::uint16_t port, int receiveBuffer = 0) {
        socket_.Open(shell::SocketKind::Stream);
        if (receiveBuffer > 0) {
            ::setsockopt(socket_.NativeHandle(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer,
                         sizeof receiveBuffer);
        }
        connected_ = socket_.Connect({kLoopback, port}) == shell::kNoSocketError;
        socket_.SetNonBlocking(true);
    }

    bool Connected() const { return connected_; }

    void SendBytes(std::span<const std::uint8_t> bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const shell::IoResult io = socket_.Send(bytes.subspan(sent));
            if (io.Ok()) {
                sent += static_cast<std::size_t>(io.bytes);
            } else if (io.Class() != shell::SocketErrorClass::WouldBlock) {
                return;
            }
        }
    }
    void Send(const GameMessage& message) {
        const GameRecord record = EncodeGameMessage(message);
        SendBytes(record);
    }

    // The next whole record, or nothing if none arrives in time or the server closed.
    std::optional<GameMessage> Receive(int timeoutMs = kWaitMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            const ReceiveStatus status = ReceiveRecord(socket_, assembler_);
            if (status.outcome == ReceiveOutcome::Record) return DecodeGameMessage(status.record);
            if (status.outcome == ReceiveOutcome::Closed || status.outcome == ReceiveOutcome::Failed) {
                closed_ = true;
                return std::nullopt;
            }
            if (status.outcome == ReceiveOutcome::Partial) continue;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !WaitReadable(socket_, left)) {
                return std::nullopt;
            }
        }
    }

    // Every record that has already arrived. Small records may be held back a little by the
    // sender's coalescing, so this is for clients whose records are not counted one by one.
    std::vector<GameMessage> Drain() {
        std::vector<GameMessage> records;
        while (std::optional<GameMessage> message = Receive(0)) records.push_back(*message);
        return records;
    }

    // Takes `count` records, whatever they are; false if fewer arrive.
    bool Skip(int count) {
        for (int i = 0; i < count; ++i) {
            if (!Receive()) return false;
        }
        return true;
    }

    // Everything up to the end of the stream: the whole records, and how many bytes of an
    // unfinished one were left when the stream ended (or stayed quiet for `timeoutMs`).
    struct StreamEnd {
        std::vector<GameMessage> records;
        std::size_t trailingBytes = 0;
        bool closed = false;
    };
    StreamEnd ReadToEnd(int timeoutMs = kWaitMs) {
        StreamEnd end;
        while (true) {
            const ReceiveStatus status = ReceiveRecord(socket_, assembler_);
            if (status.outcome == ReceiveOutcome::Record) {
                end.records.push_back(DecodeGameMessage(status.record));
            } else if (status.outcome == ReceiveOutcome::Closed || status.outcome == ReceiveOutcome::Failed) {
                end.closed = true;
                break;
            } else if (status.outcome == ReceiveOutcome::WouldBlock && !WaitReadable(socket_, std::chrono::milliseconds(timeoutMs))) {
                break;
            }
        }
        end.trailingBytes = assembler_.Filled();
        return end;
    }

    // True once the server has closed the connection (after any records still on the way).
    bool SeesClosed() {
        while (!closed_) {
            if (!Receive()) break;
        }
        return closed_;
    }

    // Ends the connection without a Disconnect record: a plain close, or a reset.
    void Vanish(bool reset) {
        if (reset) {
            const linger abort{1, 0};
            ::setsockopt(socket_.NativeHandle(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        socket_.Close();
    }

private:
    shell::Socket socket_;
    RecordAssembler assembler_;
    bool connected_ = false;
    bool closed_ = false;
};

}  // namespace game::server::test_support
