// The game-trace reader over captures made here byte by byte: the capture file, the Ethernet,
// IPv4 and TCP headers, and the reassembly of game records from the segments of a connection.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "game/protocol/GameHandshake.h"
#include "game/protocol/GameMessage.h"
#include "tools/gametrace/CaptureFile.h"
#include "tools/gametrace/StreamReassembler.h"
#include "tools/gametrace/TcpSegment.h"
#include "tools/gametrace/TraceLine.h"

namespace gametrace {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Captures are built in memory and read back through the code under test. Frame wraps a payload in
// Ethernet, IPv4 and TCP headers, Capture joins frames into a pcap file, and Trace sends that file
// through ForEachCapturedFrame, ReadTcpSegment and one StreamReassembler, gathering records and
// counting gaps. The reassembly cases cut a known stream of records into segments and compare what
// comes out. Other tests damage single header bytes, cut the file short, or check the text
// TraceLine prints for a record. The reassembler keeps state between segments, so the order of
// frames matters.
const Flow kToServer{{{{10, 77, 0, 13}}, 40122}, {{{10, 77, 0, 12}}, 8000}};
// The same connection seen from the other end; a flow has a direction, so the two compare as
// different.
const Flow kToClient{kToServer.destination, kToServer.source};

// Network byte order, high byte first, for the packet headers; 8000 (0x1F40) becomes 1F 40.
void Put16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void Put32(Bytes& out, std::uint32_t value) {
    Put16(out, static_cast<std::uint16_t>(value >> 16));
    Put16(out, static_cast<std::uint16_t>(value));
}

void PutLittle32(Bytes& out, std::uint32_t value) {
    // Low byte first, for the capture file's own fields; 262144 (0x00040000) becomes 00 00 04 00.
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// What a test may vary in a frame; the defaults give an empty TCP segment to the server, and
// designated initialisers change only what a case is about.
struct FrameShape {
    Flow flow = kToServer;
    std::uint32_t sequence = 0;
    bool syn = false;
    Bytes payload{};
    std::uint16_t etherType = kEthernetTypeIpv4;
    std::uint8_t protocol = kIpProtocolTcp;
    std::size_t padding = 0;  // bytes after the IPv4 packet, as Ethernet pads short frames
};

Bytes Frame(const FrameShape& shape) {
    Bytes frame(12, 0);  // destination and source MAC
    Put16(frame, shape.etherType);
    frame.push_back(0x45);  // IPv4, five-word header
    frame.push_back(0);
    // The IPv4 total length leaves the padding out. With one payload byte it is 20 + 20 + 1 = 41
    // however many bytes follow, which is how a reader can tell padding from payload.
    Put16(frame, static_cast<std::uint16_t>(kIpv4MinimumHeaderSize + kTcpMinimumHeaderSize + shape.payload.size()));
    // All zero means the packet is not a fragment.
    Put32(frame, 0);  // identification, flags, fragment offset
    frame.push_back(64);
    frame.push_back(shape.protocol);
    Put16(frame, 0);  // checksum: not read
    frame.insert(frame.end(), shape.flow.source.address.bytes.begin(), shape.flow.source.address.bytes.end());
    frame.insert(frame.end(), shape.flow.destination.address.bytes.begin(), shape.flow.destination.address.bytes.end());
    Put16(frame, shape.flow.source.port);
    Put16(frame, shape.flow.destination.port);
    Put32(frame, shape.sequence);
    Put32(frame, 0);          // acknowledgment
    // The header length sits in the upper four bits and counts 32-bit words, so 5 stands for 20
    // bytes.
    frame.push_back(5 << 4);  // five-word header
    // 0x02 is SYN alone; 0x18 is PSH and ACK, as on an ordinary data segment.
    frame.push_back(shape.syn ? 0x02 : 0x18);
    Put16(frame, 65535);
    Put32(frame, 0);  // checksum, urgent pointer
    frame.insert(frame.end(), shape.payload.begin(), shape.payload.end());
    frame.insert(frame.end(), shape.padding, 0);
    return frame;
}

Bytes Capture(const std::vector<Bytes>& frames) {
    // The pcap magic number in little-endian order, then version 2.4 as two 16-bit fields.
    // Together with the four fields below, the header is 24 bytes.
    Bytes file = {0xd4, 0xc3, 0xb2, 0xa1, 2, 0, 4, 0};
    PutLittle32(file, 0);       // time zone
    PutLittle32(file, 0);       // accuracy
    PutLittle32(file, 262144);  // snapshot length
    PutLittle32(file, 1);       // Ethernet
    std::uint32_t second = 0;
    for (const Bytes& frame : frames) {
        // The packet header starts with its time: whole seconds counting up from 1, then a zero
        // fraction.
        PutLittle32(file, ++second);
        PutLittle32(file, 0);
        // Captured length, then length on the wire. They are equal, so no frame here was shortened
        // by the capture.
        PutLittle32(file, static_cast<std::uint32_t>(frame.size()));
        PutLittle32(file, static_cast<std::uint32_t>(frame.size()));
        file.insert(file.end(), frame.begin(), frame.end());
    }
    return file;
}

// Record number k of a stream: every byte k + 1, so a record read from the wrong bytes shows.
game::GameRecord Record(int k) {
    game::GameRecord record;
    // Record 0 is all 1s and record 1 all 2s, so one byte taken from a neighbour breaks the
    // comparison. The bytes need not form a valid message, because reassembly only cuts the stream
    // into pieces of fixed size.
    record.fill(static_cast<std::uint8_t>(k + 1));
    return record;
}

// The bytes of records 0 .. count-1 back to back.
Bytes StreamOf(int count) {
    Bytes stream;
    for (int k = 0; k < count; ++k) {
        const game::GameRecord record = Record(k);
        stream.insert(stream.end(), record.begin(), record.end());
    }
    return stream;
}

// The size of one record, kept short because the case table counts its offsets in it.
constexpr std::size_t R = game::kGameMessageSize;

// A segment of one direction: bytes [from, to) of that direction's stream of records.
struct Piece {
    Flow flow;
    // Offsets into the stream, not sequence numbers; the test adds the initial number and one for
    // the SYN.
    std::size_t from;
    std::size_t to;
};

// An expected record: its direction and its number in StreamOf. A function further down has the
// same name, which C++ permits; from there on, the plain name means the function.
struct Traced {
    Flow flow;
    int record;
};

struct Result {
    std::vector<TracedRecord> records;
    // Counts the segments that reported a gap, not the bytes missing.
    int gaps = 0;
};

Result Trace(const Bytes& file, std::uint16_t serverPort = 0) {
    // One reassembler serves the whole capture, since a record may begin in one frame and end in a
    // later one. Port 0, the default, turns off the skipping of the key handshake.
    StreamReassembler reassembler(serverPort);
    Result result;
    const bool readable = ForEachCapturedFrame(file, [&](std::span<const std::uint8_t> frame) {
        const std::optional<TcpSegment> segment = ReadTcpSegment(frame);
        // Frames that hold no readable TCP segment are passed over without ending the walk.
        if (!segment) return;
        ReassemblyResult step = reassembler.Add(*segment);
        result.records.insert(result.records.end(), step.records.begin(), step.records.end());
        result.gaps += step.gap ? 1 : 0;
    });
    // Every capture given to Trace must be well formed; a refused file fails the test instead of
    // looking like an empty result.
    EXPECT_TRUE(readable);
    return result;
}

struct ReassemblyCase {
    std::string name;
    std::uint32_t initial;  // the SYN's sequence number
    bool syn;               // whether the capture holds the SYNs
    std::vector<Piece> pieces;
    std::vector<Traced> expected;
    int gaps;
};

class ReassemblyTest : public ::testing::TestWithParam<ReassemblyCase> {};

TEST_P(ReassemblyTest, ReadsEachRecordOnceAndWhole) {
    const ReassemblyCase& c = GetParam();
    // Both directions cut their pieces from the same four records, so only the flow tells their
    // output apart.
    const Bytes stream = StreamOf(4);
    std::vector<Bytes> frames;
    if (c.syn) {
        // Each direction has its own sequence numbers, so each needs its own SYN to mark where its
        // stream starts.
        frames.push_back(Frame({.flow = kToServer, .sequence = c.initial, .syn = true}));
        frames.push_back(Frame({.flow = kToClient, .sequence = c.initial, .syn = true}));
    }
    for (const Piece& piece : c.pieces) {
        // A SYN uses up one sequence number, so data begins at initial + 1: with initial 1000, the
        // piece from offset 100 carries 1101. The unsigned sum may wrap, as TCP's own numbers do.
        frames.push_back(Frame({.flow = piece.flow,
                                .sequence = c.initial + 1 + static_cast<std::uint32_t>(piece.from),
                                .payload = Bytes(stream.begin() + static_cast<std::ptrdiff_t>(piece.from),
                                                 stream.begin() + static_cast<std::ptrdiff_t>(piece.to))}));
    }
    const Result result = Trace(Capture(frames));
    // ASSERT, because the loop indexes result.records by the expected count.
    ASSERT_EQ(result.records.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ(result.records[i].flow, c.expected[i].flow) << "record " << i;
        EXPECT_EQ(result.records[i].bytes, Record(c.expected[i].record)) << "record " << i;
    }
    EXPECT_EQ(result.gaps, c.gaps);
}

const Flow S = kToServer;
const Flow C = kToClient;

// In GapLeavesTheStream, byte 1101 is due but 1151 arrives; that direction then yields nothing
// more, not even record 1, which comes whole, and the gap counts once.
// RetransmissionCarryingNewBytes repeats offsets 100 to 149, so only 150 to 249 are new.
// SequenceNumbersWrap starts its data at 0xFFFFFF81, so offset 127 has sequence number 0 and falls
// inside the second segment. Without a SYN, nothing is read and no gap is counted, as the start of
// a record is unknown.
INSTANTIATE_TEST_SUITE_P(
    Segments, ReassemblyTest,
    ::testing::Values(
        ReassemblyCase{"OneRecordInOneSegment", 1000, true, {{S, 0, R}}, {{S, 0}}, 0},
        ReassemblyCase{"RecordSplitAcrossSegments", 1000, true, {{S, 0, 100}, {S, 100, R}}, {{S, 0}}, 0},
        ReassemblyCase{
            "RecordSplitAcrossThreeSegments", 1000, true, {{S, 0, 1}, {S, 1, R - 1}, {S, R - 1, R}}, {{S, 0}}, 0},
        ReassemblyCase{"TwoRecordsInOneSegment", 1000, true, {{S, 0, 2 * R}}, {{S, 0}, {S, 1}}, 0},
        ReassemblyCase{"SegmentEndsOneRecordAndStartsTheNext",
                       1000,
                       true,
                       {{S, 0, 150}, {S, 150, R + 150}, {S, R + 150, 3 * R}},
                       {{S, 0}, {S, 1}, {S, 2}},
                       0},
        ReassemblyCase{
            "RetransmissionReadOnce", 1000, true, {{S, 0, R}, {S, 0, R}, {S, R, 2 * R}}, {{S, 0}, {S, 1}}, 0},
        ReassemblyCase{
            "RetransmissionOfPartOfARecord", 1000, true, {{S, 0, 100}, {S, 0, 100}, {S, 100, R}}, {{S, 0}}, 0},
        ReassemblyCase{"RetransmissionCarryingNewBytes",
                       1000,
                       true,
                       {{S, 0, 150}, {S, 100, 250}, {S, 250, 2 * R}},
                       {{S, 0}, {S, 1}},
                       0},
        ReassemblyCase{"GapLeavesTheStream", 1000, true, {{S, 0, 100}, {S, 150, R}, {S, R, 2 * R}}, {}, 1},
        ReassemblyCase{"GapInOneDirectionOnly",
                       1000,
                       true,
                       {{S, 0, 100}, {C, 0, R}, {S, 150, R}, {C, R, 2 * R}},
                       {{C, 0}, {C, 1}},
                       1},
        ReassemblyCase{
            "DirectionsKeptApart", 1000, true, {{S, 0, 100}, {C, 0, 50}, {S, 100, R}, {C, 50, R}}, {{S, 0}, {C, 0}}, 0},
        ReassemblyCase{
            "SequenceNumbersWrap", 0xFFFFFF80u, true, {{S, 0, 100}, {S, 100, R}, {S, R, 2 * R}}, {{S, 0}, {S, 1}}, 0},
        ReassemblyCase{"NoSynNothingRead", 1000, false, {{S, 0, R}}, {}, 0}),
    [](const ::testing::TestParamInfo<ReassemblyCase>& info) { return info.param.name; });

// The first ten bytes use 1001 to 1010, so 1011 is due when 1101 arrives, and the direction is
// given up. The SYN at 5000 discards that state along with the ten bytes held; otherwise the
// record from 5001 would come out shifted.
TEST(ReassemblyTest, NewSynStartsTheStreamAgainAfterAGap) {
    const Bytes stream = StreamOf(2);
    const Bytes first(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(R));
    const Result result = Trace(Capture({
        Frame({.sequence = 1000, .syn = true}),
        Frame({.sequence = 1001, .payload = Bytes(first.begin(), first.begin() + 10)}),
        Frame({.sequence = 1101, .payload = Bytes(first.begin() + 100, first.end())}),
        Frame({.sequence = 5000, .syn = true}),
        Frame({.sequence = 5001, .payload = first}),
    }));
    EXPECT_EQ(result.gaps, 1);
    ASSERT_EQ(result.records.size(), 1u);
    EXPECT_EQ(result.records[0].bytes, Record(0));
}

// With the server's port, the key's handshake before the records is passed over in each
// direction, split over segments or not; without it, or on a plain stream, nothing is.
TEST(ReassemblyTest, KeyHandshakeBeforeTheRecordsIsPassedOver) {
    const auto handshake = [](std::size_t size) {
        // The filler after the magic matches no byte of the records used here, so handshake bytes
        // leaking into a record would show.
        Bytes bytes(size, 0xee);
        std::copy(game::kHandshakeMagic.begin(), game::kHandshakeMagic.end(), bytes.begin());
        return bytes;
    };
    // The client sends two handshake messages, hello and proof, before its records; the server
    // sends one, the challenge. The reassembler therefore has to skip a different length in each
    // direction.
    Bytes toServer = handshake(game::kHelloSize);
    const Bytes proof = handshake(game::kProofSize);
    toServer.insert(toServer.end(), proof.begin(), proof.end());
    const Bytes records = StreamOf(2);
    toServer.insert(toServer.end(), records.begin(), records.end());
    Bytes toClient = handshake(game::kChallengeSize);
    toClient.insert(toClient.end(), records.begin(), records.begin() + static_cast<std::ptrdiff_t>(R));
    const std::uint32_t c = 7000;
    const Bytes file = Capture({
        Frame({.flow = kToServer, .sequence = 1000, .syn = true}),
        Frame({.flow = kToClient, .sequence = c, .syn = true}),
        Frame({.flow = kToServer, .sequence = 1001, .payload = Bytes(toServer.begin(), toServer.begin() + 3)}),
        Frame({.flow = kToServer, .sequence = 1004, .payload = Bytes(toServer.begin() + 3, toServer.end())}),
        Frame({.flow = kToClient, .sequence = c + 1, .payload = toClient}),
    });
    // 8000 is the server's port in both flows, and it tells the reassembler which side is the
    // client. Records come out in capture order: two to the server, then one to the client.
    const Result keyed = Trace(file, 8000);
    ASSERT_EQ(keyed.records.size(), 3u);
    EXPECT_EQ(keyed.records[0].bytes, Record(0));
    EXPECT_EQ(keyed.records[1].bytes, Record(1));
    EXPECT_EQ(keyed.records[2].flow, kToClient);
    EXPECT_EQ(keyed.records[2].bytes, Record(0));
    const Result unkeyed = Trace(file);
    ASSERT_FALSE(unkeyed.records.empty());
    // The first record read this way begins with the handshake's magic, so it cannot equal record
    // 0.
    EXPECT_NE(unkeyed.records[0].bytes, Record(0)) << "without the port every byte is a record's";
    // Knowing the port must not cost a stream without a handshake its first bytes.
    const Result plain = Trace(
        Capture({Frame({.sequence = 1000, .syn = true}), Frame({.sequence = 1001, .payload = StreamOf(2)})}), 8000);
    ASSERT_EQ(plain.records.size(), 2u);
    EXPECT_EQ(plain.records[0].bytes, Record(0));
}

TEST(ReassemblyTest, BareAcknowledgmentsCarryNothing) {
    // The empty segments carry the next sequence number due, before the record and after it (1001
    // and 1001 + R). They must neither count as a gap nor move the position.
    const Result result = Trace(Capture({
        Frame({.sequence = 1000, .syn = true}),
        Frame({.sequence = 1001}),
        Frame({.sequence = 1001, .payload = StreamOf(1)}),
        Frame({.sequence = 1001 + R}),
    }));
    EXPECT_EQ(result.gaps, 0);
    ASSERT_EQ(result.records.size(), 1u);
    EXPECT_EQ(result.records[0].bytes, Record(0));
}

TEST(TcpSegmentTest, ReadsEndpointsSequenceAndPayload) {
    const Bytes payload = {1, 2, 3};
    // The four bytes of the sequence number all differ, so a wrong byte order or offset shows up.
    const Bytes frame = Frame({.flow = kToClient, .sequence = 0x01020304, .payload = payload});
    const std::optional<TcpSegment> segment = ReadTcpSegment(frame);
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->flow, kToClient);
    EXPECT_EQ(segment->sequence, 0x01020304u);
    EXPECT_FALSE(segment->syn);
    EXPECT_EQ(Bytes(segment->payload.begin(), segment->payload.end()), payload);
}

TEST(TcpSegmentTest, EthernetPaddingIsNoPayload) {
    const Bytes payload = {7};
    // The IPv4 total length says 41 bytes, so the five zeros after them must not reach the
    // payload; in a stream they would shift every later record.
    const Bytes frame = Frame({.payload = payload, .padding = 5});
    const std::optional<TcpSegment> segment = ReadTcpSegment(frame);
    ASSERT_TRUE(segment);
    EXPECT_EQ(Bytes(segment->payload.begin(), segment->payload.end()), payload);
}

struct RejectedFrame {
    std::string name;
    Bytes frame;
};

// Each row holds a frame with one fault, for which ReadTcpSegment has to return nothing rather
// than read past the frame's end.
class RejectedFrameTest : public ::testing::TestWithParam<RejectedFrame> {};

TEST_P(RejectedFrameTest, CarriesNoSegment) { EXPECT_FALSE(ReadTcpSegment(GetParam().frame)); }

Bytes WithByte(Bytes frame, std::size_t at, std::uint8_t value) {
    // at() throws for an offset outside the frame, so a wrong offset fails loudly instead of
    // writing elsewhere.
    frame.at(at) = value;
    return frame;
}

Bytes Cut(Bytes frame, std::size_t size) {
    frame.resize(size);
    return frame;
}

// The sound frame the damaged ones start from: 14 + 20 + 20 + 4 = 58 bytes. The helpers take it by
// value, so it stays as it is.
const Bytes kGood = Frame({.payload = {1, 2, 3, 4}});
constexpr std::size_t kIp = kEthernetHeaderSize;
// Holds because Frame writes an IPv4 header without options; the TCP header then starts at 14 + 20
// = 34.
constexpr std::size_t kTcp = kEthernetHeaderSize + kIpv4MinimumHeaderSize;

// The cut frame has 53 bytes, one less than the three headers need. 0x44 claims a four-word IPv4
// header, 16 bytes, where 20 is the least. 0x4F and 0xF0 claim 60 bytes, but only 44 remain from
// the IPv4 header and 24 from the TCP header. The last row changes the low byte of the total
// length from 44 to 30, below the 40 that the two headers take.
INSTANTIATE_TEST_SUITE_P(
    Frames, RejectedFrameTest,
    ::testing::Values(RejectedFrame{"NotIpv4", Frame({.etherType = 0x86DD})},
                      RejectedFrame{"Udp", Frame({.protocol = 17})},
                      RejectedFrame{"ShorterThanTheHeaders", Cut(kGood, kTcp + kTcpMinimumHeaderSize - 1)},
                      RejectedFrame{"Ipv4HeaderLengthBelowMinimum", WithByte(kGood, kIp, 0x44)},
                      RejectedFrame{"Ipv4HeaderLengthPastTheFrame", WithByte(kGood, kIp, 0x4F)},
                      RejectedFrame{"TcpHeaderLengthPastTheFrame", WithByte(kGood, kTcp + kTcpHeaderLengthAt, 0xF0)},
                      RejectedFrame{"Ipv4TotalShorterThanTheHeaders",
                                    WithByte(kGood, kIp + kIpv4TotalLengthAt + 1, 30)}),
    [](const ::testing::TestParamInfo<RejectedFrame>& info) { return info.param.name; });

TEST(CaptureFileTest, NotAPcapFileIsRefused) {
    Bytes file = Capture({kGood});
    file[0] = 0xa1;  // the big-endian order
    int frames = 0;
    EXPECT_FALSE(ForEachCapturedFrame(file, [&](std::span<const std::uint8_t>) { ++frames; }));
    // One byte short of a file header. Neither refused file may hand out a frame, which the count
    // of 0 confirms.
    EXPECT_FALSE(ForEachCapturedFrame(Bytes(kCaptureFileHeaderSize - 1, 0), [&](auto) { ++frames; }));
    EXPECT_EQ(frames, 0);
}

TEST(CaptureFileTest, FramesInOrderAndACutLastFrameLeftOut) {
    const Bytes second = Frame({.payload = {9, 9}});
    Bytes file = Capture({kGood, second, kGood});
    // The third frame loses its last byte, as when a capture is stopped in the middle of a write.
    // It is left out, yet the call still returns true, so the whole frames before it stay usable.
    file.pop_back();
    std::vector<Bytes> frames;
    EXPECT_TRUE(ForEachCapturedFrame(
        file, [&](std::span<const std::uint8_t> frame) { frames.emplace_back(frame.begin(), frame.end()); }));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], kGood);
    EXPECT_EQ(frames[1], second);
}

// --- The printed line ---------------------------------------------------------------------------

TracedRecord Traced(const Flow& flow, const game::GameMessage& message) {
    // Encoding the message gives the same bytes a reassembled record would hold, so TraceLine is
    // tested without a capture.
    return {flow, game::EncodeGameMessage(message)};
}

struct LineCase {
    const char* name;
    TracedRecord record;
    std::string line;
    // The pattern scripts/lib/game_play.sh waits for (grep -E), written as it is there with the
    // client 10.77.0.13 and the alias "ann"; empty when the script reads no such line.
    std::string scriptPattern;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LineCase. Without it, a failure would print the row as raw bytes.
void PrintTo(const LineCase& row, std::ostream* out) { *out << row.name; }

class TraceLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(TraceLineTest, PrintsWhatTheGameScriptsRead) {
    const LineCase& row = GetParam();
    // The exact text is checked first; the pattern then shows that this same text is what the
    // script's search accepts.
    EXPECT_EQ(TraceLine(row.record), row.line);
    if (!row.scriptPattern.empty()) {
        // The extended grammar is the one grep -E uses, so the pattern can be copied without
        // changes. regex_search accepts a match anywhere in the line, as grep does, unless the
        // pattern has ^ or $.
        EXPECT_TRUE(std::regex_search(row.line, std::regex(row.scriptPattern, std::regex::extended)))
            << row.scriptPattern;
    }
}

game::GameMessage Over(std::int32_t result) {
    // No maker for a finished game is used here: the type is set first and the result filled in
    // after it.
    game::GameMessage message = game::MakeTypeOnly(game::GameOver);
    message.result = result;
    return message;
}

game::GameMessage Unknown() {
    game::GameMessage message = game::MakeTypeOnly(game::Disconnect);
    // 9 is a type that TraceLine has no name for, so it must print Unknown with the number instead
    // of failing or borrowing another name.
    message.type = 9;
    return message;
}

// The PlayerList pattern accepts "ann" only as a whole entry: in "bob,ann,cy" the optional groups
// take "bob," and ",cy", while "list=joann" would not match. Both GameStart rows are needed
// because the script's patterns differ: one wants movesFirst=1, the other takes either value.
// Changing a word, a space or the order of fields in TraceLine breaks the scripts too, so line and
// pattern have to change together.
INSTANTIATE_TEST_SUITE_P(
    Records, TraceLineTest,
    ::testing::Values(
        LineCase{"RegisterAlias", Traced(kToServer, game::MakeNameMessage(game::RegisterAlias, "ann")),
                 "10.77.0.13:40122 > 10.77.0.12:8000 RegisterAlias name=ann",
                 "^10.77.0.13:[0-9]+ > .* RegisterAlias name=ann$"},
        LineCase{"PlayerList", Traced(kToClient, game::MakePlayerList("bob,ann,cy")),
                 "10.77.0.12:8000 > 10.77.0.13:40122 PlayerList list=bob,ann,cy",
                 "> 10.77.0.13:[0-9]+ PlayerList list=(.*,)?ann(,.*)?$"},
        LineCase{"ChooseOpponent", Traced(kToServer, game::MakeNameMessage(game::ChooseOpponent, "bob")),
                 "10.77.0.13:40122 > 10.77.0.12:8000 ChooseOpponent name=bob", ""},
        LineCase{"GameStartFirst", Traced(kToClient, game::MakeGameStart("bob", 1, true)),
                 "10.77.0.12:8000 > 10.77.0.13:40122 GameStart name=bob token=1 movesFirst=1",
                 "> 10.77.0.13:[0-9]+ GameStart .*movesFirst=1$"},
        LineCase{"GameStartSecond", Traced(kToClient, game::MakeGameStart("bob", 0, false)),
                 "10.77.0.12:8000 > 10.77.0.13:40122 GameStart name=bob token=0 movesFirst=0",
                 "> 10.77.0.13:[0-9]+ GameStart "},
        LineCase{"Move", Traced(kToServer, game::MakeCellMessage(game::Move, 4)),
                 "10.77.0.13:40122 > 10.77.0.12:8000 Move cell=4", ""},
        LineCase{"OpponentMove", Traced(kToClient, game::MakeCellMessage(game::OpponentMove, 8)),
                 "10.77.0.12:8000 > 10.77.0.13:40122 OpponentMove cell=8", "> 10.77.0.13:[0-9]+ OpponentMove cell="},
        LineCase{"GameOverWon", Traced(kToClient, Over(game::Won)),
                 "10.77.0.12:8000 > 10.77.0.13:40122 GameOver result=1",
                 "^.* > 10.77.0.13:[0-9]+ GameOver result=([0-9]+)$"},
        LineCase{"GameOverDraw", Traced(kToClient, Over(game::Draw)),
                 "10.77.0.12:8000 > 10.77.0.13:40122 GameOver result=0", " GameOver "},
        LineCase{"Disconnect", Traced(kToServer, game::MakeTypeOnly(game::Disconnect)),
                 "10.77.0.13:40122 > 10.77.0.12:8000 Disconnect type=7", ""},
        LineCase{"UnknownType", Traced(kToServer, Unknown()), "10.77.0.13:40122 > 10.77.0.12:8000 Unknown type=9", ""}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gametrace
