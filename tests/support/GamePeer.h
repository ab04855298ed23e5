#pragma once
// One end of a game connection as a test drives it on loopback: whole records out, whole
// records in with a bounded wait, and how the stream ends. The server tests connect one to the
// server; the client tests accept the client's connection into one.

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "game/protocol/GameMessage.h"
#include "game/protocol/RecordAssembler.h"
#include "shell/net/Socket.h"
#include "tests/support/Loopback.h"

namespace test {

inline constexpr int kWaitMs = static_cast<int>(kWait.count());

class GamePeer {
public:
    GamePeer() = default;
    // Takes a connection that is already up.
    explicit GamePeer(shell::Socket connected) : socket_(std::move(connected)) {
        connected_ = socket_.IsOpen() && socket_.SetNonBlocking(true) == shell::kNoSocketError;
    }

    // `receiveBuffer` > 0 shrinks the receive buffer before connecting, so that the other
    // side's output backs up quickly when this peer does not read.
    bool Connect(const shell::Ipv4Endpoint& to, int receiveBuffer = 0) {
        connected_ =
            socket_.Open(shell::SocketKind::Stream) == shell::kNoSocketError &&
            (receiveBuffer <= 0 ||
             ::setsockopt(socket_.NativeHandle(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer) == 0) &&
            socket_.Connect(to) == shell::kNoSocketError && socket_.SetNonBlocking(true) == shell::kNoSocketError;
        return connected_;
    }

    bool Connected() const { return connected_; }
    // True once a receive has seen the stream end (a close or a reset).
    bool Closed() const { return closed_; }
    shell::Socket& Socket() { return socket_; }

    // Sends all of `bytes`, waiting while the socket is full (for `timeoutMs` at most each time);
    // stops at the first real error. True when every byte went out.
    bool SendBytes(std::span<const std::uint8_t> bytes, int timeoutMs = kWaitMs) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const shell::IoResult io = socket_.Send(bytes.subspan(sent));
            if (io.Ok()) {
                sent += static_cast<std::size_t>(io.bytes);
            } else if (io.Class() != shell::SocketErrorClass::WouldBlock || !WaitWritable(timeoutMs)) {
                return false;
            }
        }
        return true;
    }
    bool Send(const game::GameMessage& message) {
        const game::GameRecord record = game::EncodeGameMessage(message);
        return SendBytes(record);
    }

    // The next whole record, or nothing if none arrives in time or the stream ended.
    std::optional<game::GameMessage> Receive(int timeoutMs = kWaitMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            const game::ReceiveStatus status = game::ReceiveRecord(socket_, assembler_);
            if (status.outcome == game::ReceiveOutcome::Record) return game::DecodeGameMessage(status.record);
            if (status.outcome == game::ReceiveOutcome::Closed || status.outcome == game::ReceiveOutcome::Failed) {
                closed_ = true;
                return std::nullopt;
            }
            if (status.outcome == game::ReceiveOutcome::Partial) continue;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !WaitReadable(socket_, left)) return std::nullopt;
        }
    }

    // Every record that has already arrived. Small records may be held back a little by the
    // sender's coalescing, so this is for peers whose records are not counted one by one.
    std::vector<game::GameMessage> Drain() {
        std::vector<game::GameMessage> records;
        while (std::optional<game::GameMessage> message = Receive(0)) records.push_back(*message);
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
        std::vector<game::GameMessage> records;
        std::size_t trailingBytes = 0;
        bool closed = false;
    };
    StreamEnd ReadToEnd(int timeoutMs = kWaitMs) {
        StreamEnd end;
        while (true) {
            const game::ReceiveStatus status = game::ReceiveRecord(socket_, assembler_);
            if (status.outcome == game::ReceiveOutcome::Record) {
                end.records.push_back(game::DecodeGameMessage(status.record));
            } else if (status.outcome == game::ReceiveOutcome::Closed ||
                       status.outcome == game::ReceiveOutcome::Failed) {
                end.closed = true;
                break;
            } else if (status.outcome == game::ReceiveOutcome::WouldBlock &&
                       !WaitReadable(socket_, std::chrono::milliseconds(timeoutMs))) {
                break;
            }
        }
        end.trailingBytes = assembler_.Filled();
        return end;
    }

    // True once the other side has closed (or reset) the connection, after any records still
    // on the way.
    bool SeesClosed() {
        while (!closed_) {
            if (!Receive()) break;
        }
        return closed_;
    }

    // True when the stream ends (a close or a reset) with nothing more before it.
    bool SeesEndOfStream() {
        const StreamEnd end = ReadToEnd();
        return end.closed && end.records.empty() && end.trailingBytes == 0;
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
    // True once the kernel has room for more bytes (or the connection failed, which the next
    // send reports), within `timeoutMs`.
    bool WaitWritable(int timeoutMs) const {
        pollfd entry{socket_.NativeHandle(), POLLOUT, 0};
        return ::poll(&entry, 1, timeoutMs) > 0;
    }

    shell::Socket socket_;
    game::RecordAssembler assembler_;
    bool connected_ = false;
    bool closed_ = false;
};

}  // namespace test
