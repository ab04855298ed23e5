#include "shell/auth/Random.h"

#include <sodium.h>

#include "shell/auth/Sodium.h"

namespace shell::auth {

void FillRandom(std::span<std::uint8_t> bytes) {
    // sodium_init also picks the generator; without it randombytes_buf would pick it unchecked.
    (void)StartSodium();
    randombytes_buf(bytes.data(), bytes.size());
}

Nonce RandomNonce() {
    Nonce nonce{};
    FillRandom(nonce);
    return nonce;
}

std::uint64_t RandomSession() {
    std::array<std::uint8_t, 8> bytes{};
    FillRandom(bytes);
    std::uint64_t session = 0;
    for (std::uint8_t byte : bytes) session = (session << 8) | byte;
    return session;
}

}  // namespace shell::auth
