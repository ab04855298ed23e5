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
#include "shell/auth/KeyPolicy.h"
#include "shell/auth/RefusalLog.h"
#include "shell/auth/ReplayGuard.h"
#include "shell/auth/SealedDatagram.h"
#include "shell/net/Ipv4.h"
#include "tools/directory/ServiceRegistry.h"

namespace directory {

using LogSink = std::function<void(std::string_view line)>;

struct Outgoing {
    shell::Ipv4Endpoint to;
    game::ResolveReply reply;
    // With a key: what goes out instead of `reply` (a sealed reply or a challenge).
    shell::auth::SealedDatagram sealed;

    std::span<const std::uint8_t> Bytes() const { return sealed.size > 0 ? sealed.View() : std::span(reply); }
};

class DirectoryService {
public:
    // `keys` may be nullptr: the unkeyed service.
    // Refusal lines go to `refusals` (to `log` when empty).
    DirectoryService(ServiceRegistry& registry, std::uint16_t replyPort, LogSink log,
                     const shell::auth::KeyPolicy* keys = nullptr, LogSink refusals = {});

    // `datagram` holds the first bytes of the datagram, `datagramSize` its whole size.
    std::optional<Outgoing> Handle(std::span<const std::uint8_t> datagram, long datagramSize,
                                   const shell::Ipv4Endpoint& source, Clock::time_point now);
    // With a key: `own` is this service's address and port as `source` sees them.
    std::optional<Outgoing> HandleKeyed(std::span<const std::uint8_t> datagram, long datagramSize,
                                        const shell::Ipv4Endpoint& source, const shell::Ipv4Endpoint& own,
                                        Clock::time_point now);
    bool Keyed() const { return keys_ != nullptr && keys_->Keyed(); }
    const shell::auth::RefusalLog& Refusals() const { return refusals_; }
    // Drops and reports the entries that were not refreshed in time.
    void Expire(Clock::time_point now);

private:
    std::optional<Outgoing> Serve(const game::DirectoryRequest& request, long datagramSize,
                                  const shell::Ipv4Endpoint& source, Clock::time_point now);
    void Refuse(const shell::Ipv4Endpoint& source, shell::auth::OpenCause cause, Clock::time_point now);

    ServiceRegistry& registry_;
    std::uint16_t replyPort_;
    LogSink log_;
    LogSink refusalLines_;
    const shell::auth::KeyPolicy* keys_;
    shell::auth::Sealer sealer_;
    shell::auth::ReplayGuard guard_;
    shell::auth::RefusalLog refusals_;
};

}  // namespace directory
