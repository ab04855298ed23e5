#pragma once
// The Directory Service on its socket: waits for datagrams with a time-out, hands each one to
// DirectoryService, sends the answers, and drops expired entries even while nothing arrives.

#include <functional>

#include "shell/net/Socket.h"
#include "tools/directory/DirectoryOptions.h"
#include "tools/directory/DirectoryService.h"
#include "tools/directory/ServiceRegistry.h"

namespace directory {

class DirectoryServer {
public:
    using ClockSource = std::function<Clock::time_point()>;

    DirectoryServer(const DirectoryOptions& options, LogSink log, ClockSource clock = &Clock::now);

    // Opens and binds the socket; the Windows Sockets code of the failing step, or 0.
    [[nodiscard]] int Open();
    // Where it receives (with the port the system chose when asked for port 0).
    shell::Ipv4Endpoint LocalEndpoint() const;
    // How many services are registered now; for the supervisor's status line.
    std::size_t RegisteredCount() const { return registry_.Size(); }
    // Waits at most `timeoutMs` for a datagram, then handles every datagram waiting and drops
    // expired entries. The Windows Sockets code when waiting failed for a reason other than a
    // signal, else 0.
    [[nodiscard]] int ServeOnce(int timeoutMs);

private:
    void HandleWaitingDatagrams();

    DirectoryOptions options_;
    LogSink log_;
    ClockSource clock_;
    ServiceRegistry registry_;
    DirectoryService service_;
    shell::Socket socket_;
};

}  // namespace directory
