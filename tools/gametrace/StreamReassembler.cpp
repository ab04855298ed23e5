#include "tools/gametrace/StreamReassembler.h"

#include <algorithm>
#include <cstring>

#include "game/protocol/GameHandshake.h"

namespace gametrace {

bool StreamReassembler::TakeHandshakeByte(Stream& stream, const Flow& flow, std::uint8_t byte) {
    if (stream.skip > 0) {
        --stream.skip;
        return false;
    }
    if (stream.headRead || serverPort_ == 0) return true;
    stream.pending.push_back(byte);
    if (stream.pending.size() < game::kHandshakeMagicSize) return false;
    stream.headRead = true;
    if (std::memcmp(stream.pending.data(), game::kHandshakeMagic.data(), game::kHandshakeMagicSize) != 0) {
        // A plain record's first bytes: they stay where they are.
        stream.pending.pop_back();
        return true;
    }
    const bool toServer = flow.destination.port == serverPort_;
    stream.skip = (toServer ? game::kHelloSize + game::kProofSize : game::kChallengeSize) - game::kHandshakeMagicSize;
    stream.pending.clear();
    return false;
}

ReassemblyResult StreamReassembler::Add(const TcpSegment& segment) {
    ReassemblyResult result;
    Stream& stream = streams_[segment.flow];
    if (segment.syn) {
        // The SYN takes one sequence number; the first data byte follows it.
        stream = Stream{};
        stream.started = true;
        stream.nextSequence = segment.sequence + 1;
        return result;
    }
    // A bare ACK, FIN or RST carries no record bytes.
    if (!stream.started || segment.payload.empty()) return result;
    // Sequence numbers wrap: the distance from the segment's start to the next unseen byte.
    const std::uint32_t seen = stream.nextSequence - segment.sequence;
    if (static_cast<std::int32_t>(seen) < 0) {
        stream.started = false;
        result.gap = true;
        return result;
    }
    if (seen >= segment.payload.size()) return result;
    for (const std::uint8_t byte : segment.payload.subspan(seen)) {
        if (!TakeHandshakeByte(stream, segment.flow, byte)) continue;
        stream.pending.push_back(byte);
        if (stream.pending.size() == game::kGameMessageSize) {
            TracedRecord record{segment.flow, {}};
            std::copy(stream.pending.begin(), stream.pending.end(), record.bytes.begin());
            result.records.push_back(record);
            stream.pending.clear();
        }
    }
    stream.nextSequence = segment.sequence + static_cast<std::uint32_t>(segment.payload.size());
    return result;
}

}  // namespace gametrace
