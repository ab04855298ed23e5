#pragma once
// One shared key: 32 bytes in memory of the library's own (kept out of swap and core dumps,
// guarded by pages that fault, wiped on release), read-only once made, never printed. Its
// identifier is derived from it, so a datagram names the key it was made with without showing it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace shell::auth {

inline constexpr std::size_t kKeyBytes = 32;
using KeyId = std::uint16_t;

class Key {
public:
    // A key of fresh random bytes from the kernel; nothing when secure memory is refused.
    [[nodiscard]] static std::optional<Key> Generate();
    // A key of the given bytes (from a key file or a test); nothing when secure memory is refused.
    [[nodiscard]] static std::optional<Key> FromBytes(std::span<const std::uint8_t, kKeyBytes> bytes);

    Key(Key&& other) noexcept;
    Key& operator=(Key&& other) noexcept;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key();

    KeyId Id() const { return id_; }
    // For the MAC and the key file's writer only.
    std::span<const std::uint8_t, kKeyBytes> Bytes() const;

private:
    explicit Key(std::uint8_t* bytes);
    std::uint8_t* bytes_ = nullptr;  // sodium_malloc'd, read-only after construction
    KeyId id_ = 0;
};

// The first two bytes of BLAKE2b-256("nnc key id" || key), big-endian.
KeyId DeriveKeyId(std::span<const std::uint8_t, kKeyBytes> bytes);
// Four lowercase hexadecimal digits, as the key file and the lines name a key.
std::string FormatKeyId(KeyId id);
// The reverse of FormatKeyId: exactly four lowercase hexadecimal digits.
[[nodiscard]] std::optional<KeyId> ParseKeyId(std::string_view text);

}  // namespace shell::auth
