/*
 * Collects stream bytes into one record buffer, with the fill count as the only state that
 * separates records. Each receive writes into the missing part, Commit advances the count, and
 * Take must follow a completed record before more bytes can go in.
 */
#include "game/protocol/RecordAssembler.h"

#include <algorithm>
#include <cstring>

namespace game {

bool RecordAssembler::Commit(std::size_t count) {
    filled_ = std::min(kGameMessageSize, filled_ + count);
    return IsComplete();
}

GameRecord RecordAssembler::Take() {
    // The old bytes stay in the buffer, but each is overwritten before the count can reach a whole
    // record again.
    filled_ = 0;
    return buffer_;
}

std::size_t RecordAssembler::Feed(std::span<const std::uint8_t> bytes) {
    const std::span<std::uint8_t> missing = MissingPart();
    const std::size_t count = std::min(missing.size(), bytes.size());
    std::memcpy(missing.data(), bytes.data(), count);
    Commit(count);
    return count;
}

ReceiveStatus ReceiveRecord(shell::Socket& socket, RecordAssembler& assembler) {
    ReceiveStatus status;
    const shell::IoResult io = socket.Receive(assembler.MissingPart());
    if (!io.Ok()) {
        status.outcome =
            io.Class() == shell::SocketErrorClass::WouldBlock ? ReceiveOutcome::WouldBlock : ReceiveOutcome::Failed;
        status.error = io.error;
        return status;
    }
    // Zero bytes means a closed peer only because the missing part was not empty.
    if (io.bytes == 0) {
        status.outcome = ReceiveOutcome::Closed;
        return status;
    }
    if (!assembler.Commit(static_cast<std::size_t>(io.bytes))) {
        status.outcome = ReceiveOutcome::Partial;
        return status;
    }
    status.outcome = ReceiveOutcome::Record;
    status.record = assembler.Take();
    return status;
}

}  // namespace game
