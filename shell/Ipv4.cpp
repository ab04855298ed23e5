#include "shell/Ipv4.h"

#include <cstdio>

namespace shell {

std::string FormatDotted(const Ipv4Address& address) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address.bytes[0], address.bytes[1],
                  address.bytes[2], address.bytes[3]);
    return text;
}

}  // namespace shell
