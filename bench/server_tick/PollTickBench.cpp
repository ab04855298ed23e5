// The cost of one tick of Zantor's poll timer (ServerCore::PollConnections) with ten loopback
// connections, idle and with a record waiting on each, next to the bare receive calls the tick
// makes: ten non-blocking receives that would block, and ten that return one 196-byte record.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "game/protocol/GameMessage.h"
#include "game/server/ServerCore.h"
#include "game/server/ServerView.h"
#include "shell/net/Socket.h"
#include "tests/support/FakeLocalHost.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kClients = game::server::kMaxConnections;
constexpr shell::Ipv4Address kLoopback{{127, 0, 0, 1}};
// REGISTER datagrams go to the discard port on loopback.
constexpr shell::Ipv4Endpoint kNowhere{kLoopback, 9};

// A window that shows nothing; it counts the event lines so a run can check what a tick did.
class CountingView final : public game::server::ServerView {
public:
    void AppendEvent(std::string_view) override { ++events; }
    void ShowClientCount(int) override {}
    void ShowGameCount(int) override {}
    void ShowError(std::string_view) override { ++errors; }
    void ShowLocalAddress(std::string_view) override {}
    std::string GetPortText() const override { return "0"; }
    void SetPortText(std::string_view) override {}
    void EnablePortField(bool) override {}
    void EnableServerButton(bool) override {}
    void StartTimer(int, int) override {}
    void StopTimer(int) override {}
    void ShowLookupFailure(std::string_view, std::string_view) override { ++errors; }
    void RequestCancel() override {}

    long events = 0;
    long errors = 0;
};

// A listening server on loopback with ten clients connected and accepted.
struct LoadedServer {
    ::test::FakeLocalHost localHost{kLoopback};
    CountingView view;
    game::server::ServerCore core{view,
                                  game::server::ServerEnvironment{kNowhere, [] { return 0; }, localHost.Source()}};
    std::array<shell::Socket, kClients> clients;
    bool ready = false;

    LoadedServer() {
        if (!core.OpenDirectorySocket() || !core.Start() || !core.EnableServer()) return;
        const std::optional<shell::Ipv4Endpoint> endpoint = core.ListeningEndpoint();
        if (!endpoint) return;
        for (shell::Socket& client : clients) {
            if (client.Open(shell::SocketKind::Stream) != shell::kNoSocketError ||
                client.Connect(*endpoint) != shell::kNoSocketError) {
                return;
            }
        }
        // One accept per tick.
        for (int tick = 0; tick < kClients; ++tick) core.PollConnections();
        ready = core.ConnectedCount() == kClients;
    }
    ~LoadedServer() { core.CloseAllConnections(); }
};

// Ten connected pairs of plain sockets: the far ends are what the server's slots would hold.
struct SocketPairs {
    std::array<shell::Socket, kClients> near;
    std::array<shell::Socket, kClients> far;
    bool ready = false;

    SocketPairs() {
        shell::Socket listener;
        if (listener.Open(shell::SocketKind::Stream) != shell::kNoSocketError ||
            listener.Bind({kLoopback, 0}) != shell::kNoSocketError || listener.Listen() != shell::kNoSocketError) {
            return;
        }
        shell::Ipv4Endpoint endpoint;
        if (listener.LocalEndpoint(endpoint) != shell::kNoSocketError) return;
        for (int i = 0; i < kClients; ++i) {
            shell::Ipv4Endpoint peer;
            if (near[static_cast<std::size_t>(i)].Open(shell::SocketKind::Stream) != shell::kNoSocketError ||
                near[static_cast<std::size_t>(i)].Connect(endpoint) != shell::kNoSocketError ||
                listener.Accept(far[static_cast<std::size_t>(i)], peer) != shell::kNoSocketError ||
                far[static_cast<std::size_t>(i)].SetNonBlocking(true) != shell::kNoSocketError) {
                return;
            }
        }
        ready = true;
    }
};

// A Move from a client outside any game: the server relays nothing and adds two lines.
const game::GameRecord kMoveRecord = game::EncodeGameMessage(game::MakeCellMessage(game::Move, 4));

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

void BM_PollTickIdle(benchmark::State& state) {
    LoadedServer server;
    if (!server.ready) {
        state.SkipWithError("cannot set up ten loopback connections");
        return;
    }
    for (auto _ : state) server.core.PollConnections();
    state.counters["connections"] = server.core.ConnectedCount();
}

void BM_PollTickTenRecords(benchmark::State& state) {
    LoadedServer server;
    if (!server.ready) {
        state.SkipWithError("cannot set up ten loopback connections");
        return;
    }
    for (auto _ : state) {
        for (shell::Socket& client : server.clients) {
            if (!client.Send(kMoveRecord).Ok()) {
                state.SkipWithError("a loopback send failed");
                return;
            }
        }
        const long before = server.view.events;
        const Clock::time_point start = Clock::now();
        server.core.PollConnections();
        state.SetIterationTime(Seconds(Clock::now() - start));
        // "Accept refused" for the full table, then two lines for each of the ten moves.
        if (server.view.events - before != 1 + 2 * kClients) {
            state.SkipWithError("a tick did not take one record from every connection");
            return;
        }
    }
}

void BM_ReceiveFloorWouldBlock(benchmark::State& state) {
    SocketPairs pairs;
    if (!pairs.ready) {
        state.SkipWithError("cannot set up ten loopback connections");
        return;
    }
    std::array<std::uint8_t, game::kGameMessageSize> buffer{};
    for (auto _ : state) {
        for (shell::Socket& socket : pairs.far) benchmark::DoNotOptimize(socket.Receive(buffer));
    }
}

void BM_ReceiveFloorTenRecords(benchmark::State& state) {
    SocketPairs pairs;
    if (!pairs.ready) {
        state.SkipWithError("cannot set up ten loopback connections");
        return;
    }
    std::array<std::uint8_t, game::kGameMessageSize> buffer{};
    for (auto _ : state) {
        for (shell::Socket& socket : pairs.near) {
            if (!socket.Send(kMoveRecord).Ok()) {
                state.SkipWithError("a loopback send failed");
                return;
            }
        }
        long received = 0;
        const Clock::time_point start = Clock::now();
        for (shell::Socket& socket : pairs.far) received += socket.Receive(buffer).bytes;
        state.SetIterationTime(Seconds(Clock::now() - start));
        if (received != static_cast<long>(kClients * game::kGameMessageSize)) {
            state.SkipWithError("a receive did not return a whole record");
            return;
        }
    }
}

BENCHMARK(BM_PollTickIdle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReceiveFloorWouldBlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PollTickTenRecords)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReceiveFloorTenRecords)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
