#pragma once
// Random values from the library's generator (the kernel's getrandom), for sessions and nonces.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace shell::auth {

inline constexpr std::size_t kNonceBytes = 16;
using Nonce = std::array<std::uint8_t, kNonceBytes>;

void FillRandom(std::span<std::uint8_t> bytes);
Nonce RandomNonce();
std::uint64_t RandomSession();

}  // namespace shell::auth
