/*
 * Checks the queue of unsent bytes by filling it with counting patterns, so that a lost, repeated
 * or reordered byte shows up as a wrong value and not just as a wrong size.
 */
#include "game/server/PendingOutput.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace game::server {
namespace {

// Values wrap after 255, so the byte at offset n is (start + n) modulo 256.
std::vector<std::uint8_t> Counting(std::size_t size, std::uint8_t start) {
    std::vector<std::uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), start);
    return bytes;
}

TEST(PendingOutputTest, KeepsOrderAcrossPartialConsumes) {
    PendingOutput pending;
    ASSERT_TRUE(pending.Append(Counting(10, 0)));
    pending.Consume(4);
    ASSERT_TRUE(pending.Append(Counting(5, 10)));
    const std::vector<std::uint8_t> expected = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    EXPECT_EQ(std::vector<std::uint8_t>(pending.Data().begin(), pending.Data().end()), expected);
    // Only 11 bytes are left; consuming more than that empties the queue.
    pending.Consume(100);
    EXPECT_TRUE(pending.IsEmpty());
}

TEST(PendingOutputTest, RefusesWhatWouldPassTheBoundAndKeepsWhatItHas) {
    PendingOutput pending;
    ASSERT_TRUE(pending.Append(Counting(kMaxPendingOutputBytes - 1, 0)));
    // One byte would fit, but an append is taken whole or not at all.
    EXPECT_FALSE(pending.Append(Counting(2, 0)));
    EXPECT_EQ(pending.Size(), kMaxPendingOutputBytes - 1);
    EXPECT_TRUE(pending.Append(Counting(1, 7)));
    EXPECT_EQ(pending.Data().back(), 7);
}

// Sent bytes at the front do not count against the bound.
TEST(PendingOutputTest, ConsumedBytesMakeRoomAgain) {
    PendingOutput pending;
    ASSERT_TRUE(pending.Append(Counting(kMaxPendingOutputBytes, 0)));
    pending.Consume(kMaxPendingOutputBytes - 3);
    ASSERT_TRUE(pending.Append(Counting(100, 50)));
    ASSERT_EQ(pending.Size(), 103u);
    // The pattern began at 0, so the first byte kept equals its old offset modulo 256.
    const auto expectedFirst = static_cast<std::uint8_t>(kMaxPendingOutputBytes - 3);
    EXPECT_EQ(pending.Data()[0], expectedFirst);
    EXPECT_EQ(pending.Data()[3], 50);
    // The last of the 100 new bytes is 50 + 99 = 149.
    EXPECT_EQ(pending.Data().back(), 149);
}

}  // namespace
}  // namespace game::server
