#pragma once
// The election datagram: exactly four bytes holding `messageType` as an unsigned 32-bit number,
// least significant byte first. The sender is known only by the datagram's source address.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "shell/net/Ipv4.h"

namespace election {

inline constexpr std::uint16_t kElectionPort = 8005;
inline constexpr std::size_t kElectionMessageSize = 4;

enum class ElectionMessageType : std::uint32_t {
    MasterHeartbeatMessage = 0,
    ElectionTriggerMessage = 1,
};

using ElectionMessage = std::array<std::uint8_t, kElectionMessageSize>;

ElectionMessage EncodeElectionMessage(ElectionMessageType type);

// The `messageType` of a datagram of exactly four bytes; any other length carries no message.
[[nodiscard]] std::optional<std::uint32_t> ReadMessageType(std::span<const std::uint8_t> datagram);

// The known type of a `messageType` value, or nothing for values other than 0 and 1.
[[nodiscard]] std::optional<ElectionMessageType> ToElectionMessageType(std::uint32_t messageType);

// A message taken from the network, with the address it came from.
struct ReceivedElectionMessage {
    ElectionMessageType type;
    shell::Ipv4Address sender;

    friend bool operator==(const ReceivedElectionMessage&, const ReceivedElectionMessage&) = default;
};

}  // namespace election
