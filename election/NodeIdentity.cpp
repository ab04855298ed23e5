#include "election/NodeIdentity.h"

namespace election {

std::uint32_t IdentityValue(const shell::Ipv4Address& address) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < address.bytes.size(); ++i) {
        value |= static_cast<std::uint32_t>(address.bytes[i]) << (8 * i);
    }
    return value;
}

bool Outweighs(const shell::Ipv4Address& own, const shell::Ipv4Address& other) {
    return IdentityValue(own) > IdentityValue(other);
}

}  // namespace election
