#pragma once
// What the client would otherwise take from the machine, so that tests can replace it: the
// resolver behind the local address lookup, the Directory Service's address and the local port
// where its answers arrive. The defaults are the production values.

#include <cstdint>

#include "game/protocol/DirectoryDatagram.h"
#include "shell/HostResolver.h"
#include "shell/Ipv4.h"

namespace game::client {

struct ClientEnvironment {
    // Null: the system's resolver and interface list.
    const shell::HostResolver* resolver = nullptr;
    const shell::InterfaceList* interfaces = nullptr;
    shell::Ipv4Endpoint directory{shell::kLimitedBroadcast, kDirectoryServicePort};
    std::uint16_t localPort = kClientDirectoryPort;
};

}  // namespace game::client
