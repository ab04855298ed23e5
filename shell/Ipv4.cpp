/*
 * Turns addresses and endpoints into text; FormatEndpoint builds on FormatDotted.
 */
#include "shell/Ipv4.h"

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

}  // namespace shell
