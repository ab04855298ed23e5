#pragma once
// What the election window takes from the machine, with the values a real run uses. Tests
// replace them to run on loopback with their own ports and a known identity.

#include "election/ElectionMessage.h"
#include "shell/Ipv4.h"
#include "shell/LocalAddress.h"

namespace election {

struct VorremundEnvironment {
    // The node's own address; a failed lookup shows its box with kReportCaption, then cancels.
    shell::LocalAddressSource localAddress;
    shell::Ipv4Endpoint destination{shell::kLimitedBroadcast, kElectionPort};
    shell::Ipv4Endpoint receiveBind{shell::kAnyAddress, kElectionPort};
};

}  // namespace election
