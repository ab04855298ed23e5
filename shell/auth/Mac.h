#pragma once
// The message authentication code: keyed BLAKE2b with a 16-byte tag over the concatenation of
// the parts given, compared in constant time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "shell/auth/Key.h"

namespace shell::auth {

inline constexpr std::size_t kTagBytes = 16;
using Tag = std::array<std::uint8_t, kTagBytes>;
using MacParts = std::initializer_list<std::span<const std::uint8_t>>;

struct Mac {
    static Tag Compute(const Key& key, MacParts parts);
    // False also when `tag` is not kTagBytes long.
    static bool Verify(const Key& key, MacParts parts, std::span<const std::uint8_t> tag);
};

}  // namespace shell::auth
