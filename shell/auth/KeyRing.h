#pragma once
// The keys a program holds: none (the unkeyed wire), one, or two during a rotation. The first
// signs what the program sends; every key held verifies what it receives.

#include <array>
#include <cstddef>
#include <optional>

#include "shell/auth/Key.h"

namespace shell::auth {

inline constexpr std::size_t kMaxKeys = 2;

class KeyRing {
public:
    KeyRing() = default;

    // False when the ring is full or holds a key of the same identifier.
    [[nodiscard]] bool Add(Key key);

    bool Empty() const { return size_ == 0; }
    std::size_t Size() const { return size_; }
    // The key that signs; nullptr when empty.
    const Key* Signer() const;
    // The key of identifier `id`; nullptr when none is held.
    const Key* Find(KeyId id) const;
    // The keys in file order.
    const Key* At(std::size_t index) const;

private:
    std::array<std::optional<Key>, kMaxKeys> keys_;
    std::size_t size_ = 0;
};

}  // namespace shell::auth
