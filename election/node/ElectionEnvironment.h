#pragma once
// What the election node would otherwise take from the machine, with the values a real run
// uses. Tests replace them to run on loopback with their own ports and a known identity.

#include <cstdint>
#include <functional>

#include "election/node/ElectionMessage.h"
#include "shell/auth/KeyPolicy.h"
#include "shell/net/Ipv4.h"
#include "shell/net/LocalAddress.h"

namespace election {

struct ElectionEnvironment {
    // Where the own address comes from; a failed lookup shows its box with kLookupFailureCaption,
    // then cancels.
    shell::LocalAddressSource localAddress;
    shell::Ipv4Endpoint destination{shell::kLimitedBroadcast, kElectionPort};
    // Linux delivers broadcasts only to sockets bound to the wildcard address, so the receiver
    // binds 0.0.0.0 and the own address serves only as identity. No address reuse: a second node
    // on the same host must fail to bind.
    shell::Ipv4Endpoint receiveBind{shell::kAnyAddress, kElectionPort};
    // The shared key and its rollout switches; nullptr: the unkeyed wire. Owned by the program.
    const shell::auth::KeyPolicy* key = nullptr;
    // Milliseconds of a monotonic clock, for the key's replay rule and refusal lines; empty: the
    // steady clock.
    std::function<std::int64_t()> clockMs;
};

}  // namespace election
