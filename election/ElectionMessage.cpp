#include "election/ElectionMessage.h"

namespace election {

ElectionMessage EncodeElectionMessage(ElectionMessageType type) {
    const auto value = static_cast<std::uint32_t>(type);
    ElectionMessage bytes{};
    for (std::size_t i = 0; i < kElectionMessageSize; ++i) {
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return bytes;
}

std::optional<std::uint32_t> ReadMessageType(std::span<const std::uint8_t> datagram) {
    if (datagram.size() != kElectionMessageSize) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < kElectionMessageSize; ++i) {
        value |= static_cast<std::uint32_t>(datagram[i]) << (8 * i);
    }
    return value;
}

std::optional<ElectionMessageType> ToElectionMessageType(std::uint32_t messageType) {
    switch (messageType) {
    case static_cast<std::uint32_t>(ElectionMessageType::MasterHeartbeatMessage):
        return ElectionMessageType::MasterHeartbeatMessage;
    case static_cast<std::uint32_t>(ElectionMessageType::ElectionTriggerMessage):
        return ElectionMessageType::ElectionTriggerMessage;
    default:
        return std::nullopt;
    }
}

}  // namespace election
