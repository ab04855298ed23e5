#pragma once
// Puts GameMessage records together from a stream that may deliver them in pieces or back to
// back. It asks the socket only for the bytes still missing from the current record, so one
// receive call yields at most one record, and hands a record on only when all 196 bytes are in.

#include <cstddef>
#include <cstdint>
#include <span>

#include "game/protocol/GameMessage.h"
#include "shell/net/Socket.h"

namespace game {

class RecordAssembler {
public:
    // Where the next received bytes go: exactly the part of the record still missing.
    std::span<std::uint8_t> MissingPart() { return std::span(buffer_).subspan(filled_); }
    // Counts `count` bytes written into MissingPart(); true when the record is now whole.
    bool Commit(std::size_t count);
    bool IsComplete() const { return filled_ == kGameMessageSize; }
    bool IsEmpty() const { return filled_ == 0; }
    std::size_t Filled() const { return filled_; }
    // The whole record; starts the next one.
    GameRecord Take();
    void Reset() { filled_ = 0; }

    // Feeds bytes from memory (tests, fuzzing): takes at most what the current record lacks
    // and returns how many bytes it took.
    std::size_t Feed(std::span<const std::uint8_t> bytes);

private:
    GameRecord buffer_{};
    std::size_t filled_ = 0;
};

enum class ReceiveOutcome {
    WouldBlock,  // nothing arrived
    Closed,      // the peer closed its side (a receive of zero bytes)
    Failed,      // a socket error; its code is in ReceiveStatus::error
    Partial,     // some bytes arrived; the record is not whole yet
    Record,      // a whole record is in ReceiveStatus::record
};

struct ReceiveStatus {
    ReceiveOutcome outcome = ReceiveOutcome::WouldBlock;
    int error = shell::kNoSocketError;
    GameRecord record{};
};

// One receive call on the socket for the bytes the assembler still lacks.
ReceiveStatus ReceiveRecord(shell::Socket& socket, RecordAssembler& assembler);

}  // namespace game
