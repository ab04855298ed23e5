// ServerCore with a shared key, over real loopback sockets: a client is admitted only after the
// handshake, and one that fails it is closed without a single record (no player list, no
// alias) and counted under its cause; with --accept-unsigned a plain client still plays; the
// REGISTER goes out sealed over the socket's own endpoint, plain beside it only in a rollout.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/protocol/DirectoryDatagram.h"
#include "game/protocol/GameHandshake.h"
#include "game/server/ServerCore.h"
#include "shell/auth/Key.h"
#include "shell/auth/KeyPolicy.h"
#include "shell/auth/Random.h"
#include "shell/auth/SealedDatagram.h"
#include "shell/auth/Sodium.h"
#include "tests/game/server/ServerTestSupport.h"
#include "tests/support/FakeLocalHost.h"

namespace game::server {
namespace {

using namespace game::server::test;
using shell::auth::OpenCause;

// Every byte of the key is `fill`, so equal fills give equal keys. The tests use 1 for the
// server's key and 2 for a foreign one.
shell::auth::Key MakeKey(std::uint8_t fill) {
    std::array<std::uint8_t, shell::auth::kKeyBytes> bytes{};
    bytes.fill(fill);
    return *shell::auth::Key::FromBytes(bytes);
}

// A test calls Begin first, then Connect, then Handshake if the client is to be keyed. Client and
// server share the thread, and the server reads and accepts only when Tick is called.
class ServerCoreKeyedTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, since building keys and drawing nonces come
    // after the library's start.
    static void SetUpTestSuite() { ASSERT_TRUE(shell::auth::StartSodium()); }

    // The directory socket is bound first because its endpoint goes into the environment. The key
    // has to be in the ring before the core opens its sockets and registers.
    void Begin(bool acceptUnsigned, bool sendUnsigned) {
        ASSERT_TRUE(policy_.ring.Add(MakeKey(1)));
        policy_.acceptUnsigned = acceptUnsigned;
        policy_.sendUnsigned = sendUnsigned;
        ASSERT_EQ(::test::OpenBound(directory_, shell::SocketKind::Datagram, {kLoopback, 0}, directoryEndpoint_),
                  shell::kNoSocketError);
        ServerEnvironment environment{directoryEndpoint_, [] { return 700; }, localHost_.Source()};
        // The environment holds the address of the fixture's policy, not a policy of its own.
        environment.key = &policy_;
        core_ = std::make_unique<ServerCore>(view_, std::move(environment));
        ASSERT_TRUE(core_->OpenDirectorySocket());
        ASSERT_TRUE(core_->Start());
        // Set after Start, which writes the default port into the view. Set earlier, the 0 would
        // be overwritten and the server would not get a free port from the system.
        view_.portText = "0";
        ASSERT_TRUE(core_->EnableServer());
        port_ = core_->ListeningEndpoint()->port;
    }

    void Tick() { core_->PollConnections(); }

    // Waits until the server has accepted the connection, which comes before any handshake: a
    // connected client is not yet an admitted one. The returned reference stays valid when more
    // clients are added, because the vector holds pointers.
    TestClient& Connect() {
        clients_.push_back(std::make_unique<TestClient>(port_));
        EXPECT_TRUE(clients_.back()->Connected());
        const int wanted = core_->ConnectedCount() + 1;
        EXPECT_TRUE(PollUntil([&] { Tick(); }, [&] { return core_->ConnectedCount() == wanted; }));
        return *clients_.back();
    }

    // The client's side of the handshake with `ring`; `change` alters the proof before it goes.
    // The challenge's reading, or Malformed when none came.
    HandshakeCause Handshake(TestClient& client, const shell::auth::KeyRing& ring,
                             const std::function<void(ProofBytes&)>& change = {}) {
        // The system picked the client's port, so the client endpoint is read from its socket. The
        // handshake is built over both ends of the connection.
        HandshakeEndpoints endpoints{{}, {kLoopback, port_}};
        EXPECT_EQ(client.Socket().LocalEndpoint(endpoints.client), shell::kNoSocketError);
        const ClientHandshake handshake(ring, endpoints, shell::auth::RandomNonce());
        EXPECT_TRUE(client.SendBytes(handshake.Hello()));
        ChallengeBytes challenge{};
        std::size_t filled = 0;
        // Remembered so that the poll can also end when the server closes the connection, without
        // waiting for a challenge that will not come.
        const int connected = core_->ConnectedCount();
        const bool came = PollUntil(
            [&] {
                Tick();
                // The challenge may arrive in pieces, so each read goes on behind the bytes
                // already there.
                const shell::IoResult io = client.Socket().Receive(std::span(challenge).subspan(filled));
                if (io.Ok() && io.bytes > 0) filled += static_cast<std::size_t>(io.bytes);
            },
            [&] { return filled == challenge.size() || core_->ConnectedCount() < connected; });
        // The poll also succeeds when the connection was closed, so the number of bytes is checked
        // as well.
        if (!came || filled != challenge.size()) return HandshakeCause::Malformed;
        ProofBytes proof{};
        const HandshakeCause cause = handshake.ReadChallenge(challenge, proof);
        if (cause != HandshakeCause::Accepted) return cause;
        // The change is made after the client has accepted the challenge. The result therefore
        // tells how the client read the challenge, not what the server thinks of the proof.
        if (change) change(proof);
        EXPECT_TRUE(client.SendBytes(proof));
        return cause;
    }

    // Ticks until the server has closed every connection it refused.
    void SettleTo(int connected) {
        EXPECT_TRUE(PollUntil([&] { Tick(); }, [&] { return core_->ConnectedCount() == connected; }));
    }

    ::test::FakeLocalHost localHost_{kLoopback};
    FakeServerView view_;
    // Declared before `core_` and so destroyed after it, because the core's environment points
    // here.
    shell::auth::KeyPolicy policy_;
    shell::Socket directory_;
    shell::Ipv4Endpoint directoryEndpoint_;
    std::unique_ptr<ServerCore> core_;
    std::uint16_t port_ = 0;
    std::vector<std::unique_ptr<TestClient>> clients_;
};

TEST_F(ServerCoreKeyedTest, HolderOfTheKeyIsAdmittedAndPlays) {
    Begin(false, false);
    TestClient& ann = Connect();
    ASSERT_EQ(Handshake(ann, policy_.ring), HandshakeCause::Accepted);
    ASSERT_TRUE(ann.Send(MakeNameMessage(RegisterAlias, "ann")));
    EXPECT_TRUE(PollUntil([&] { Tick(); }, [&] { return !core_->Connection(0).alias.empty(); }));
    // Handshake has read the whole challenge, so the next bytes in the stream begin a record. The
    // first one is the player list.
    const std::optional<GameMessage> list = ann.Receive();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->type, PlayerList);
    EXPECT_EQ(list->playerList, "ann");
    EXPECT_EQ(core_->Refusals().Total(), 0u);
}

TEST_F(ServerCoreKeyedTest, ClientsThatFailAreClosedWithoutAnyRecord) {
    shell::auth::KeyRing otherKey;
    ASSERT_TRUE(otherKey.Add(MakeKey(2)));
    struct Case {
        const char* name;
        std::function<void(TestClient&)> act;
        OpenCause cause;
        std::string line;
    };
    // Each row fails at a different step: no hello at all, a hello under a key the server does not
    // hold, and a proof that does not match. The lambdas run only after Begin, when `port_` and
    // the ring are set.
    const std::vector<Case> cases = {
        {"a client without the key starts with a record",
         [](TestClient& c) { EXPECT_TRUE(c.Send(MakeNameMessage(RegisterAlias, "eve"))); }, OpenCause::NoCode,
         "Refused connection from 127.0.0.1: no code"},
        {"a client with another key",
         [this, &otherKey](TestClient& c) { EXPECT_NE(Handshake(c, otherKey), HandshakeCause::Accepted); },
         OpenCause::UnknownKey, "Refused connection from 127.0.0.1: unknown key"},
        {"a client whose proof is forged",
         [this](TestClient& c) {
             // One flipped bit in the last byte is enough. The client side still reports Accepted,
             // since it read a genuine challenge.
             EXPECT_EQ(Handshake(c, policy_.ring, [](ProofBytes& p) { p[kProofSize - 1] ^= 1; }),
                       HandshakeCause::Accepted);
         },
         OpenCause::BadCode, "Refused connection from 127.0.0.1: bad code"},
    };
    Begin(false, false);
    // A holder already plays: the refused clients' connects and closes broadcast lists to it.
    TestClient& ann = Connect();
    ASSERT_EQ(Handshake(ann, policy_.ring), HandshakeCause::Accepted);
    ASSERT_TRUE(ann.Send(MakeNameMessage(RegisterAlias, "ann")));
    ASSERT_TRUE(PollUntil([&] { Tick(); }, [&] { return core_->Connection(0).alias == "ann"; }));
    ASSERT_TRUE(ann.Receive());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestClient& eve = Connect();
        c.act(eve);
        // Only ann is left once the refused client has been closed.
        SettleTo(1);
        // The counters run on through the loop, but each row has its own cause, so each is
        // expected to stand at exactly 1.
        EXPECT_EQ(core_->Refusals().Count(c.cause), 1u);
        const TestClient::StreamEnd end = eve.ReadToEnd();
        EXPECT_TRUE(end.closed);
        EXPECT_TRUE(end.records.empty()) << "not even a player list";
        EXPECT_NE(std::find(view_.events.begin(), view_.events.end(), c.line), view_.events.end());
    }
    // The first row did send a registration for this alias, and it must have left no trace.
    EXPECT_EQ(core_->FindAlias("eve"), std::nullopt);
}

TEST_F(ServerCoreKeyedTest, RolloutTakesAPlainClientAsBefore) {
    // Unsigned clients are accepted here, so bob's first bytes may be a record instead of a hello.
    Begin(true, false);
    TestClient& bob = Connect();
    ASSERT_TRUE(bob.Send(MakeNameMessage(RegisterAlias, "bob")));
    EXPECT_TRUE(PollUntil([&] { Tick(); }, [&] { return core_->Connection(0).alias == "bob"; }));
    const std::optional<GameMessage> list = bob.Receive();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->playerList, "bob");
    TestClient& ann = Connect();
    ASSERT_EQ(Handshake(ann, policy_.ring), HandshakeCause::Accepted) << "keyed clients beside it";
    EXPECT_EQ(core_->Refusals().Total(), 0u);
}

TEST_F(ServerCoreKeyedTest, RegisterIsSealedAndPlainBesideItOnlyInARollout) {
    for (const bool sendUnsigned : {false, true}) {
        SCOPED_TRACE(sendUnsigned ? "send unsigned" : "keyed only");
        // Begin adds the key again, so the ring starts empty. Closing the old socket and dropping
        // the old core keeps datagrams of the first round out of the second count.
        policy_ = {};
        directory_.Close();
        core_.reset();
        Begin(false, sendUnsigned);
        std::vector<std::vector<std::uint8_t>> received;
        std::array<std::uint8_t, 512> buffer{};
        shell::Ipv4Endpoint from;
        // Reads until nothing has come for 300 ms instead of stopping at the expected number, so a
        // plain datagram that should not be there is counted too. No tick is needed, as enabling
        // the server registers at once.
        while (::test::WaitReadable(directory_, std::chrono::milliseconds(300))) {
            const shell::DatagramResult result = directory_.ReceiveFrom(buffer);
            ASSERT_TRUE(result.Ok());
            from = result.source;
            received.emplace_back(buffer.begin(), buffer.begin() + result.bytes);
        }
        // Must stop the test on failure, because the checks below index into `received`. The
        // sealed datagram is expected first and the plain one second.
        ASSERT_EQ(received.size(), sendUnsigned ? 2u : 1u);
        const shell::auth::OpenResult opened =
            shell::auth::Open(policy_.ring, received[0], from, kDirectoryDatagramSize);
        ASSERT_TRUE(opened.Accepted()) << "sealed over the endpoint the stand-in sees";
        // The registration names the default port, although this server listens on one the system
        // picked.
        const DirectoryDatagram plain = BuildRegisterDatagram(kGameServiceName, kDefaultGamePort);
        // With both end iterators given, std::equal also fails on different lengths, so extra
        // bytes in the payload would be noticed.
        EXPECT_TRUE(std::equal(opened.payload.begin(), opened.payload.end(), plain.begin(), plain.end()));
        if (sendUnsigned) {
            EXPECT_TRUE(std::equal(received[1].begin(), received[1].end(), plain.begin(), plain.end()));
        }
    }
}

}  // namespace
}  // namespace game::server
