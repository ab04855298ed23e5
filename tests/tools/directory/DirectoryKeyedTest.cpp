// The stand-in with a key, without sockets: a REGISTER counts only from a session proven by a
// challenge, forged, plain and replayed ones never, also after either side restarts; a RESOLVE
// is answered sealed and bound to that request alone; refusals are counted by cause.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "game/protocol/DirectoryDatagram.h"
#include "shell/auth/Key.h"
#include "shell/auth/KeyPolicy.h"
#include "shell/auth/SealedDatagram.h"
#include "shell/auth/Sodium.h"
#include "tools/directory/DirectoryService.h"
#include "tools/directory/ServiceRegistry.h"

namespace directory {
namespace {

using namespace std::chrono_literals;
using shell::auth::OpenCause;

const shell::Ipv4Endpoint kService{{{10, 77, 0, 11}}, game::kDirectoryServicePort};
const shell::Ipv4Endpoint kServer{{{10, 77, 0, 12}}, 41000};
const shell::Ipv4Endpoint kClient{{{10, 77, 0, 13}}, game::kClientDirectoryPort};
const shell::Ipv4Endpoint kAttacker{{{10, 77, 0, 66}}, 41000};

// Equal fills give equal keys: MakeKey(1) is the key the service holds, MakeKey(2) one it does
// not. The result is dereferenced unchecked, so the fill must give bytes that FromBytes accepts.
shell::auth::Key MakeKey(std::uint8_t fill) {
    std::array<std::uint8_t, shell::auth::kKeyBytes> bytes{};
    bytes.fill(fill);
    return *shell::auth::Key::FromBytes(bytes);
}

class DirectoryKeyedTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(shell::auth::StartSodium()); }
    DirectoryKeyedTest() {
        EXPECT_TRUE(policy_.ring.Add(MakeKey(1)));
        Restart();
    }
    void Restart() {
        service_.reset();
        registry_.emplace(30s);
        service_.emplace(
            *registry_, game::kClientDirectoryPort, [this](std::string_view line) { log_.emplace_back(line); },
            &policy_);
    }
    // Time moves only here, 100 ms per datagram, so no test depends on the real clock;
    // RegisterProven's three deliveries take 300 ms. An empty result means that the service sends
    // nothing back.
    std::optional<Outgoing> Deliver(std::span<const std::uint8_t> datagram, const shell::Ipv4Endpoint& from) {
        now_ += 100ms;
        return service_->HandleKeyed(datagram, static_cast<long>(datagram.size()), from, kService, now_);
    }
    const shell::auth::Key& Signer() const { return *policy_.ring.Signer(); }
    std::optional<shell::Ipv4Endpoint> Registered() const { return registry_->Find(game::kGameServiceName); }
    // The server's REGISTER in `sealer`'s session, its challenge, its proof and its next REGISTER.
    void RegisterProven(shell::auth::Sealer& sealer) {
        // A failed ASSERT in this helper ends the helper only; the calling test goes on.
        const auto reg = game::BuildRegisterDatagram(game::kGameServiceName, 8000);
        const std::optional<Outgoing> challenge = Deliver(sealer.Seal(Signer(), reg, kServer).View(), kServer);
        ASSERT_TRUE(challenge && challenge->sealed.size > 0) << "a new session is challenged";
        EXPECT_EQ(challenge->to, kServer) << "the challenge goes to the REGISTER's source";
        // Opened as the server would open it, with kService as the sender.
        const shell::auth::OpenResult opened =
            shell::auth::Open(policy_.ring, challenge->sealed.View(), kService, game::kDirectoryDatagramSize);
        ASSERT_TRUE(opened.Accepted());
        ASSERT_EQ(opened.kind, shell::auth::SealKind::Challenge);
        EXPECT_FALSE(Deliver(sealer.Prove(Signer(), opened, kServer).View(), kServer));
        // Sealed afresh instead of resending the first datagram, which would count as a replay. No
        // answer here means that the session is not challenged a second time.
        EXPECT_FALSE(Deliver(sealer.Seal(Signer(), reg, kServer).View(), kServer));
    }

    // Declared before registry_ and service_, so that on destruction the service goes first, then
    // the registry and the policy it uses.
    shell::auth::KeyPolicy policy_;
    std::optional<ServiceRegistry> registry_;
    std::optional<DirectoryService> service_;
    std::vector<std::string> log_;
    Clock::time_point now_{};
};

TEST_F(DirectoryKeyedTest, RegisterCountsOnlyOnceItsSessionIsProven) {
    shell::auth::Sealer server;
    RegisterProven(server);
    EXPECT_EQ(Registered(), (shell::Ipv4Endpoint{kServer.address, 8000}));
    EXPECT_EQ(service_->Refusals().Total(), 0u);
}

TEST_F(DirectoryKeyedTest, ForgedPlainAndReplayedRegistersAreRefused) {
    const auto reg = game::BuildRegisterDatagram(game::kGameServiceName, 8000);
    shell::auth::Sealer server;
    // Sealed before the datagrams RegisterProven sends in the same session, but not delivered
    // until the cases below. By then the service has taken later ones from that session, so it is
    // refused as a replay although it never arrived before.
    const shell::auth::SealedDatagram first = server.Seal(Signer(), reg, kServer);
    RegisterProven(server);
    // Clears the genuine entry, an hour being far beyond the registry's 30 s, so that an entry
    // seen in the loop can only come from a refused datagram. Only the argument is an hour ahead;
    // now_ stays where it was.
    registry_->Expire(now_ + 1h);
    ASSERT_FALSE(Registered());

    shell::auth::KeyRing other;
    ASSERT_TRUE(other.Add(MakeKey(2)));
    shell::auth::Sealer attacker;
    shell::auth::SealedDatagram forged = attacker.Seal(*other.Signer(), reg, kAttacker);
    shell::auth::SealedDatagram flipped = server.Seal(Signer(), reg, kServer);
    // The tag is the end of a sealed datagram, so changing the last byte leaves payload and
    // session as the server sealed them.
    flipped.bytes[flipped.size - 1] ^= 1;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        shell::Ipv4Endpoint from;
        OpenCause cause;
    };
    // Sealing covers the sender's endpoint: the same bytes of `first` give BadCode from the wrong
    // address and Replay from the right one.
    const std::vector<Case> cases = {
        {"plain REGISTER from the attacker", {reg.begin(), reg.end()}, kAttacker, OpenCause::NoCode},
        {"sealed with a key not held", {forged.View().begin(), forged.View().end()}, kAttacker, OpenCause::UnknownKey},
        {"one bit of the tag flipped", {flipped.View().begin(), flipped.View().end()}, kServer, OpenCause::BadCode},
        {"the server's REGISTER sent from another address",
         {first.View().begin(), first.View().end()},
         kAttacker,
         OpenCause::BadCode},
        {"the server's first REGISTER again", {first.View().begin(), first.View().end()}, kServer, OpenCause::Replay},
        {"truncated trailer", {first.View().begin(), first.View().end() - 1}, kServer, OpenCause::Malformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counts add up over the cases, so each is compared with its own starting value: BadCode
        // goes from 0 to 1 with the flipped tag and from 1 to 2 with the wrong address.
        const std::uint64_t before = service_->Refusals().Count(c.cause);
        const std::optional<Outgoing> out = Deliver(c.bytes, c.from);
        // Fails only on a plain answer; a sealed one, such as a challenge, would pass.
        EXPECT_FALSE(out && out->sealed.size == 0) << "no answer";
        EXPECT_EQ(service_->Refusals().Count(c.cause), before + 1);
        EXPECT_FALSE(Registered());
    }
    EXPECT_NE(std::find(log_.begin(), log_.end(), "Refused datagram from 10.77.0.66: no code"), log_.end());
}

TEST_F(DirectoryKeyedTest, ReplayAfterEitherSideRestartedIsNotUsed) {
    const auto reg = game::BuildRegisterDatagram(game::kGameServiceName, 8000);
    shell::auth::Sealer before;
    // Not delivered before the restart, as RegisterProven seals datagrams of its own.
    const shell::auth::SealedDatagram recorded = before.Seal(Signer(), reg, kServer);
    RegisterProven(before);

    // The stand-in restarts: the recording is challenged, and nobody can prove its old session.
    Restart();
    // The new service knows no sessions, so it takes the recording for a new one and sends a
    // challenge instead of refusing it.
    const std::optional<Outgoing> challenge = Deliver(recorded.View(), kServer);
    ASSERT_TRUE(challenge && challenge->sealed.size > 0);
    EXPECT_FALSE(Registered());
    // The server restarted too and answers with its new session: the old one is known stale.
    shell::auth::Sealer after;
    const shell::auth::OpenResult opened =
        shell::auth::Open(policy_.ring, challenge->sealed.View(), kService, game::kDirectoryDatagramSize);
    ASSERT_TRUE(opened.Accepted());
    EXPECT_FALSE(Deliver(after.Prove(Signer(), opened, kServer).View(), kServer));
    // Checked before the recording is sent again, so it is the proof from the new session that
    // raised this count.
    EXPECT_GE(service_->Refusals().Count(OpenCause::Replay), 1u);
    // The delivery runs first, so Registered() sees its effect. This line fails only if the
    // recording is both answered and registered; the next one also covers a silent registration.
    EXPECT_FALSE(Deliver(recorded.View(), kServer) && Registered());
    EXPECT_FALSE(Registered()) << "the recording never registers";
    // One REGISTER is enough now, without a new challenge, because the proof above already proved
    // this session.
    EXPECT_FALSE(Deliver(after.Seal(Signer(), reg, kServer).View(), kServer));
    EXPECT_TRUE(Registered()) << "the restarted server's own REGISTER does";
}

TEST_F(DirectoryKeyedTest, ResolveIsAnsweredSealedAndBoundToThatRequest) {
    shell::auth::Sealer server;
    RegisterProven(server);
    shell::auth::Sealer client;
    const auto resolve = game::BuildResolveDatagram(game::kGameServiceName);
    // Both requests carry the same payload but are sealed separately, and only the first is
    // delivered. The second serves to show that the answer does not fit a request that merely
    // looks the same.
    const shell::auth::SealedDatagram first = client.Seal(Signer(), resolve, kClient);
    const shell::auth::SealedDatagram second = client.Seal(Signer(), resolve, kClient);
    const std::optional<Outgoing> answer = Deliver(first.View(), kClient);
    ASSERT_TRUE(answer && answer->sealed.size > 0);
    EXPECT_EQ(answer->to, kClient);
    EXPECT_EQ(answer->sealed.size, game::kResolveReplySize + shell::auth::kTrailerBytes);
    // The tag of the request goes into the check of the answer, so the answer opens only for a
    // client that holds the very request it replies to.
    const auto open = [&](const shell::auth::SealedDatagram& request, const shell::Ipv4Endpoint& from) {
        return shell::auth::Open(policy_.ring, answer->sealed.View(), from, game::kResolveReplySize,
                                 request.View().last(shell::auth::kTagBytes));
    };
    const shell::auth::OpenResult taken = open(first, kService);
    ASSERT_TRUE(taken.Accepted());
    const game::ReplyReading reading = game::ReadResolveReply(taken.payload, static_cast<long>(taken.payload.size()));
    EXPECT_EQ(reading.kind, game::ReplyKind::Answer);
    EXPECT_EQ(reading.address, kServer.address);
    EXPECT_EQ(reading.port, 8000u);
    EXPECT_EQ(open(second, kService).cause, OpenCause::BadCode) << "not the answer to another request";
    // Only the address differs, the port stays that of the service, so the refusal comes from the
    // host alone.
    EXPECT_EQ(open(first, {kAttacker.address, kService.port}).cause, OpenCause::BadCode) << "not from another host";

    const std::uint64_t before = service_->Refusals().Count(OpenCause::NoCode);
    EXPECT_FALSE(Deliver(resolve, kClient)) << "a plain RESOLVE gets nothing";
    EXPECT_EQ(service_->Refusals().Count(OpenCause::NoCode), before + 1);
}

TEST_F(DirectoryKeyedTest, RolloutTakesPlainDatagramsAsBefore) {
    // Set after the service was built; it takes effect because the service reads the policy
    // through its pointer. The ring still holds its key, so plain datagrams are taken beside
    // sealed ones, not in place of them.
    policy_.acceptUnsigned = true;
    const auto reg = game::BuildRegisterDatagram(game::kGameServiceName, 8000);
    // A plain REGISTER counts at once, with no challenge, since it belongs to no session that
    // could be proven.
    EXPECT_FALSE(Deliver(reg, kServer));
    EXPECT_EQ(Registered(), (shell::Ipv4Endpoint{kServer.address, 8000}));
    const std::optional<Outgoing> answer = Deliver(game::BuildResolveDatagram(game::kGameServiceName), kClient);
    ASSERT_TRUE(answer);
    // A sealed size of 0 marks an answer as plain; Bytes() then gives the bare reply without a
    // trailer.
    EXPECT_EQ(answer->sealed.size, 0u) << "a plain request gets the plain 8-byte answer";
    EXPECT_EQ(answer->Bytes().size(), game::kResolveReplySize);
}

}  // namespace
}  // namespace directory
