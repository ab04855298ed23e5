#pragma once
// Keys of known bytes for the tests, with their identifiers worked out apart from the code under
// test (BLAKE2b-256 of "nnc key id" and the key, by Python's hashlib).

#include <array>
#include <cstdint>
#include <string_view>

#include "shell/auth/Key.h"

namespace shell::auth::testing_keys {

inline std::array<std::uint8_t, kKeyBytes> CountingBytes() {
    std::array<std::uint8_t, kKeyBytes> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

inline std::array<std::uint8_t, kKeyBytes> FilledBytes(std::uint8_t value) {
    std::array<std::uint8_t, kKeyBytes> bytes{};
    bytes.fill(value);
    return bytes;
}

inline constexpr std::string_view kCountingHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
inline constexpr KeyId kCountingId = 0xee7e;
inline constexpr std::string_view kOnesHex = "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff";
inline constexpr KeyId kOnesId = 0xd365;
inline constexpr std::string_view kZeroHex = "0000000000000000000000000000000000000000000000000000000000000000";
inline constexpr KeyId kZeroId = 0xd994;

inline Key MakeKey(const std::array<std::uint8_t, kKeyBytes>& bytes) { return *Key::FromBytes(bytes); }

}  // namespace shell::auth::testing_keys
