// ClientCore with a shared key, over loopback: its RESOLVE goes out sealed; it takes only an
// answer sealed for one of its own requests (a plain, forged or foreign answer is refused and
// counted, and the honest one that follows is still taken); it connects only to a server that
// proves the key, and a server that cannot is left before any record.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game/client/ClientCore.h"
#include "game/client/QuilletControls.h"
#include "game/protocol/DirectoryDatagram.h"
#include "game/protocol/GameHandshake.h"
#include "shell/auth/Key.h"
#include "shell/auth/KeyPolicy.h"
#include "shell/auth/Random.h"
#include "shell/auth/SealedDatagram.h"
#include "shell/auth/Sodium.h"
#include "tests/game/client/ClientTestSupport.h"
#include "tests/support/FakeLocalHost.h"

namespace game::client {
namespace {

using namespace game::client::test;
using shell::auth::OpenCause;

// Every byte of the key is `fill`, so equal numbers give equal keys and different numbers give
// different ones: 1 is the key the client holds, 2 a key it does not. The result of FromBytes is
// dereferenced unchecked, so `fill` must give bytes that it accepts.
shell::auth::Key MakeKey(std::uint8_t fill) {
    std::array<std::uint8_t, shell::auth::kKeyBytes> bytes{};
    bytes.fill(fill);
    return *shell::auth::Key::FromBytes(bytes);
}

// A game server on its own thread that runs the server's side of the handshake with `ring`
// on the first connection, or (an empty ring) only reads what comes, as an unkeyed server would.
class HandshakingServer {
public:
    // Port 0 lets the system pick a free port, which lands in endpoint_. The listener is open from
    // here on, so Endpoint() can go into an answer before Run() starts the thread. The ring is
    // held by reference and must outlive the server.
    explicit HandshakingServer(const shell::auth::KeyRing& ring) : ring_(ring) {
        EXPECT_EQ(::test::OpenListening(listener_, {kLoopback, 0}, endpoint_), shell::kNoSocketError);
    }
    // A test that stops at a failed ASSERT never reaches Admitted(), and destroying a joinable
    // std::thread would terminate the process. The join also keeps the members alive while the
    // thread uses them.
    ~HandshakingServer() {
        if (thread_.joinable()) thread_.join();
    }
    const shell::Ipv4Endpoint& Endpoint() const { return endpoint_; }

    void Run() {
        thread_ = std::thread([this] {
            if (!WaitReadable(listener_)) return;
            shell::Ipv4Endpoint peer;
            if (listener_.Accept(connection_, peer) != shell::kNoSocketError) return;
            // The handshake is tied to both ends of this connection and to a fresh nonce, so it
            // needs the peer address that Accept has just filled in.
            ServerHandshake handshake(ring_, false, {peer, endpoint_}, shell::auth::RandomNonce());
            std::array<std::uint8_t, kChallengeSize> buffer{};
            // An unkeyed server waits for the rest of a record; the client gives up first.
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectWaitLimitMs + 3000);
            // With a key, the loop ends once the handshake wants no more bytes. With an empty ring
            // it ends when the client closes or the deadline passes.
            while ((ring_.Empty() || handshake.Wanted() > 0) && std::chrono::steady_clock::now() < deadline) {
                if (!WaitReadable(connection_)) continue;
                // Reading no more than the handshake wants leaves later bytes in the socket
                // instead of feeding them to it.
                const std::size_t want = ring_.Empty() ? buffer.size() : handshake.Wanted();
                const shell::IoResult io = connection_.Receive(std::span(buffer).first(want));
                if (!io.Ok() || io.bytes == 0) break;
                // The bytes are dropped and nothing is sent back, so the client waits for a
                // challenge that never comes.
                if (ring_.Empty()) continue;
                static_cast<void>(handshake.Feed(std::span(buffer).first(static_cast<std::size_t>(io.bytes))));
                if (handshake.Current() == ServerHandshake::State::SendChallenge) {
                    static_cast<void>(connection_.Send(handshake.Challenge()));
                    handshake.ChallengeSent();
                }
            }
            // Written on the server's thread and read in Admitted() after the join, which orders
            // the two accesses without a lock.
            admitted_ = handshake.Current() == ServerHandshake::State::Admitted;
            // A server that refused closes, as ServerCore does.
            if (!admitted_) connection_.Close();
        });
    }
    // Once the thread is done.
    bool Admitted() {
        if (thread_.joinable()) thread_.join();
        return admitted_;
    }

private:
    const shell::auth::KeyRing& ring_;
    shell::Socket listener_;
    shell::Socket connection_;
    shell::Ipv4Endpoint endpoint_;
    std::thread thread_;
    bool admitted_ = false;
};

class ClientCoreKeyedTest : public ::testing::Test {
protected:
    // libsodium has to be initialised before keys, nonces and seals are made, and once for the
    // whole suite is enough.
    static void SetUpTestSuite() { ASSERT_TRUE(shell::auth::StartSodium()); }
    void SetUp() override {
        ASSERT_TRUE(policy_.ring.Add(MakeKey(1)));
        ASSERT_EQ(directory_.Open(), shell::kNoSocketError);
        environment_.localAddress = localHost_.Source();
        environment_.directory = directory_.Endpoint();
        environment_.localPort = 0;
        environment_.key = &policy_;
        // The line arrives as a view, so it is copied into a string that lasts beyond the call.
        environment_.refusalLine = [this](std::string_view line) { lines_.emplace_back(line); };
    }

    // Built on first use, after SetUp has filled environment_. After client_.reset() the next call
    // makes a new client with fresh counters.
    ClientCore& Client() {
        if (!client_) client_ = std::make_unique<ClientCore>(view_, environment_);
        return *client_;
    }

    // The client's sealed RESOLVE as the directory receives it.
    std::vector<std::uint8_t> StartLookingUp() {
        EXPECT_TRUE(Client().OpenDirectorySocket());
        Client().Start();
        const auto request = directory_.Receive();
        EXPECT_TRUE(request.has_value());
        if (!request) return {};
        // The request is opened against the sender address that the directory saw, so a client
        // that sealed over some other address would fail here.
        const shell::auth::OpenResult opened =
            shell::auth::Open(policy_.ring, request->first, request->second, kDirectoryDatagramSize);
        EXPECT_TRUE(opened.Accepted()) << "sealed over the client's own endpoint";
        EXPECT_EQ(request->first.size(), kDirectoryDatagramSize + shell::auth::kTrailerBytes)
            << "and no plain RESOLVE beside it";
        EXPECT_FALSE(directory_.TakeWaiting());
        return request->first;
    }

    // The stand-in's sealed answer to `request`, pointing at `server`.
    shell::auth::SealedDatagram AnswerTo(std::span<const std::uint8_t> request, const shell::Ipv4Endpoint& server,
                                         const shell::auth::Key& key) {
        // The last kTagBytes of the request go into the seal, which ties the answer to that one
        // request. The request must be at least that long, as span::last requires.
        return sealer_.Seal(key, BuildResolveReply(server.address, server.port), directory_.Endpoint(),
                            request.last(shell::auth::kTagBytes));
    }

    FakeClientView view_;
    ::test::FakeLocalHost localHost_{kLoopback};
    LoopbackDirectory directory_;
    shell::auth::KeyPolicy policy_;
    ClientEnvironment environment_;
    std::unique_ptr<ClientCore> client_;
    shell::auth::Sealer sealer_;
    std::vector<std::string> lines_;
};

TEST_F(ClientCoreKeyedTest, TakesOnlyTheAnswerSealedForItsOwnRequestThenProvesTheKey) {
    HandshakingServer server(policy_.ring);
    const std::vector<std::uint8_t> request = StartLookingUp();
    shell::auth::KeyRing other;
    ASSERT_TRUE(other.Add(MakeKey(2)));
    const shell::Ipv4Endpoint attacker{kLoopback, 9};
    std::vector<std::uint8_t> foreignRequest(request);
    // One flipped bit at the end changes the tag that AnswerTo seals over. The answer then carries
    // the right key but belongs to a request this client never sent.
    foreignRequest.back() ^= 1;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        OpenCause cause;
    };
    const auto bytes = [](const shell::auth::SealedDatagram& d) {
        return std::vector<std::uint8_t>(d.View().begin(), d.View().end());
    };
    const ResolveReply plain = BuildResolveReply(attacker.address, attacker.port);
    // The four cases have four different causes, so each count below is 1 although one client sees
    // them all. The plain answer comes first because the check on lines_.front() expects its text.
    const std::vector<Case> cases = {
        {"a plain 8-byte answer", {plain.begin(), plain.end()}, OpenCause::NoCode},
        {"sealed with a key not held", bytes(AnswerTo(request, attacker, *other.Signer())), OpenCause::UnknownKey},
        {"sealed for another request", bytes(AnswerTo(foreignRequest, attacker, *policy_.ring.Signer())),
         OpenCause::BadCode},
        {"an overlong code",
         [&] {
             // A correctly sealed answer with one byte added, so its length alone is what makes it
             // unacceptable.
             std::vector<std::uint8_t> b = bytes(AnswerTo(request, attacker, *policy_.ring.Signer()));
             b.push_back(0);
             return b;
         }(),
         OpenCause::Malformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(directory_.Send(c.bytes, Client().LocalAddress()));
        // Loopback hands the datagram over within the send. One tick only: each tick without an
        // answer would send a new request, and only the last few are remembered.
        Client().OnDirectoryTick();
        EXPECT_FALSE(Client().IsSocketHeld()) << "no connection to the forged address";
        EXPECT_EQ(Client().Refusals().Count(c.cause), 1u);
    }
    EXPECT_FALSE(lines_.empty());
    EXPECT_EQ(lines_.front(), "Refused datagram from 127.0.0.1: no code");

    server.Run();
    // This answers the request captured before the four refusals, which shows that a refused
    // answer does not use up the request it claims to answer.
    ASSERT_TRUE(
        directory_.Send(AnswerTo(request, server.Endpoint(), *policy_.ring.Signer()).View(), Client().LocalAddress()));
    ASSERT_TRUE(PollUntil([&] { Client().OnDirectoryTick(); }, [&] { return Client().IsSocketHeld(); }));
    EXPECT_TRUE(Client().IsConnected());
    // Admitted() joins the server's thread, so it is asked after the client has finished its part.
    EXPECT_TRUE(server.Admitted());
}

TEST_F(ClientCoreKeyedTest, FloodOfForgedAnswersDoesNotHoldTheHonestOneBack) {
    HandshakingServer server(policy_.ring);
    // The server must be running before the tick below, because connecting and proving the key
    // both happen inside that single tick.
    server.Run();
    const std::vector<std::uint8_t> request = StartLookingUp();
    const ResolveReply forged = BuildResolveReply({{10, 77, 0, 66}}, 8000);
    constexpr int kForged = 20;
    // All twenty wait in the socket ahead of the honest answer. A client that read one datagram
    // per tick would need 21 ticks to reach it.
    for (int i = 0; i < kForged; ++i) ASSERT_TRUE(directory_.Send(forged, Client().LocalAddress()));
    ASSERT_TRUE(
        directory_.Send(AnswerTo(request, server.Endpoint(), *policy_.ring.Signer()).View(), Client().LocalAddress()));
    Client().OnDirectoryTick();
    EXPECT_TRUE(Client().IsConnected()) << "the honest answer is taken in the same tick";
    EXPECT_EQ(Client().Refusals().Count(OpenCause::NoCode), static_cast<std::uint64_t>(kForged));
    EXPECT_EQ(lines_.size(), 1u) << "one line for the first; the rest are counted";
    EXPECT_TRUE(server.Admitted());
}

TEST_F(ClientCoreKeyedTest, ServerWithoutTheKeyIsLeftBeforeAnyRecord) {
    shell::auth::KeyRing other;
    ASSERT_TRUE(other.Add(MakeKey(2)));
    struct Case {
        const char* name;
        const shell::auth::KeyRing* serverRing;
        OpenCause cause;
        std::string line;
    };
    const shell::auth::KeyRing none;
    // The first server closes after a failed proof, while the second keeps silent, so the two ways
    // of failing give different causes and lines.
    for (const Case& c : {Case{"a server with another key closes", &other, OpenCause::UnknownKey,
                               "Refused game server 127.0.0.1: unknown key"},
                          Case{"an unkeyed server never answers", &none, OpenCause::NoCode,
                               "Refused game server 127.0.0.1: no code"}}) {
        SCOPED_TRACE(c.name);
        // The old client goes before the lines are cleared, so each round starts with zero counts
        // and an empty list.
        client_.reset();
        lines_.clear();
        HandshakingServer server(*c.serverRing);
        server.Run();
        const std::vector<std::uint8_t> request = StartLookingUp();
        // The answer is sealed with the right key, so the lookup succeeds and the refusal can come
        // from the handshake alone.
        ASSERT_TRUE(directory_.Send(AnswerTo(request, server.Endpoint(), *policy_.ring.Signer()).View(),
                                    Client().LocalAddress()));
        // The silent server is given up on after kConnectWaitLimitMs, so the poll must last longer
        // than that. Stopping on IsConnected() too makes a wrong connection fail at once.
        ASSERT_TRUE(PollUntil([&] { Client().OnDirectoryTick(); },
                              [&] { return !view_.messages.empty() || Client().IsConnected(); },
                              std::chrono::milliseconds(kConnectWaitLimitMs + 2000)));
        EXPECT_FALSE(Client().IsConnected());
        EXPECT_FALSE(Client().IsServerSocketOpen());
        ASSERT_FALSE(view_.messages.empty());
        EXPECT_EQ(view_.messages.back().text, kConnectFailedText);
        EXPECT_EQ(Client().Refusals().Count(c.cause), 1u);
        EXPECT_EQ(lines_, std::vector<std::string>{c.line});
        // A message left over would satisfy the next round's poll condition before its client had
        // done anything.
        view_.messages.clear();
        EXPECT_FALSE(server.Admitted());
    }
}

}  // namespace
}  // namespace game::client
