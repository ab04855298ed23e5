/*
 * Converts between message types and their four wire bytes. Decoding takes two steps, first the
 * number and then the type, so a caller can also compare the raw number with values outside the
 * enum.
 */
#include "election/node/ElectionMessage.h"

#include "shell/net/LittleEndian.h"

namespace election {

ElectionMessage EncodeElectionMessage(ElectionMessageType type) {
    ElectionMessage bytes{};
    // ElectionTriggerMessage, value 1, becomes the bytes 01 00 00 00.
    shell::PutLittleEndian32(bytes, static_cast<std::uint32_t>(type));
    return bytes;
}

std::optional<std::uint32_t> ReadMessageType(std::span<const std::uint8_t> datagram) {
    if (datagram.size() != kElectionMessageSize) return std::nullopt;
    return shell::GetLittleEndian32(datagram.first<kElectionMessageSize>());
}

std::optional<ElectionMessageType> ToElectionMessageType(std::uint32_t messageType) {
    // Numbers from the network are matched case by case, so no unlisted value ever becomes an enum
    // value.
    switch (messageType) {
        case static_cast<std::uint32_t>(ElectionMessageType::MasterHeartbeatMessage):
            return ElectionMessageType::MasterHeartbeatMessage;
        case static_cast<std::uint32_t>(ElectionMessageType::ElectionTriggerMessage):
            return ElectionMessageType::ElectionTriggerMessage;
        default: return std::nullopt;
    }
}

}  // namespace election
