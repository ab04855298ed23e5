// The game connection's challenge-response: an honest exchange admits the client, with one key
// or during a rotation; every forged, replayed or mismatched step is refused with its cause and
// never admits; an unkeyed client is taken only in a rollout, its first bytes kept.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/protocol/GameHandshake.h"
#include "game/protocol/GameMessage.h"
#include "shell/auth/Key.h"
#include "shell/auth/KeyRing.h"
#include "shell/auth/Sodium.h"

namespace game {
namespace {

using shell::auth::Key;
using shell::auth::KeyRing;
using shell::auth::Nonce;
using State = ServerHandshake::State;

// Key whose bytes all equal `fill` except the first, which is fixed at 0x5a. The same fill gives
// the same key each time, so rings built separately for client and server can share a secret: fill
// 1 on both sides is one key, fills 1 and 9 are two. The result of FromBytes is dereferenced
// unchecked, so it has to accept these bytes.
Key MakeKey(std::uint8_t fill) {
    std::array<std::uint8_t, shell::auth::kKeyBytes> bytes{};
    bytes.fill(fill);
    bytes[0] = 0x5a;
    return *Key::FromBytes(bytes);
}

// Adds the keys in the order given, and the rotation cases depend on that order. EXPECT_TRUE
// stands here because ASSERT_TRUE returns without a value, which a function returning a KeyRing
// does not allow.
KeyRing Ring(const std::vector<std::uint8_t>& fills) {
    KeyRing ring;
    for (const std::uint8_t fill : fills) EXPECT_TRUE(ring.Add(MakeKey(fill)));
    return ring;
}

// Fixed nonces make each exchange repeatable. The tests use 0xc1 for the client and 0x51 for the
// server; 0x52 stands for a server that has begun a new exchange.
Nonce NonceOf(std::uint8_t fill) {
    Nonce nonce{};
    nonce.fill(fill);
    return nonce;
}

// The two sets differ in one byte, the last of the first address (13 against 66), so a refusal
// under the other set can be put down to the address alone.
const HandshakeEndpoints kEndpoints{{{{10, 77, 0, 13}}, 40122}, {{{10, 77, 0, 12}}, 8000}};
const HandshakeEndpoints kOtherEndpoints{{{{10, 77, 0, 66}}, 40122}, {{{10, 77, 0, 12}}, 8000}};

class GameHandshakeTest : public ::testing::Test {
protected:
    // Runs once, before the suite's first test, so that the keys and tags made in the tests find
    // the library started.
    static void SetUpTestSuite() { ASSERT_TRUE(shell::auth::StartSodium()); }
};

// Feeds the server everything it asks for from `bytes`, one byte at a time when `trickle`.
void FeedAll(ServerHandshake& server, std::span<const std::uint8_t> bytes, bool trickle) {
    std::size_t offset = 0;
    // Feed may take less than it is offered, so the offset moves by what it returns. The loop also
    // ends when the server wants nothing more, which leaves the rest of `bytes` unread. It relies
    // on Feed taking at least one byte while Wanted() is above zero.
    while (offset < bytes.size() && server.Wanted() > 0) {
        const std::size_t piece = trickle ? 1 : bytes.size() - offset;
        offset += server.Feed(bytes.subspan(offset, piece));
    }
}

TEST_F(GameHandshakeTest, HonestExchangeAdmitsWholeOrByteByByte) {
    for (const bool trickle : {false, true}) {
        SCOPED_TRACE(trickle ? "byte by byte" : "whole");
        const KeyRing ring = Ring({1});
        const ClientHandshake client(ring, kEndpoints, NonceOf(0xc1));
        ServerHandshake server(ring, false, kEndpoints, NonceOf(0x51));
        EXPECT_EQ(server.Current(), State::ReadingStart);
        FeedAll(server, client.Hello(), trickle);
        // Fatal, unlike the check before it: the steps below make sense only once the server has a
        // challenge to give.
        ASSERT_EQ(server.Current(), State::SendChallenge);
        EXPECT_EQ(server.Wanted(), 0u) << "nothing more is read before the challenge went out";
        // Moves the server on to reading the proof. Without this call Wanted() would stay 0 and
        // FeedAll would return without feeding a byte of it.
        server.ChallengeSent();
        ProofBytes proof{};
        ASSERT_EQ(client.ReadChallenge(server.Challenge(), proof), HandshakeCause::Accepted);
        FeedAll(server, proof, trickle);
        EXPECT_EQ(server.Current(), State::Admitted);
        EXPECT_EQ(server.Wanted(), 0u) << "a record after the proof stays on the socket";
    }
}

TEST_F(GameHandshakeTest, RotationAdmitsEitherKeyAndAnswersWithTheOneNamed) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> client;
        std::vector<std::uint8_t> server;
    };
    // In the first case the client holds key 1 alone while the server lists key 2 first. The
    // client can accept the challenge only if the server answered with the key the hello named,
    // not with the first in its own ring.
    for (const Case& c : {Case{"old signer, new server", {1}, {2, 1}}, Case{"new signer, old server", {2, 1}, {1, 2}},
                          Case{"both rotated", {2, 1}, {2, 1}}}) {
        SCOPED_TRACE(c.name);
        const KeyRing clientRing = Ring(c.client);
        const KeyRing serverRing = Ring(c.server);
        const ClientHandshake client(clientRing, kEndpoints, NonceOf(0xc1));
        ServerHandshake server(serverRing, false, kEndpoints, NonceOf(0x51));
        FeedAll(server, client.Hello(), false);
        ASSERT_EQ(server.Current(), State::SendChallenge);
        server.ChallengeSent();
        ProofBytes proof{};
        ASSERT_EQ(client.ReadChallenge(server.Challenge(), proof), HandshakeCause::Accepted);
        FeedAll(server, proof, false);
        EXPECT_EQ(server.Current(), State::Admitted);
    }
}

// What reaches the server, as a change of the honest bytes; each must be refused with `cause`.
TEST_F(GameHandshakeTest, ServerRefusesForgedStartsAndProofs) {
    // An empty function leaves that message honest, so each row changes just one of the two.
    struct Case {
        const char* name;
        std::function<void(HelloBytes&)> hello;
        std::function<void(ProofBytes&)> proof;
        HandshakeCause cause;
    };
    // Checking the cause as well as the refusal shows which check caught the change. A damaged
    // magic is Malformed, while a proof that keeps its magic but carries a wrong tag gets as far
    // as the tag check and is BadCode.
    const std::vector<Case> cases = {
        {"proof with one bit flipped", {}, [](ProofBytes& p) { p[kProofSize - 1] ^= 0x01; }, HandshakeCause::BadCode},
        {"proof without its magic", {}, [](ProofBytes& p) { p[0] = 'X'; }, HandshakeCause::Malformed},
        {"proof all zero after the magic",
         {},
         [](ProofBytes& p) { std::fill(p.begin() + kHandshakeMagicSize, p.end(), 0); },
         HandshakeCause::BadCode},
        {"hello naming a key not held", [](HelloBytes& h) { h[4] ^= 0xff; }, {}, HandshakeCause::UnknownKey},
        {"hello's nonce changed after the proof was made",
         [](HelloBytes& h) { h[10] ^= 0x01; },
         {},
         HandshakeCause::BadCode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KeyRing ring = Ring({1});
        const ClientHandshake client(ring, kEndpoints, NonceOf(0xc1));
        HelloBytes hello = client.Hello();
        ServerHandshake server(ring, false, kEndpoints, NonceOf(0x51));
        // A changed nonce is sent in the hello while the client keeps its own: the proof then
        // answers another exchange.
        if (c.hello) c.hello(hello);
        FeedAll(server, hello, false);
        // The hello that names an unknown key is refused at once, so there is no challenge to
        // answer and the proof steps are skipped.
        if (server.Current() == State::SendChallenge) {
            server.ChallengeSent();
            ProofBytes proof{};
            // Same ring, endpoints and nonce as `client`, so it answers the challenge just as that
            // client would.
            const ClientHandshake proving(ring, kEndpoints, NonceOf(0xc1));
            // The client checks the challenge over its own nonce; feed a proof made as if it had
            // accepted (the server must still refuse a wrong one).
            ChallengeBytes challenge = server.Challenge();
            if (proving.ReadChallenge(challenge, proof) != HandshakeCause::Accepted) {
                proof.fill(0);
                std::copy(kHandshakeMagic.begin(), kHandshakeMagic.end(), proof.begin());
            }
            if (c.proof) c.proof(proof);
            FeedAll(server, proof, false);
        }
        EXPECT_EQ(server.Current(), State::Refused);
        EXPECT_EQ(server.Cause(), c.cause);
    }
}

TEST_F(GameHandshakeTest, ProofFromAnotherExchangeOrConnectionIsRefused) {
    const KeyRing ring = Ring({1});
    // A proof recorded from one exchange, played into a new one (new server nonce) or on a
    // connection from another address, does not verify.
    const ClientHandshake client(ring, kEndpoints, NonceOf(0xc1));
    ServerHandshake first(ring, false, kEndpoints, NonceOf(0x51));
    FeedAll(first, client.Hello(), false);
    first.ChallengeSent();
    ProofBytes recorded{};
    // The recorded proof must be a good one, or its refusal below would say nothing about replay.
    ASSERT_EQ(client.ReadChallenge(first.Challenge(), recorded), HandshakeCause::Accepted);

    struct Case {
        const char* name;
        HandshakeEndpoints endpoints;
        Nonce serverNonce;
    };
    // Each case changes one input. The first keeps the endpoints and takes server nonce 0x52
    // instead of 0x51; the second keeps nonce 0x51 and changes the address, so there the endpoints
    // alone must make the proof fail.
    for (const Case& c : {Case{"replayed into a new exchange", kEndpoints, NonceOf(0x52)},
                          Case{"replayed from another address", kOtherEndpoints, NonceOf(0x51)}}) {
        SCOPED_TRACE(c.name);
        ServerHandshake server(ring, false, c.endpoints, c.serverNonce);
        FeedAll(server, client.Hello(), false);
        server.ChallengeSent();
        FeedAll(server, recorded, false);
        EXPECT_EQ(server.Current(), State::Refused);
        EXPECT_EQ(server.Cause(), HandshakeCause::BadCode);
    }
}

TEST_F(GameHandshakeTest, ClientRefusesServersWithoutTheKey) {
    // `serverSees` is the connection as the server knows it, while the client uses kEndpoints
    // throughout; `change` edits the challenge on its way to the client.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> serverKey;
        HandshakeEndpoints serverSees;
        std::function<void(ChallengeBytes&)> change;
        HandshakeCause cause;
    };
    // The honest row shows that the setup works by itself, so the other rows fail because of what
    // they change.
    const std::vector<Case> cases = {
        {"honest", {1}, kEndpoints, {}, HandshakeCause::Accepted},
        {"another key under the same id",
         {9},
         kEndpoints,
         [](ChallengeBytes& c) {
             // Writes the id of key 1 over that of key 9, high byte first: an id of 0x1234 would
             // become 0x12, 0x34. The client then finds the key it expects and goes on to check
             // the tag, which was made with key 9. Left unchanged, the challenge is Malformed, as
             // the next row shows.
             const shell::auth::KeyId id = MakeKey(1).Id();
             c[4] = static_cast<std::uint8_t>(id >> 8);
             c[5] = static_cast<std::uint8_t>(id & 0xff);
         },
         HandshakeCause::BadCode},
        {"another key under its own id", {9}, kEndpoints, {}, HandshakeCause::Malformed},
        {"tag over another connection", {1}, kOtherEndpoints, {}, HandshakeCause::BadCode},
        {"tag with one bit flipped",
         {1},
         kEndpoints,
         [](ChallengeBytes& c) { c[kChallengeSize - 1] ^= 0x80; },
         HandshakeCause::BadCode},
        {"a plain record's start", {1}, kEndpoints, [](ChallengeBytes& c) { c.fill(0); }, HandshakeCause::Malformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KeyRing clientRing = Ring({1});
        const KeyRing serverRing = Ring(c.serverKey);
        const ClientHandshake client(clientRing, kEndpoints, NonceOf(0xc1));
        // The server is made to answer whatever key the hello names with its own key.
        HelloBytes hello = client.Hello();
        // A server holding only key 9 would refuse a hello naming key 1 as UnknownKey and give no
        // challenge to test. In the rows where it holds key 1, this writes back the id already
        // there.
        const shell::auth::KeyId serverId = serverRing.Signer()->Id();
        hello[4] = static_cast<std::uint8_t>(serverId >> 8);
        hello[5] = static_cast<std::uint8_t>(serverId & 0xff);
        ServerHandshake server(serverRing, false, c.serverSees, NonceOf(0x51));
        FeedAll(server, hello, false);
        ASSERT_EQ(server.Current(), State::SendChallenge);
        ChallengeBytes challenge = server.Challenge();
        if (c.change) c.change(challenge);
        ProofBytes proof{};
        EXPECT_EQ(client.ReadChallenge(challenge, proof), c.cause);
    }
}

TEST_F(GameHandshakeTest, ServerChallengeCannotBeReflectedAsAProof) {
    const KeyRing ring = Ring({1});
    const ClientHandshake client(ring, kEndpoints, NonceOf(0xc1));
    ServerHandshake server(ring, false, kEndpoints, NonceOf(0x51));
    FeedAll(server, client.Hello(), false);
    server.ChallengeSent();
    // The server's own tag, sent back as the client's proof: the labels differ.
    ProofBytes reflected{};
    std::copy(kHandshakeMagic.begin(), kHandshakeMagic.end(), reflected.begin());
    // The tag is the last kTagBytes of the challenge and goes straight after the magic, giving a
    // well-formed proof. Key, nonces and endpoints all match this exchange, so the refusal rests
    // on the label alone.
    std::copy(server.Challenge().end() - shell::auth::kTagBytes, server.Challenge().end(),
              reflected.begin() + kHandshakeMagicSize);
    FeedAll(server, reflected, false);
    EXPECT_EQ(server.Current(), State::Refused);
    EXPECT_EQ(server.Cause(), HandshakeCause::BadCode);
}

TEST_F(GameHandshakeTest, PlainClientTakenOnlyInARollout) {
    // An ordinary game record, which does not begin with the handshake magic; that is how the
    // server tells a plain client from a keyed one.
    const GameRecord record = EncodeGameMessage(MakeNameMessage(RegisterAlias, "alice"));
    const KeyRing ring = Ring({1});
    for (const bool acceptUnsigned : {false, true}) {
        SCOPED_TRACE(acceptUnsigned ? "accept unsigned" : "keyed only");
        ServerHandshake server(ring, acceptUnsigned, kEndpoints, NonceOf(0x51));
        FeedAll(server, record, false);
        if (acceptUnsigned) {
            EXPECT_EQ(server.Current(), State::AdmittedPlain);
            // The bytes read to look for the magic belong to the client's first record, so they
            // are kept for whoever reads it. The comparison runs over the length of StartBytes()
            // and would pass if that were empty, hence the size check after it.
            EXPECT_TRUE(std::equal(server.StartBytes().begin(), server.StartBytes().end(), record.begin()));
            EXPECT_EQ(server.StartBytes().size(), kHandshakeMagicSize);
        } else {
            EXPECT_EQ(server.Current(), State::Refused);
            EXPECT_EQ(server.Cause(), HandshakeCause::NoCode);
        }
    }
    // With no key in the ring the server admits plainly from the start, even with acceptUnsigned
    // false. It has read nothing, so there are no start bytes to hand on.
    const KeyRing none;
    ServerHandshake unkeyed(none, false, kEndpoints, NonceOf(0x51));
    EXPECT_EQ(unkeyed.Current(), State::AdmittedPlain);
    EXPECT_EQ(unkeyed.Wanted(), 0u);
    EXPECT_TRUE(unkeyed.StartBytes().empty());
}

}  // namespace
}  // namespace game
