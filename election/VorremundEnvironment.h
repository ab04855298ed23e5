#pragma once
// What the election window takes from the machine, with the values a real run uses. Tests
// replace them to run on loopback with their own ports and a known identity.

#include <functional>
#include <optional>
#include <string_view>

#include "election/ElectionMessage.h"
#include "election/ElectionView.h"
#include "shell/Ipv4.h"
#include "shell/LocalAddress.h"

namespace election {

struct VorremundEnvironment {
    // Finds the own address, reporting a failure through the sink (box, then cancel).
    std::function<std::optional<shell::Ipv4Address>(shell::LookupFailureSink&)> lookupOwnAddress =
        [](shell::LookupFailureSink& failure) {
            return shell::LookupLocalAddress(failure, kReportCaption);
        };
    shell::Ipv4Endpoint destination{shell::kLimitedBroadcast, kElectionPort};
    shell::Ipv4Endpoint receiveBind{shell::kAnyAddress, kElectionPort};
};

}  // namespace election
