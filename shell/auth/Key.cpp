/*
 * Makes, holds and names keys kept in libsodium's guarded memory. Generate and FromBytes both
 * allocate writable memory, fill it and hand it to the private constructor, which derives the
 * identifier and then makes the bytes read-only. Each Key is the sole owner of its memory: a move
 * hands the pointer over, and the destructor frees whatever is left.
 */
#include "shell/auth/Key.h"

#include <sodium.h>

#include <array>
#include <cstring>
#include <string_view>
#include <utility>

#include "shell/auth/Sodium.h"

namespace shell::auth {

namespace {

constexpr std::string_view kKeyIdLabel = "nnc key id";
constexpr std::size_t kKeyIdHashBytes = 32;
constexpr std::size_t kKeyIdDigits = 4;

// Secure memory for one key, writable until the caller makes it read-only; nullptr if refused.
std::uint8_t* AllocateKeyBytes() {
    // libsodium has to be initialised before its allocator is used, so every key passes through
    // here.
    if (!StartSodium()) return nullptr;
    return static_cast<std::uint8_t*>(sodium_malloc(kKeyBytes));
}

}  // namespace

KeyId DeriveKeyId(std::span<const std::uint8_t, kKeyBytes> bytes) {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, kKeyIdHashBytes);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(kKeyIdLabel.data()), kKeyIdLabel.size());
    crypto_generichash_update(&state, bytes.data(), bytes.size());
    std::array<std::uint8_t, kKeyIdHashBytes> hash{};
    crypto_generichash_final(&state, hash.data(), hash.size());
    // The hash state has absorbed the key, so it is wiped as the key itself would be.
    sodium_memzero(&state, sizeof state);
    // Hash bytes 3f and 2a give 0x3f2a, whatever the machine's byte order.
    return static_cast<KeyId>((hash[0] << 8) | hash[1]);
}

std::string FormatKeyId(KeyId id) {
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string text(4, '0');
    // Fills from the last digit back: 0x3f2a writes a, 2, f, 3, and a small id such as 0x2a keeps
    // its leading zeros, 002a.
    for (int i = 3; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = kDigits[id & 0xF];
        id = static_cast<KeyId>(id >> 4);
    }
    return text;
}

std::optional<KeyId> ParseKeyId(std::string_view text) {
    // Four digits of four bits fill a KeyId exactly, so the shift below cannot lose a digit.
    if (text.size() != kKeyIdDigits) return std::nullopt;
    KeyId id = 0;
    for (char c : text) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            return std::nullopt;
        }
        id = static_cast<KeyId>((id << 4) | digit);
    }
    return id;
}

std::optional<Key> Key::Generate() {
    std::uint8_t* bytes = AllocateKeyBytes();
    if (bytes == nullptr) return std::nullopt;
    randombytes_buf(bytes, kKeyBytes);
    return Key(bytes);
}

std::optional<Key> Key::FromBytes(std::span<const std::uint8_t, kKeyBytes> source) {
    std::uint8_t* bytes = AllocateKeyBytes();
    if (bytes == nullptr) return std::nullopt;
    std::memcpy(bytes, source.data(), kKeyBytes);
    return Key(bytes);
}

Key::Key(std::uint8_t* bytes) : bytes_(bytes) {
    // Locked out of swap where the system allows it (sodium_malloc tries already, and also keeps
    // the pages out of core dumps); read-only from here on, so a stray write faults.
    sodium_mlock(bytes_, kKeyBytes);
    id_ = DeriveKeyId(std::span<const std::uint8_t, kKeyBytes>(bytes_, kKeyBytes));
    sodium_mprotect_readonly(bytes_);
}

// The source is left with a null pointer, so its destructor frees nothing; its id stays behind.
Key::Key(Key&& other) noexcept : bytes_(std::exchange(other.bytes_, nullptr)), id_(other.id_) {}

Key& Key::operator=(Key&& other) noexcept {
    if (this != &other) {
        // The old key is released before the pointer is overwritten; the self-move test above
        // keeps that from freeing the key being kept.
        if (bytes_ != nullptr) sodium_free(bytes_);
        bytes_ = std::exchange(other.bytes_, nullptr);
        id_ = other.id_;
    }
    return *this;
}

// sodium_free wipes the bytes before it releases them.
Key::~Key() {
    if (bytes_ != nullptr) sodium_free(bytes_);
}

// The span borrows the key's memory: it must not outlive the Key, nor be asked of one that was
// moved from.
std::span<const std::uint8_t, kKeyBytes> Key::Bytes() const {
    return std::span<const std::uint8_t, kKeyBytes>(bytes_, kKeyBytes);
}

}  // namespace shell::auth
