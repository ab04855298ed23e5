/*
 * Hashes the key and the parts into a tag, and checks a tag by computing it afresh.
 */
#include "shell/auth/Mac.h"

#include <sodium.h>

namespace shell::auth {

Tag Mac::Compute(const Key& key, MacParts parts) {
    crypto_generichash_state state;
    const auto bytes = key.Bytes();
    crypto_generichash_init(&state, bytes.data(), bytes.size(), kTagBytes);
    // Parts are joined without lengths between them: {"ab", "c"} and {"a", "bc"} give the same
    // tag, so callers need a layout that fixes the borders.
    for (const auto& part : parts) crypto_generichash_update(&state, part.data(), part.size());
    Tag tag{};
    crypto_generichash_final(&state, tag.data(), tag.size());
    // The state holds the key's padded block.
    sodium_memzero(&state, sizeof state);
    return tag;
}

bool Mac::Verify(const Key& key, MacParts parts, std::span<const std::uint8_t> tag) {
    // The comparison below reads kTagBytes from both sides, so a shorter tag must be turned away
    // first.
    if (tag.size() != kTagBytes) return false;
    const Tag expected = Compute(key, parts);
    return sodium_memcmp(expected.data(), tag.data(), kTagBytes) == 0;
}

}  // namespace shell::auth
