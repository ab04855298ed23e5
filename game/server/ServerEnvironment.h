#pragma once
// What the server would otherwise take from the machine, so that tests can replace it: where
// REGISTER datagrams go, the draw of the first mover and the resolver behind the local address
// lookup. The defaults are the production values.

#include "game/protocol/DirectoryDatagram.h"
#include "game/server/FirstMoveDraw.h"
#include "shell/auth/KeyPolicy.h"
#include "shell/net/Ipv4.h"
#include "shell/net/LocalAddress.h"

namespace game::server {

struct ServerEnvironment {
    shell::Ipv4Endpoint directory{shell::kLimitedBroadcast, kDirectoryServicePort};
    // Empty: a TimeSeededDraw made with the core.
    NumberDraw draw;
    shell::LocalAddressSource localAddress;
    // The shared key and its rollout switches; nullptr: the unkeyed wire. Owned by the program.
    const shell::auth::KeyPolicy* key = nullptr;
};

}  // namespace game::server
