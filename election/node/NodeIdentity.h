#pragma once
// A node's weight in the election: its own address, the four bytes in the order they travel
// read as a little-endian number. The fourth octet therefore decides first (10.0.1.5 outweighs
// 10.0.2.3); every node must use this same order or two nodes may each believe they prevail.

#include <cstdint>

#include "shell/net/Ipv4.h"

namespace election {

std::uint32_t IdentityValue(const shell::Ipv4Address& address);

// True when `own` prevails over `other`.
bool Outweighs(const shell::Ipv4Address& own, const shell::Ipv4Address& other);

}  // namespace election
