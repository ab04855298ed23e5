/*
 * Pins down the bytes exchanged with the directory, from both ends. The builders for register,
 * resolve and reply datagrams are compared with literal byte strings, and the two readers are run
 * over tables of good and malformed input. The reply reader sorts by received length and port into
 * answer, ignore or ask again; the request parser yields a kind with name and port, or a reason
 * for refusing. Text datagrams are padded with NULs to the full datagram size.
 */
#include "game/protocol/DirectoryDatagram.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace game {
namespace {

// Makes a datagram of exactly `size` bytes: text shorter than that is followed by NULs, longer
// text is cut. Bytes("REGISTER:x:1", 13) holds 12 characters and a single NUL.
std::vector<std::uint8_t> Bytes(std::string_view text, std::size_t size = kDirectoryDatagramSize) {
    std::vector<std::uint8_t> bytes(size, 0);
    std::memcpy(bytes.data(), text.data(), std::min(size, text.size()));
    return bytes;
}

TEST(DirectoryDatagram, RegisterIsFiftyBytesWithNameAndPort) {
    const DirectoryDatagram d = BuildRegisterDatagram(kGameServiceName, kDefaultGamePort);
    EXPECT_EQ(std::vector<std::uint8_t>(d.begin(), d.end()), Bytes("REGISTER:GameServer:8000"));
}

TEST(DirectoryDatagram, ResolveIsFiftyBytesWithName) {
    const DirectoryDatagram d = BuildResolveDatagram(kGameServiceName);
    EXPECT_EQ(std::vector<std::uint8_t>(d.begin(), d.end()), Bytes("RESOLVE:GameServer"));
}

TEST(DirectoryDatagram, ReplyHoldsAddressInNetworkOrderAndPortLittleEndian) {
    const ResolveReply r = BuildResolveReply(shell::Ipv4Address{{10, 0, 0, 5}}, 8000);
    // 8000 is 0x1F40, so its low byte 0x40 comes first; the address bytes stay in the order they
    // are written in.
    EXPECT_EQ(std::vector<std::uint8_t>(r.begin(), r.end()),
              (std::vector<std::uint8_t>{10, 0, 0, 5, 0x40, 0x1F, 0, 0}));
}

struct ReplyCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    // The received length, passed separately from the buffer: the "nine bytes" row pairs 9 with a
    // buffer of 8, standing for a datagram longer than a reply.
    long size;
    ReplyKind kind;
};

class ResolveReplyReading : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ResolveReplyReading, SortsByLengthAndPort) {
    const ReplyCase& c = GetParam();
    EXPECT_EQ(ReadResolveReply(c.bytes, c.size).kind, c.kind) << c.what;
}

// Lengths 1 to 7 are ignored, while 0 and 9 lead to asking again, so a wrong length alone does not
// decide the outcome. At the right length of 8 a zero port is still no answer.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveReplyReading,
    ::testing::Values(ReplyCase{"empty", {}, 0, ReplyKind::AskAgain}, ReplyCase{"one byte", {1}, 1, ReplyKind::Ignore},
                      ReplyCase{"seven bytes", {1, 2, 3, 4, 5, 6, 7}, 7, ReplyKind::Ignore},
                      ReplyCase{"port zero", {10, 0, 0, 5, 0, 0, 0, 0}, 8, ReplyKind::Ignore},
                      ReplyCase{"answer", {10, 0, 0, 5, 0x40, 0x1F, 0, 0}, 8, ReplyKind::Answer},
                      ReplyCase{"nine bytes", {10, 0, 0, 5, 0x40, 0x1F, 0, 0}, 9, ReplyKind::AskAgain}));

TEST(DirectoryDatagram, AnswerCarriesAddressAndPort) {
    // 70000 is 0x11170 and does not fit in 16 bits. It must come back whole, which shows that the
    // reply's port uses more than two of its four bytes; cut to 16 bits it would read 4464.
    const ResolveReply r = BuildResolveReply(shell::Ipv4Address{{192, 168, 1, 20}}, 70000);
    const ReplyReading reading = ReadResolveReply(r, 8);
    EXPECT_EQ(reading.address, (shell::Ipv4Address{{192, 168, 1, 20}}));
    EXPECT_EQ(reading.port, 70000u);
}

struct RequestCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    // For Invalid rows the name and port below are placeholders that the test does not compare;
    // for Resolve rows the port must read as 0.
    RequestKind kind;
    std::string name;
    std::uint16_t port;
};

class DirectoryRequestParsing : public ::testing::TestWithParam<RequestCase> {};

TEST_P(DirectoryRequestParsing, ReadsOrRejectsWithReason) {
    const RequestCase& c = GetParam();
    const DirectoryRequest request = ParseDirectoryRequest(c.bytes);
    EXPECT_EQ(request.kind, c.kind) << c.what;
    if (c.kind == RequestKind::Invalid) {
        // Only the presence of a reason is required, so its wording can change without touching
        // the table.
        EXPECT_FALSE(request.whyInvalid.empty()) << c.what;
    } else {
        EXPECT_EQ(request.name, c.name) << c.what;
        EXPECT_EQ(request.port, c.port) << c.what;
    }
}

// A register request needs a non-empty name and a decimal port from 1 to 65535; 65536 is refused
// rather than wrapped to 0. The short datagram shows that one NUL after the text is enough and the
// full 50 bytes are not required. The 25-digit row has 20 + 25 = 45 characters, so its NULs are
// still there and the port itself is what gets refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectoryRequestParsing,
    ::testing::Values(
        RequestCase{"register", Bytes("REGISTER:GameServer:8000"), RequestKind::Register, "GameServer", 8000},
        RequestCase{"register short datagram", Bytes("REGISTER:x:1", 13), RequestKind::Register, "x", 1},
        RequestCase{"resolve", Bytes("RESOLVE:GameServer"), RequestKind::Resolve, "GameServer", 0},
        RequestCase{"wrong prefix", Bytes("HELLO:GameServer"), RequestKind::Invalid, "", 0},
        RequestCase{"no NUL in 50 bytes", std::vector<std::uint8_t>(60, 'R'), RequestKind::Invalid, "", 0},
        RequestCase{"empty datagram", {}, RequestKind::Invalid, "", 0},
        RequestCase{"port zero", Bytes("REGISTER:GameServer:0"), RequestKind::Invalid, "", 0},
        RequestCase{"port too large", Bytes("REGISTER:GameServer:65536"), RequestKind::Invalid, "", 0},
        // More digits than any number type holds: refused, not read into an overflow.
        RequestCase{"port of 25 digits", Bytes("REGISTER:GameServer:" + std::string(25, '9')), RequestKind::Invalid, "",
                    0},
        RequestCase{"port not digits", Bytes("REGISTER:GameServer:80x0"), RequestKind::Invalid, "", 0},
        RequestCase{"port missing", Bytes("REGISTER:GameServer"), RequestKind::Invalid, "", 0},
        RequestCase{"empty register name", Bytes("REGISTER::8000"), RequestKind::Invalid, "", 0},
        RequestCase{"empty resolve name", Bytes("RESOLVE:"), RequestKind::Invalid, "", 0}));

}  // namespace
}  // namespace game
