#pragma once
// What the client would otherwise take from the machine, so that tests can replace it: the
// resolver behind the local address lookup, the Directory Service's address and the local port
// where its answers arrive. The defaults are the production values.

#include <cstdint>
#include <functional>
#include <string_view>

#include "game/protocol/DirectoryDatagram.h"
#include "shell/auth/KeyPolicy.h"
#include "shell/net/Ipv4.h"
#include "shell/net/LocalAddress.h"

namespace game::client {

struct ClientEnvironment {
    shell::LocalAddressSource localAddress;
    shell::Ipv4Endpoint directory{shell::kLimitedBroadcast, kDirectoryServicePort};
    std::uint16_t localPort = kClientDirectoryPort;
    // The shared key and its rollout switches; nullptr: the unkeyed wire. Owned by the program.
    const shell::auth::KeyPolicy* key = nullptr;
    // Where refusal lines go (standard error when empty).
    std::function<void(std::string_view line)> refusalLine;
};

}  // namespace game::client
