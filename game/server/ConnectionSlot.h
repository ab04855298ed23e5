#pragma once
// One entry of the server's connection table. The slot's number (0 to 9) is the client's
// connection number everywhere: in the game table and in event texts.

#include <optional>
#include <string>

#include "game/protocol/GameHandshake.h"
#include "game/protocol/RecordAssembler.h"
#include "game/server/PendingOutput.h"
#include "shell/net/Ipv4.h"
#include "shell/net/Socket.h"

namespace game::server {

struct ConnectionSlot {
    shell::Socket socket;
    shell::Ipv4Endpoint peer;
    std::string alias;  // the last registered alias, at most 15 characters; empty until then
    bool inUse = false;
    // The record being received and the output the kernel has not taken yet; both start empty
    // again whenever the slot is freed.
    RecordAssembler assembler;
    PendingOutput pending;
    // With a key: the handshake under way; no record goes to the client until it has admitted it.
    std::optional<ServerHandshake> handshake;
    bool admitted = false;
};

}  // namespace game::server
