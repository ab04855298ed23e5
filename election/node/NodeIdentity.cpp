/*
 * Reduces each address to one number and compares strictly, so of two equal addresses neither
 * outweighs the other.
 */
#include "election/node/NodeIdentity.h"

#include "shell/net/LittleEndian.h"

namespace election {

std::uint32_t IdentityValue(const shell::Ipv4Address& address) { return shell::GetLittleEndian32(address.bytes); }

bool Outweighs(const shell::Ipv4Address& own, const shell::Ipv4Address& other) {
    return IdentityValue(own) > IdentityValue(other);
}

}  // namespace election
