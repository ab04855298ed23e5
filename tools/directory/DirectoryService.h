#pragma once
// What the Directory Service does with one datagram, without any socket: a REGISTER records the
// name at the datagram's source address and the announced port; a RESOLVE is answered with the
// 8-byte reply (port 0 for a name it does not know), addressed to the asker's address at the
// reply port; anything else is ignored. Every step is reported as one log line.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "game/protocol/DirectoryDatagram.h"
#include "shell/net/Ipv4.h"
#include "tools/directory/ServiceRegistry.h"

namespace directory {

using LogSink = std::function<void(std::string_view line)>;

struct Outgoing {
    shell::Ipv4Endpoint to;
    game::ResolveReply reply;
};

class DirectoryService {
public:
    DirectoryService(ServiceRegistry& registry, std::uint16_t replyPort, LogSink log);

    // `datagram` holds the first bytes of the datagram, `datagramSize` its whole size.
    std::optional<Outgoing> Handle(std::span<const std::uint8_t> datagram, long datagramSize,
                                   const shell::Ipv4Endpoint& source, Clock::time_point now);
    // Drops and reports the entries that were not refreshed in time.
    void Expire(Clock::time_point now);

private:
    ServiceRegistry& registry_;
    std::uint16_t replyPort_;
    LogSink log_;
};

}  // namespace directory
