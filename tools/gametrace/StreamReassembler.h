#pragma once
// Puts the game records of TCP connections back together from their captured segments, one
// stream per direction, by sequence number: a record split over segments or sharing one with
// another is read whole, and bytes that come again (a retransmission) are read once. A stream
// starts at its SYN; one whose next segment begins past the bytes seen so far (the capture
// missed some) cannot be read any more and is left until its connection starts again.
// Given the server's port, a stream that begins with the key's handshake ("NKH1": the client's
// HELLO and PROOF, the server's CHALLENGE) has those bytes passed over before its records.

#include <cstdint>
#include <map>
#include <vector>

#include "game/protocol/GameMessage.h"
#include "tools/gametrace/TcpSegment.h"

namespace gametrace {

struct TracedRecord {
    Flow flow;
    game::GameRecord bytes{};
};

struct ReassemblyResult {
    std::vector<TracedRecord> records;  // completed by this segment, in stream order
    bool gap = false;                   // this segment showed that bytes were missed
};

class StreamReassembler {
public:
    // `serverPort` 0: every stream is records from its first byte.
    explicit StreamReassembler(std::uint16_t serverPort = 0) : serverPort_(serverPort) {}
    ReassemblyResult Add(const TcpSegment& segment);

private:
    struct Stream {
        bool started = false;
        std::uint32_t nextSequence = 0;
        std::vector<std::uint8_t> pending;  // bytes of the record under way
        bool headRead = false;              // the first four bytes were looked at
        std::size_t skip = 0;               // handshake bytes still to pass over
    };
    // Takes one byte of the stream; true when it belongs to a record.
    bool TakeHandshakeByte(Stream& stream, const Flow& flow, std::uint8_t byte);

    std::uint16_t serverPort_;
    std::map<Flow, Stream, FlowOrder> streams_;
};

}  // namespace gametrace
