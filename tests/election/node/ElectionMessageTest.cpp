// The election datagram's bytes and the order of identities.

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "election/node/ElectionMessage.h"
#include "election/node/NodeIdentity.h"

namespace election {
namespace {

// The type's number goes into the first byte and the other three stay zero: a trigger is 1 and
// becomes 01 00 00 00. Big-endian order would give 00 00 00 01.
TEST(ElectionMessage, TypesEncodeLittleEndian) {
    EXPECT_EQ(EncodeElectionMessage(ElectionMessageType::MasterHeartbeatMessage),
              (ElectionMessage{0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(EncodeElectionMessage(ElectionMessageType::ElectionTriggerMessage),
              (ElectionMessage{0x01, 0x00, 0x00, 0x00}));
}

// The two optionals go empty for different reasons: messageType when the length is not four, known
// also when four bytes hold a number that is no type, such as 2.
struct ReadRow {
    std::vector<std::uint8_t> bytes;
    std::optional<std::uint32_t> messageType;
    std::optional<ElectionMessageType> known;
};

void PrintTo(const ReadRow& row, std::ostream* os) {
    *os << row.bytes.size() << " bytes:";
    // The cast makes the stream print a number; a std::uint8_t would come out as a character.
    for (std::uint8_t byte : row.bytes) *os << ' ' << static_cast<int>(byte);
}

class ReadMessageTypeRows : public ::testing::TestWithParam<ReadRow> {};

TEST_P(ReadMessageTypeRows, OnlyFourBytesCarryAType) {
    const ReadRow& row = GetParam();
    const std::optional<std::uint32_t> value = ReadMessageType(row.bytes);
    EXPECT_EQ(value, row.messageType);
    EXPECT_EQ(value ? ToElectionMessageType(*value) : std::nullopt, row.known);
}

// The bytes 0, 0, 0, 1 tell the byte orders apart: little-endian they are 1 << 24 = 16777216 and
// no known type, big-endian they would be 1 and pass for a trigger.
INSTANTIATE_TEST_SUITE_P(Datagrams, ReadMessageTypeRows,
                         ::testing::Values(ReadRow{{0, 0, 0, 0}, 0u, ElectionMessageType::MasterHeartbeatMessage},
                                           ReadRow{{1, 0, 0, 0}, 1u, ElectionMessageType::ElectionTriggerMessage},
                                           ReadRow{{0, 0, 0, 1}, 16777216u, std::nullopt},
                                           ReadRow{{2, 0, 0, 0}, 2u, std::nullopt},
                                           ReadRow{{0xff, 0xff, 0xff, 0xff}, 0xffffffffu, std::nullopt},
                                           ReadRow{{}, std::nullopt, std::nullopt},
                                           ReadRow{{1}, std::nullopt, std::nullopt},
                                           ReadRow{{1, 0, 0}, std::nullopt, std::nullopt},
                                           ReadRow{{1, 0, 0, 0, 0}, std::nullopt, std::nullopt}));

struct OrderRow {
    shell::Ipv4Address heavier;
    shell::Ipv4Address lighter;
};

void PrintTo(const OrderRow& row, std::ostream* os) {
    *os << shell::FormatDotted(row.heavier) << " over " << shell::FormatDotted(row.lighter);
}

class IdentityOrder : public ::testing::TestWithParam<OrderRow> {};

TEST_P(IdentityOrder, FourthOctetDecidesFirst) {
    const OrderRow& row = GetParam();
    EXPECT_TRUE(Outweighs(row.heavier, row.lighter));
    EXPECT_FALSE(Outweighs(row.lighter, row.heavier));
    // The order is strict: an address does not outweigh itself.
    EXPECT_FALSE(Outweighs(row.heavier, row.heavier));
}

// In the first pair 5 beats 3 although the third octets, 1 and 2, say the opposite. The last pair
// needs an unsigned comparison: as a signed 32-bit value, an address ending in 128 would be
// negative and lose to 127.
INSTANTIATE_TEST_SUITE_P(Pairs, IdentityOrder,
                         ::testing::Values(OrderRow{{{10, 0, 1, 5}}, {{10, 0, 2, 3}}},
                                           OrderRow{{{192, 168, 1, 20}}, {{192, 168, 1, 7}}},
                                           OrderRow{{{10, 0, 0, 9}}, {{11, 0, 0, 8}}},
                                           OrderRow{{{0, 0, 0, 128}}, {{255, 255, 255, 127}}}));

TEST(IdentityValue, AddressBytesReadLittleEndianAsUnsigned) {
    // The first octet is the lowest byte and the fourth the highest: 10 + 65536 + 83886080 =
    // 83951626.
    EXPECT_EQ(IdentityValue({{10, 0, 1, 5}}), 10u + (1u << 16) + (5u << 24));
    EXPECT_EQ(IdentityValue({{255, 255, 255, 255}}), 0xffffffffu);
}

}  // namespace
}  // namespace election
