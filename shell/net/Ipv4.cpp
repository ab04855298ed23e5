/*
 * Converts IPv4 addresses and endpoints to dotted text and parses such text back strictly.
 */
#include "shell/net/Ipv4.h"

#include <charconv>
#include <cstdio>

namespace shell {

std::string FormatDotted(const Ipv4Address& address) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address.bytes[0], address.bytes[1], address.bytes[2],
                  address.bytes[3]);
    return text;
}

std::string FormatEndpoint(const Ipv4Endpoint& endpoint) {
    return FormatDotted(endpoint.address) + ":" + std::to_string(endpoint.port);
}

std::optional<Ipv4Address> ParseDotted(std::string_view text) {
    constexpr std::size_t kMaxDigits = 3;
    constexpr int kMaxByte = 255;
    Ipv4Address address;
    for (std::size_t i = 0; i < address.bytes.size(); ++i) {
        const bool last = i + 1 == address.bytes.size();
        // The last number takes all that is left: for "1.2.3.4.5" that is "4.5", where from_chars
        // stops at the point and the text is refused.
        const std::size_t point = last ? text.size() : text.find('.');
        // Refusing 0 also keeps front() off an empty text, as after "1.2.3.". Leading zeros are
        // accepted and read as decimal: "010" is 10.
        if (point == std::string_view::npos || point == 0 || point > kMaxDigits) return std::nullopt;
        // from_chars takes a leading minus, so "-0" would pass the range check.
        if (text.front() < '0' || text.front() > '9') return std::nullopt;
        int value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + point, value);
        if (error != std::errc() || end != text.data() + point || value < 0 || value > kMaxByte) return std::nullopt;
        address.bytes[i] = static_cast<std::uint8_t>(value);
        text.remove_prefix(last ? point : point + 1);
    }
    return address;
}

}  // namespace shell
