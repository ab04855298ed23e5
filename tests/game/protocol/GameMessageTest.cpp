/*
 * Fixes the binary layout of the game record and the rules for its text fields. One table encodes
 * messages with a single field set and compares the whole record byte by byte; the remaining tests
 * decode records, either freshly encoded or filled by hand, to show where text ends. The offsets
 * in the table are written as plain numbers, so moving a field in the record breaks the test even
 * if encoder and decoder still agree.
 */
#include "game/protocol/GameMessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace game {
namespace {

struct FieldCase {
    const char* what;
    GameMessage message;
    std::size_t offset;
    // The expected bytes from `offset` on. They may be shorter than the field, since the rest of
    // the record is expected to be zero.
    std::vector<std::uint8_t> bytes;
};

// Takes a plain integer rather than a message type, so that values outside the named types, such
// as -1 and 0x01020304, can show sign and byte order.
GameMessage WithType(std::int32_t type) {
    GameMessage m;
    m.type = type;
    return m;
}

// Takes a plain function pointer, so the lambdas in the table must not capture anything. The
// fields `set` leaves alone keep their defaults, which must encode as zero for the layout check to
// hold.
GameMessage With(void (*set)(GameMessage&)) {
    GameMessage m;
    set(m);
    return m;
}

class RecordLayout : public ::testing::TestWithParam<FieldCase> {};

// Each field lands at its offset, little-endian, and every other byte of the record stays zero.
TEST_P(RecordLayout, FieldAtItsOffsetAndNothingElse) {
    const FieldCase& c = GetParam();
    const GameRecord record = EncodeGameMessage(c.message);
    for (std::size_t i = 0; i < kGameMessageSize; ++i) {
        const bool inField = i >= c.offset && i < c.offset + c.bytes.size();
        // For "cell 8" the offset is 180, so bytes 180 to 183 are compared with 8, 0, 0, 0 and the
        // other 192 with 0. This also catches text that spills over: an uncut 20-character name
        // from offset 4 would reach byte 23, inside the player list.
        const std::uint8_t expected = inField ? c.bytes[i - c.offset] : 0;
        EXPECT_EQ(record[i], expected) << c.what << " byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, RecordLayout,
    ::testing::Values(FieldCase{"type 7", WithType(Disconnect), 0, {7, 0, 0, 0}},
                      FieldCase{"type -1", WithType(-1), 0, {0xFF, 0xFF, 0xFF, 0xFF}},
                      FieldCase{"type 0x01020304", WithType(0x01020304), 0, {4, 3, 2, 1}},
                      FieldCase{"name", With([](GameMessage& m) { m.name = "ann"; }), 4, {'a', 'n', 'n'}},
                      FieldCase{"name cut to 15",
                                With([](GameMessage& m) { m.name = "abcdefghijklmnopqrst"; }),
                                4,
                                {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 0}},
                      FieldCase{"playerList", With([](GameMessage& m) { m.playerList = "a,b"; }), 20, {'a', ',', 'b'}},
                      FieldCase{"cell 8", With([](GameMessage& m) { m.cell = 8; }), 180, {8, 0, 0, 0}},
                      FieldCase{"cell -1", With([](GameMessage& m) { m.cell = -1; }), 180, {0xFF, 0xFF, 0xFF, 0xFF}},
                      FieldCase{"result Lost", With([](GameMessage& m) { m.result = Lost; }), 184, {2, 0, 0, 0}},
                      FieldCase{"token 1", With([](GameMessage& m) { m.token = 1; }), 188, {1, 0, 0, 0}},
                      FieldCase{"movesFirst", With([](GameMessage& m) { m.movesFirst = 1; }), 192, {1}}));

TEST(GameMessageCodec, RoundTripKeepsEveryField) {
    // The start message brings type, name, token and first-move flag; the three assignments below
    // fill the other fields, so that none is left at zero, where a lost field would go unnoticed.
    GameMessage m = MakeGameStart("opponent", 1, true);
    m.playerList = "x,y,z";
    m.cell = 4;
    m.result = Won;
    const GameRecord record = EncodeGameMessage(m);
    const GameMessage back = DecodeGameMessage(record);
    EXPECT_EQ(back.type, GameStart);
    EXPECT_EQ(back.name, "opponent");
    EXPECT_EQ(back.playerList, "x,y,z");
    EXPECT_EQ(back.cell, 4);
    EXPECT_EQ(back.result, Won);
    EXPECT_EQ(back.token, 1);
    EXPECT_EQ(back.movesFirst, 1);
}

// A peer may fill a text field to its last byte without a NUL: the text ends at the field's end
// and never runs into the next field.
TEST(GameMessageCodec, TextWithoutNulStopsAtFieldEnd) {
    GameRecord record{};
    std::memset(record.data() + kNameOffset, 'n', kNameFieldSize);
    std::memset(record.data() + kPlayerListOffset, 'p', kPlayerListFieldSize);
    // The cell follows the player list directly (20 + 160 = 180), so a decoder that read on past
    // the list would append this 'c'.
    record[kCellOffset] = 'c';
    const GameMessage m = DecodeGameMessage(record);
    // All 16 bytes are kept here, although the encoder itself writes at most 15 characters and a
    // NUL.
    EXPECT_EQ(m.name, std::string(kNameFieldSize, 'n'));
    EXPECT_EQ(m.playerList, std::string(kPlayerListFieldSize, 'p'));
}

TEST(GameMessageCodec, TextEndsAtFirstNul) {
    GameRecord record{};
    // The array is 9 bytes long with its closing NUL and fits the 16-byte name field; "junk"
    // stands for leftovers after the text's end.
    const char name[] = "bob\0junk";
    std::memcpy(record.data() + kNameOffset, name, sizeof name);
    EXPECT_EQ(DecodeGameMessage(record).name, "bob");
}

TEST(GameMessageCodec, FifteenCharacterAliasKeepsNulInSixteenthByte) {
    const GameRecord record = EncodeGameMessage(MakeNameMessage(RegisterAlias, "fifteen-chars-1"));
    EXPECT_EQ(record[kNameOffset + 14], '1');
    EXPECT_EQ(record[kNameOffset + 15], 0);
    EXPECT_EQ(DecodeGameMessage(record).name, "fifteen-chars-1");
}

TEST(GameMessageCodec, PlayerListOfTenFullAliasesFits) {
    std::string list;
    for (int i = 0; i < 10; ++i) {
        if (i > 0) list += ',';
        list += std::string(kMaxAliasLength, static_cast<char>('a' + i));
    }
    // Ten aliases of 15 characters and nine commas make 150 + 9 = 159, leaving exactly one byte of
    // the 160-byte field for the NUL. A longer alias or an eleventh player would no longer fit.
    ASSERT_EQ(list.size(), 159u);
    const GameRecord record = EncodeGameMessage(MakePlayerList(list));
    EXPECT_EQ(record[kPlayerListOffset + 159], 0);
    EXPECT_EQ(DecodeGameMessage(record).playerList, list);
}

}  // namespace
}  // namespace game
