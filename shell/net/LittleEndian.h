#pragma once
// 32-bit numbers as they travel in every record and datagram of the system: least significant
// byte first, whatever the host's own order.

#include <cstddef>
#include <cstdint>
#include <span>

namespace shell {

inline std::uint32_t GetLittleEndian32(std::span<const std::uint8_t, 4> bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    return value;
}

inline void PutLittleEndian32(std::span<std::uint8_t, 4> bytes, std::uint32_t value) {
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace shell
