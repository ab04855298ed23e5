// A key's identifier, its secure copy, and the ring's rule: the first signs, each verifies.

#include "shell/auth/Key.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "shell/auth/KeyRing.h"
#include "tests/shell/auth/KeyTestBytes.h"

namespace shell::auth {
namespace {

using namespace testing_keys;

// Checks keys and the ring with the fixed keys of KeyTestBytes.h. The expected identifiers are
// constants worked out elsewhere, so a change to the hash, its label or the bytes taken fails here
// instead of agreeing with itself. The ring tests rest on the order of Add, which decides the
// signer.
TEST(KeyId, IsTheFirstTwoBytesOfTheLabelledHash) {
    EXPECT_EQ(DeriveKeyId(CountingBytes()), kCountingId);
    EXPECT_EQ(DeriveKeyId(FilledBytes(0xff)), kOnesId);
    EXPECT_EQ(DeriveKeyId(FilledBytes(0)), kZeroId);
}

TEST(KeyId, IsFormattedAsFourLowercaseDigits) {
    EXPECT_EQ(FormatKeyId(0xee7e), "ee7e");
    // Small values are padded: 0x000a gives 000a, not a.
    EXPECT_EQ(FormatKeyId(0x000a), "000a");
    EXPECT_EQ(FormatKeyId(0xffff), "ffff");
}

TEST(Key, HoldsItsBytesAndIdentifier) {
    const Key key = MakeKey(CountingBytes());
    EXPECT_EQ(key.Id(), kCountingId);
    const auto bytes = key.Bytes();
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), CountingBytes().begin()));
}

TEST(Key, GeneratedKeysDiffer) {
    const std::optional<Key> first = Key::Generate();
    const std::optional<Key> second = Key::Generate();
    // Generate can come back empty, so both results are checked before they are dereferenced.
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(std::equal(first->Bytes().begin(), first->Bytes().end(), second->Bytes().begin()));
    EXPECT_EQ(first->Id(), DeriveKeyId(first->Bytes()));
}

TEST(Key, MovedKeyKeepsItsBytes) {
    Key key = MakeKey(CountingBytes());
    Key moved = std::move(key);
    EXPECT_EQ(moved.Id(), kCountingId);
    // The last counting byte, at index 31, is 31, so the key arrived at full length.
    EXPECT_EQ(moved.Bytes()[31], 31);
    // Assigning over a live key must replace its identifier along with its bytes.
    Key other = MakeKey(FilledBytes(0));
    other = std::move(moved);
    EXPECT_EQ(other.Id(), kCountingId);
}

TEST(KeyRing, FirstKeySignsAndEachIsFound) {
    KeyRing ring;
    EXPECT_TRUE(ring.Empty());
    // An empty ring has no signer, so callers must be ready for null.
    EXPECT_EQ(ring.Signer(), nullptr);
    ASSERT_TRUE(ring.Add(MakeKey(CountingBytes())));
    ASSERT_TRUE(ring.Add(MakeKey(FilledBytes(0xff))));
    EXPECT_EQ(ring.Size(), 2u);
    ASSERT_NE(ring.Signer(), nullptr);
    EXPECT_EQ(ring.Signer()->Id(), kCountingId);
    ASSERT_NE(ring.Find(kOnesId), nullptr);
    EXPECT_EQ(ring.Find(kOnesId)->Id(), kOnesId);
    EXPECT_EQ(ring.Find(kZeroId), nullptr);
}

TEST(KeyRing, RefusesAThirdKeyAndTheSameKeyTwice) {
    KeyRing ring;
    ASSERT_TRUE(ring.Add(MakeKey(CountingBytes())));
    // There is still room here, so the refusal is due to the repeated key.
    EXPECT_FALSE(ring.Add(MakeKey(CountingBytes())));
    ASSERT_TRUE(ring.Add(MakeKey(FilledBytes(0xff))));
    // This key is new, so here the limit of two refuses it, and the ring stays as it was.
    EXPECT_FALSE(ring.Add(MakeKey(FilledBytes(0))));
    EXPECT_EQ(ring.Size(), 2u);
    EXPECT_EQ(ring.Find(kZeroId), nullptr);
}

}  // namespace
}  // namespace shell::auth
