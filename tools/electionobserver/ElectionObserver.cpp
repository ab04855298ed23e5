// Watches the election port from a host that runs no node and waits for one agreed Master.
//   election-observer EXPECTED_MASTER QUIET_WINDOW_S DEADLINE_S [HOLD_S]
// Prints every election datagram it hears as "<ms> <source> heartbeat|trigger|other". Agreement
// is reached once, over the last QUIET_WINDOW_S seconds, only EXPECTED_MASTER has sent, and only
// heartbeats, at least two of them; it fails (exit 1) when DEADLINE_S passes first. With HOLD_S
// it then keeps watching that long and fails on any datagram other than EXPECTED_MASTER's
// heartbeats, or when those stop for longer than two election ticks. Succeeds (exit 0) at the
// end. Binds 0.0.0.0
// with address reuse, since broadcasts reach only wildcard-bound sockets; run it on a host of its
// own, because a node binds the port without reuse.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <thread>

#include "election/node/ElectionMessage.h"
#include "shell/net/Ipv4.h"
#include "shell/net/Socket.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Heard {
    long long atMs;
    shell::Ipv4Address source;
    bool heartbeat;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: election-observer EXPECTED_MASTER QUIET_WINDOW_S DEADLINE_S [HOLD_S]\n");
        return 2;
    }
    const std::optional<shell::Ipv4Address> expected = shell::ParseDotted(argv[1]);
    const long long windowMs = std::atoll(argv[2]) * 1000;
    const long long deadlineMs = std::atoll(argv[3]) * 1000;
    const long long holdMs = argc == 5 ? std::atoll(argv[4]) * 1000 : 0;
    if (!expected || windowMs <= 0 || deadlineMs <= 0 || holdMs < 0) {
        std::fprintf(stderr, "election-observer: bad arguments\n");
        return 2;
    }

    shell::Socket socket;
    int error = socket.Open(shell::SocketKind::Datagram);
    if (error == shell::kNoSocketError) error = socket.SetReuseAddress(true);
    if (error == shell::kNoSocketError) error = socket.SetNonBlocking(true);
    if (error == shell::kNoSocketError) error = socket.Bind({shell::kAnyAddress, election::kElectionPort});
    if (error != shell::kNoSocketError) {
        std::fprintf(stderr, "election-observer: cannot listen on port %d: error %s\n", election::kElectionPort,
                     shell::SocketErrorText(error).c_str());
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    const Clock::time_point start = Clock::now();
    std::deque<Heard> recent;
    std::optional<long long> agreedAtMs;
    long long lastHeartbeatMs = 0;
    constexpr long long kLongestHeartbeatGapMs = 2 * 5000 + 1000;
    for (;;) {
        const long long nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        std::array<std::uint8_t, 16> buffer{};
        const shell::DatagramResult got = socket.ReceiveFrom(buffer);
        if (got.Ok()) {
            const std::optional<std::uint32_t> type = election::ReadMessageType(
                std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(got.bytes)));
            const bool heartbeat = type == 0u;
            const char* kind = heartbeat ? "heartbeat" : type == 1u ? "trigger" : "other";
            std::printf("%lld %s %s\n", nowMs, shell::FormatDotted(got.source.address).c_str(), kind);
            std::fflush(stdout);
            recent.push_back({nowMs, got.source.address, heartbeat});
            if (agreedAtMs) {
                if (!heartbeat || !(got.source.address == *expected)) {
                    std::printf("after agreement on %s: %s from %s\n", argv[1], kind,
                                shell::FormatDotted(got.source.address).c_str());
                    return 1;
                }
                lastHeartbeatMs = nowMs;
            }
            continue;
        }
        // Anything but an empty queue is worth a line; the watch goes on, as the deadline bounds it.
        if (got.error != shell::WSAEWOULDBLOCK) {
            std::fprintf(stderr, "election-observer: receive failed: error %s\n",
                         shell::SocketErrorText(got.error).c_str());
        }
        if (agreedAtMs) {
            if (nowMs - lastHeartbeatMs > kLongestHeartbeatGapMs) {
                std::printf("after agreement on %s: no heartbeat for %lld ms\n", argv[1], nowMs - lastHeartbeatMs);
                return 1;
            }
            if (nowMs - *agreedAtMs >= holdMs) {
                std::printf("held %s alone for %s s\n", argv[1], argv[4]);
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        while (!recent.empty() && recent.front().atMs < nowMs - windowMs) recent.pop_front();
        const bool onlyMasterHeartbeats = std::all_of(
            recent.begin(), recent.end(), [&](const Heard& h) { return h.heartbeat && h.source == *expected; });
        if (nowMs >= windowMs && recent.size() >= 2 && onlyMasterHeartbeats) {
            std::printf("agreed %s\n", argv[1]);
            std::fflush(stdout);
            if (holdMs == 0) return 0;
            agreedAtMs = nowMs;
            lastHeartbeatMs = recent.back().atMs;
            continue;
        }
        if (nowMs >= deadlineMs) {
            std::printf("no agreement on %s within %s s\n", argv[1], argv[3]);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
