#pragma once
// An IPv4 address and endpoint as the programs hold them: the four address bytes in the order
// they travel on the wire (byte 0 is the first number of the dotted form).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

struct Ipv4Address {
    std::array<std::uint8_t, 4> bytes{};

    friend bool operator==(const Ipv4Address&, const Ipv4Address&) = default;
};

struct Ipv4Endpoint {
    Ipv4Address address;
    std::uint16_t port = 0;

    friend bool operator==(const Ipv4Endpoint&, const Ipv4Endpoint&) = default;
};

inline constexpr Ipv4Address kLimitedBroadcast{{255, 255, 255, 255}};
inline constexpr Ipv4Address kAnyAddress{{0, 0, 0, 0}};

// "%d.%d.%d.%d", each byte as an unsigned decimal number.
std::string FormatDotted(const Ipv4Address& address);
// The dotted address, a colon and the port in decimal, as the tools print an endpoint.
std::string FormatEndpoint(const Ipv4Endpoint& endpoint);
// The reverse of FormatDotted, for the tools' command lines: four decimal numbers 0 to 255 of
// one to three digits, joined by points, and nothing else.
[[nodiscard]] std::optional<Ipv4Address> ParseDotted(std::string_view text);

// Loopback is 127.0.0.0/8.
inline bool IsLoopback(const Ipv4Address& address) { return address.bytes[0] == 127; }

}  // namespace shell
