#include "tools/directory/DirectoryServer.h"

#include <array>
#include <string>

namespace directory {
namespace {

// Larger than any request, so that an oversized datagram is seen whole and its size logged.
constexpr std::size_t kReceiveBufferSize = 512;
// Datagrams handled per wake-up, so that a flood cannot hold off expiry for long.
constexpr int kMaxDatagramsPerWake = 64;

}  // namespace

DirectoryServer::DirectoryServer(const DirectoryOptions& options, LogSink log, ClockSource clock, LogSink refusals)
    : options_(options),
      log_(std::move(log)),
      clock_(std::move(clock)),
      registry_(std::chrono::seconds(options.expirySeconds)),
      service_(registry_, options.replyPort, log_, options.key, std::move(refusals)) {}

int DirectoryServer::Open() {
    if (const int error = socket_.Open(shell::SocketKind::Datagram)) return error;
    if (const int error = socket_.SetReuseAddress(true)) return error;
    if (const int error = socket_.SetNonBlocking(true)) return error;
    return socket_.Bind({options_.bind, options_.port});
}

shell::Ipv4Endpoint DirectoryServer::LocalEndpoint() const {
    shell::Ipv4Endpoint local;
    // Once Open has bound the socket this cannot fail; before, 0.0.0.0:0 is the honest answer.
    static_cast<void>(socket_.LocalEndpoint(local));
    return local;
}

shell::Ipv4Endpoint DirectoryServer::OwnEndpointToward(const shell::Ipv4Endpoint& peer) const {
    shell::Ipv4Endpoint own = LocalEndpoint();
    if (own.address != shell::kAnyAddress) return own;
    // Bound to every address: the kernel's choice of source toward the peer is what the peer
    // sees. A datagram socket's connect only picks the route; nothing is sent.
    shell::Socket probe;
    shell::Ipv4Endpoint chosen;
    if (probe.Open(shell::SocketKind::Datagram) == shell::kNoSocketError &&
        probe.Connect(peer) == shell::kNoSocketError && probe.LocalEndpoint(chosen) == shell::kNoSocketError) {
        own.address = chosen.address;
    }
    return own;
}

int DirectoryServer::ServeOnce(int timeoutMs) {
    const shell::WaitResult wait = socket_.WaitReadable(timeoutMs);
    if (wait.error != shell::kNoSocketError && wait.error != shell::WSAEINTR) return wait.error;
    if (wait.ready) HandleWaitingDatagrams();
    service_.Expire(clock_());
    return shell::kNoSocketError;
}

void DirectoryServer::HandleWaitingDatagrams() {
    std::array<std::uint8_t, kReceiveBufferSize> buffer{};
    for (int i = 0; i < kMaxDatagramsPerWake; ++i) {
        const shell::DatagramResult received = socket_.ReceiveFrom(buffer);
        if (!received.Ok()) {
            // Would-block: nothing more waits. Any other error ends this round; the next wake-up
            // tries again.
            if (received.error != shell::WSAEWOULDBLOCK) {
                log_("receive failed: error " + shell::SocketErrorText(received.error));
            }
            return;
        }
        const std::span<const std::uint8_t> datagram =
            std::span(buffer).first(static_cast<std::size_t>(received.bytes));
        const std::optional<Outgoing> answer =
            service_.Keyed() ? service_.HandleKeyed(datagram, received.datagramSize, received.source,
                                                    OwnEndpointToward(received.source), clock_())
                             : service_.Handle(datagram, received.datagramSize, received.source, clock_());
        if (!answer) continue;
        const shell::IoResult sent = socket_.SendTo(answer->Bytes(), answer->to);
        if (!sent.Ok()) {
            log_("reply to " + shell::FormatEndpoint(answer->to) + " failed: error " +
                 shell::SocketErrorText(sent.error));
        }
    }
}

}  // namespace directory
