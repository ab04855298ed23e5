#pragma once
// One TCP segment read out of a captured Ethernet frame: its two endpoints, its sequence number,
// whether it opens the connection, and the payload bytes the capture holds.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "shell/net/Ipv4.h"

namespace gametrace {

inline constexpr std::size_t kEthernetHeaderSize = 14;
inline constexpr std::size_t kEthernetTypeAt = 12;
inline constexpr std::uint16_t kEthernetTypeIpv4 = 0x0800;

inline constexpr std::size_t kIpv4MinimumHeaderSize = 20;
inline constexpr std::size_t kIpv4TotalLengthAt = 2;
inline constexpr std::size_t kIpv4ProtocolAt = 9;
inline constexpr std::size_t kIpv4SourceAt = 12;
inline constexpr std::size_t kIpv4DestinationAt = 16;
inline constexpr std::uint8_t kIpProtocolTcp = 6;

inline constexpr std::size_t kTcpMinimumHeaderSize = 20;
inline constexpr std::size_t kTcpSourcePortAt = 0;
inline constexpr std::size_t kTcpDestinationPortAt = 2;
inline constexpr std::size_t kTcpSequenceAt = 4;
inline constexpr std::size_t kTcpHeaderLengthAt = 12;
inline constexpr std::size_t kTcpFlagsAt = 13;
inline constexpr std::uint8_t kTcpFlagSyn = 0x02;

// One direction of one TCP connection.
struct Flow {
    shell::Ipv4Endpoint source;
    shell::Ipv4Endpoint destination;

    friend bool operator==(const Flow&, const Flow&) = default;
};

// An order on flows, for keeping one stream per flow in a map.
struct FlowOrder {
    bool operator()(const Flow& a, const Flow& b) const;
};

struct TcpSegment {
    Flow flow;
    bool syn = false;
    std::uint32_t sequence = 0;
    std::span<const std::uint8_t> payload;  // points into the frame
};

// The segment an Ethernet frame carries; nothing for a frame that is not IPv4 with TCP, or whose
// headers do not fit in the captured bytes. The payload ends where the IPv4 packet or the
// capture ends, whichever comes first (the frame may carry Ethernet padding).
[[nodiscard]] std::optional<TcpSegment> ReadTcpSegment(std::span<const std::uint8_t> frame);

}  // namespace gametrace
