#pragma once
// The Directory Service on its socket: waits for datagrams with a time-out, hands each one to
// DirectoryService, sends the answers, and drops expired entries even while nothing arrives.

#include <cstdint>
#include <functional>

#include "shell/net/Socket.h"
#include "tools/directory/DirectoryOptions.h"
#include "tools/directory/DirectoryService.h"
#include "tools/directory/ServiceRegistry.h"

namespace directory {

class DirectoryServer {
public:
    using ClockSource = std::function<Clock::time_point()>;

    // With options.key the service is keyed.
    // Refusal lines go to `refusals` (to `log` when empty).
    DirectoryServer(const DirectoryOptions& options, LogSink log, ClockSource clock = &Clock::now,
                    LogSink refusals = {});

    // Opens and binds the socket; the Windows Sockets code of the failing step, or 0.
    [[nodiscard]] int Open();
    // Where it receives (with the port the system chose when asked for port 0).
    shell::Ipv4Endpoint LocalEndpoint() const;
    // How many services are registered now; for the supervisor's status line.
    std::size_t RegisteredCount() const { return registry_.Size(); }
    // How many datagrams were refused (with a key); for the status line.
    std::uint64_t RefusedCount() const { return service_.Refusals().Total(); }
    // Waits at most `timeoutMs` for a datagram, then handles every datagram waiting and drops
    // expired entries. The Windows Sockets code when waiting failed for a reason other than a
    // signal, else 0.
    [[nodiscard]] int ServeOnce(int timeoutMs);

private:
    void HandleWaitingDatagrams();
    // This host's address toward `peer` (as the peer sees this socket), with the socket's port.
    shell::Ipv4Endpoint OwnEndpointToward(const shell::Ipv4Endpoint& peer) const;

    DirectoryOptions options_;
    LogSink log_;
    ClockSource clock_;
    ServiceRegistry registry_;
    DirectoryService service_;
    shell::Socket socket_;
};

}  // namespace directory
