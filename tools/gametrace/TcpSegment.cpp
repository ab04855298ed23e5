/*
 * Turns a raw Ethernet frame into a TcpSegment by peeling off the Ethernet, IPv4 and TCP headers
 * in turn. Each length is checked before the bytes it covers are read, and a frame that fails a
 * check yields nothing. The payload stays a view into the frame, so the frame's bytes must outlive
 * its use.
 */
#include "tools/gametrace/TcpSegment.h"

#include <algorithm>
#include <tuple>

namespace gametrace {

namespace {

// The unsigned number in the `Size` bytes at `p`, most significant byte first (network order).
template <std::size_t Size>
std::uint32_t BigEndian(const std::uint8_t* p) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < Size; ++i) value = value << 8 | p[i];
    return value;
}

std::uint16_t BigEndian16(const std::uint8_t* p) { return static_cast<std::uint16_t>(BigEndian<2>(p)); }

std::uint32_t BigEndian32(const std::uint8_t* p) { return BigEndian<4>(p); }

shell::Ipv4Address AddressAt(const std::uint8_t* p) { return shell::Ipv4Address{{p[0], p[1], p[2], p[3]}}; }

// The header lengths count 32-bit words in four bits.
std::size_t WordsToBytes(std::uint8_t words) { return static_cast<std::size_t>(words & 0x0F) * 4; }

}  // namespace

// Compares source before destination, so the two directions of one connection are separate keys.
bool FlowOrder::operator()(const Flow& a, const Flow& b) const {
    return std::tie(a.source.address.bytes, a.source.port, a.destination.address.bytes, a.destination.port) <
           std::tie(b.source.address.bytes, b.source.port, b.destination.address.bytes, b.destination.port);
}

std::optional<TcpSegment> ReadTcpSegment(std::span<const std::uint8_t> frame) {
    if (frame.size() < kEthernetHeaderSize + kIpv4MinimumHeaderSize) return std::nullopt;
    if (BigEndian16(frame.data() + kEthernetTypeAt) != kEthernetTypeIpv4) return std::nullopt;
    const std::span<const std::uint8_t> ip = frame.subspan(kEthernetHeaderSize);
    // The low four bits hold the length: a first byte of 0x45 gives 5 words, 20 bytes.
    const std::size_t ipHeader = WordsToBytes(ip[0]);
    if (ipHeader < kIpv4MinimumHeaderSize || ip[kIpv4ProtocolAt] != kIpProtocolTcp) return std::nullopt;
    if (ip.size() < ipHeader + kTcpMinimumHeaderSize) return std::nullopt;
    const std::span<const std::uint8_t> tcp = ip.subspan(ipHeader);
    const std::size_t tcpHeader = WordsToBytes(static_cast<std::uint8_t>(tcp[kTcpHeaderLengthAt] >> 4));
    const std::size_t ipTotal = BigEndian16(ip.data() + kIpv4TotalLengthAt);
    // The last test keeps the payload length below from wrapping under zero.
    if (tcpHeader < kTcpMinimumHeaderSize || tcp.size() < tcpHeader || ipTotal < ipHeader + tcpHeader) {
        return std::nullopt;
    }
    TcpSegment segment;
    segment.flow.source = {AddressAt(ip.data() + kIpv4SourceAt), BigEndian16(tcp.data() + kTcpSourcePortAt)};
    segment.flow.destination = {AddressAt(ip.data() + kIpv4DestinationAt),
                                BigEndian16(tcp.data() + kTcpDestinationPortAt)};
    segment.syn = (tcp[kTcpFlagsAt] & kTcpFlagSyn) != 0;
    segment.sequence = BigEndian32(tcp.data() + kTcpSequenceAt);
    // In a 60-byte frame with two 20-byte headers and an IPv4 total of 40, `tcp` spans 26 bytes;
    // min(20, 26) - 20 leaves 0, dropping the six padding bytes.
    segment.payload = tcp.subspan(tcpHeader, std::min(ipTotal - ipHeader, tcp.size()) - tcpHeader);
    return segment;
}

}  // namespace gametrace
