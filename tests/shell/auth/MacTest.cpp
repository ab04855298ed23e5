// The MAC: keyed BLAKE2b-128 over the parts in order, checked against a value worked out by
// Python's hashlib, and a verify that takes no other tag.

#include "shell/auth/Mac.h"

#include <gtest/gtest.h>

#include <string_view>

#include "tests/shell/auth/KeyTestBytes.h"

namespace shell::auth {
namespace {

using namespace testing_keys;

std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// blake2b(b"hello", key=bytes(range(32)), digest_size=16)
constexpr Tag kHelloTag{0xb6, 0xcd, 0x31, 0xb2, 0x10, 0x0d, 0x03, 0x6e, 0x7b, 0xfa, 0x83, 0x4e, 0x88, 0xe5, 0xb0, 0x54};

TEST(Mac, MatchesKeyedBlake2b) {
    const Key key = MakeKey(CountingBytes());
    EXPECT_EQ(Mac::Compute(key, {Bytes("hello")}), kHelloTag);
    EXPECT_EQ(Mac::Compute(key, {Bytes("he"), Bytes(""), Bytes("llo")}), kHelloTag);
}

TEST(Mac, VerifiesOnlyItsOwnTag) {
    const Key key = MakeKey(CountingBytes());
    const Key other = MakeKey(FilledBytes(0));
    EXPECT_TRUE(Mac::Verify(key, {Bytes("hello")}, kHelloTag));
    EXPECT_FALSE(Mac::Verify(other, {Bytes("hello")}, kHelloTag));
    EXPECT_FALSE(Mac::Verify(key, {Bytes("hellp")}, kHelloTag));
    for (std::size_t i = 0; i < kTagBytes; ++i) {
        Tag flipped = kHelloTag;
        flipped[i] ^= 0x01;
        EXPECT_FALSE(Mac::Verify(key, {Bytes("hello")}, flipped)) << "byte " << i;
    }
    EXPECT_FALSE(Mac::Verify(key, {Bytes("hello")}, std::span(kHelloTag).first(kTagBytes - 1)));
    std::array<std::uint8_t, kTagBytes + 1> longer{};
    std::copy(kHelloTag.begin(), kHelloTag.end(), longer.begin());
    EXPECT_FALSE(Mac::Verify(key, {Bytes("hello")}, longer));
}

}  // namespace
}  // namespace shell::auth
