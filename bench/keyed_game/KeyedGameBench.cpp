// The game connection with a shared key against without, in the same run, on loopback, with the
// server's poll called in a loop instead of its 100 ms timer (so the figures are the work, not
// the poll's phase):
//  - admission: connect, (handshake,) RegisterAlias, until the PlayerList arrives, close;
//  - relay: a Move from one player of a game until its OpponentMove reaches the other (the
//    records are the same with a key: the figure must not move);
//  - the handshake's own computation on each side, without sockets.
// Argument 0: no key, 1: a key. Run it inside scripts/privnet (loopback only).

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/protocol/GameHandshake.h"
#include "game/protocol/GameMessage.h"
#include "game/protocol/RecordAssembler.h"
#include "game/server/ServerCore.h"
#include "game/server/ServerView.h"
#include "shell/auth/Key.h"
#include "shell/auth/KeyPolicy.h"
#include "shell/auth/Random.h"
#include "shell/auth/Sodium.h"
#include "shell/net/Socket.h"
#include "tests/support/FakeLocalHost.h"

namespace {

constexpr shell::Ipv4Address kLoopback{{127, 0, 0, 1}};
constexpr shell::Ipv4Endpoint kNowhere{kLoopback, 9};
constexpr int kMaxSpins = 100000;
// Without it the first record after the 20-byte proof waits for the server's delayed ACK
// (Nagle, about 40 ms on Linux), which a person typing an alias never meets but a loop does.
constexpr int kNoDelay = 1;

class QuietView final : public game::server::ServerView {
public:
    void AppendEvent(std::string_view) override {}
    void ShowClientCount(int) override {}
    void ShowGameCount(int) override {}
    void ShowError(std::string_view) override {}
    void ShowLocalAddress(std::string_view) override {}
    std::string GetPortText() const override { return "0"; }
    void SetPortText(std::string_view) override {}
    void EnablePortField(bool) override {}
    void EnableServerButton(bool) override {}
    void StartTimer(int, int) override {}
    void StopTimer(int) override {}
    void ShowLookupFailure(std::string_view, std::string_view) override {}
    void RequestCancel() override {}
};

const shell::auth::KeyPolicy& Policy() {
    static const shell::auth::KeyPolicy policy = [] {
        shell::auth::KeyPolicy made;
        static_cast<void>(shell::auth::StartSodium());
        if (std::optional<shell::auth::Key> key = shell::auth::Key::Generate()) {
            static_cast<void>(made.ring.Add(std::move(*key)));
        }
        return made;
    }();
    return policy;
}

struct Server {
    explicit Server(bool keyed) {
        game::server::ServerEnvironment environment{kNowhere, [] { return 700; }, localHost.Source()};
        if (keyed) environment.key = &Policy();
        core = std::make_unique<game::server::ServerCore>(view, std::move(environment));
        ready = core->OpenDirectorySocket() && core->Start() && core->EnableServer() && core->ListeningEndpoint();
        if (ready) endpoint = *core->ListeningEndpoint();
    }
    ~Server() {
        if (core) core->CloseAllConnections();
    }
    ::test::FakeLocalHost localHost{kLoopback};
    QuietView view;
    std::unique_ptr<game::server::ServerCore> core;
    shell::Ipv4Endpoint endpoint;
    bool ready = false;
};

// A client on a non-blocking socket, driven together with the server's poll.
struct Player {
    shell::Socket socket;
    game::RecordAssembler assembler;

    bool Connect(Server& server, bool keyed) {
        if (socket.Open(shell::SocketKind::Stream) != shell::kNoSocketError ||
            socket.Connect(server.endpoint) != shell::kNoSocketError ||
            socket.SetNonBlocking(true) != shell::kNoSocketError ||
            ::setsockopt(socket.NativeHandle(), IPPROTO_TCP, TCP_NODELAY, &kNoDelay, sizeof kNoDelay) != 0) {
            return false;
        }
        if (!keyed) return true;
        game::HandshakeEndpoints endpoints{{}, server.endpoint};
        if (socket.LocalEndpoint(endpoints.client) != shell::kNoSocketError) return false;
        const game::ClientHandshake handshake(Policy().ring, endpoints, shell::auth::RandomNonce());
        if (!socket.Send(handshake.Hello()).Ok()) return false;
        game::ChallengeBytes challenge{};
        std::size_t filled = 0;
        for (int spin = 0; spin < kMaxSpins && filled < challenge.size(); ++spin) {
            server.core->PollConnections();
            const shell::IoResult io = socket.Receive(std::span(challenge).subspan(filled));
            if (io.Ok() && io.bytes > 0) filled += static_cast<std::size_t>(io.bytes);
        }
        game::ProofBytes proof{};
        return filled == challenge.size() &&
               handshake.ReadChallenge(challenge, proof) == game::HandshakeCause::Accepted && socket.Send(proof).Ok();
    }

    std::optional<game::GameMessage> Await(Server& server, std::int32_t type) {
        for (int spin = 0; spin < kMaxSpins; ++spin) {
            server.core->PollConnections();
            const game::ReceiveStatus status = game::ReceiveRecord(socket, assembler);
            if (status.outcome == game::ReceiveOutcome::Record) {
                const game::GameMessage message = game::DecodeGameMessage(status.record);
                if (message.type == type) return message;
            }
            if (status.outcome == game::ReceiveOutcome::Closed || status.outcome == game::ReceiveOutcome::Failed) break;
        }
        return std::nullopt;
    }
    bool Send(const game::GameMessage& message) { return socket.Send(game::EncodeGameMessage(message)).Ok(); }
};

void BM_Admission(benchmark::State& state) {
    const bool keyed = state.range(0) != 0;
    Server server(keyed);
    if (!server.ready) {
        state.SkipWithError("cannot listen on loopback");
        return;
    }
    for (auto _ : state) {
        Player player;
        if (!player.Connect(server, keyed) || !player.Send(game::MakeNameMessage(game::RegisterAlias, "ann")) ||
            !player.Await(server, game::PlayerList)) {
            state.SkipWithError("a client was not admitted");
            return;
        }
        player.socket.Close();
        // The server sees the close and frees the slot before the next client.
        for (int spin = 0; spin < kMaxSpins && server.core->ConnectedCount() > 0; ++spin)
            server.core->PollConnections();
    }
    state.SetLabel(keyed ? "with a key" : "without a key");
}

void BM_Relay(benchmark::State& state) {
    const bool keyed = state.range(0) != 0;
    Server server(keyed);
    Player ann;
    Player bob;
    if (!server.ready || !ann.Connect(server, keyed) || !bob.Connect(server, keyed) ||
        !ann.Send(game::MakeNameMessage(game::RegisterAlias, "ann")) || !ann.Await(server, game::PlayerList) ||
        !bob.Send(game::MakeNameMessage(game::RegisterAlias, "bob")) || !bob.Await(server, game::PlayerList) ||
        !ann.Send(game::MakeNameMessage(game::ChooseOpponent, "bob")) || !bob.Await(server, game::GameStart)) {
        state.SkipWithError("cannot start a game on loopback");
        return;
    }
    for (auto _ : state) {
        // A cell off the board is relayed and then not set, so the game never ends.
        if (!ann.Send(game::MakeCellMessage(game::Move, -1)) || !bob.Await(server, game::OpponentMove)) {
            state.SkipWithError("a move was not relayed");
            return;
        }
    }
    state.SetLabel(keyed ? "with a key" : "without a key");
}

void BM_HandshakeComputation(benchmark::State& state) {
    const game::HandshakeEndpoints endpoints{{kLoopback, 40000}, {kLoopback, 8000}};
    for (auto _ : state) {
        const game::ClientHandshake client(Policy().ring, endpoints, shell::auth::RandomNonce());
        game::ServerHandshake server(Policy().ring, false, endpoints, shell::auth::RandomNonce());
        const game::HelloBytes hello = client.Hello();
        for (std::size_t fed = 0; fed < hello.size();) fed += server.Feed(std::span(hello).subspan(fed));
        server.ChallengeSent();
        game::ProofBytes proof{};
        if (client.ReadChallenge(server.Challenge(), proof) != game::HandshakeCause::Accepted) {
            state.SkipWithError("the handshake failed");
            return;
        }
        static_cast<void>(server.Feed(proof));
        benchmark::DoNotOptimize(server.Current());
    }
    state.SetLabel("both sides, two nonces and four codes");
}

BENCHMARK(BM_Admission)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Relay)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandshakeComputation)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
