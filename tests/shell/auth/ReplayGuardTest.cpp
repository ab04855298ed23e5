// The rule against replays as a table: each row is one sender's (or two senders') datagrams in
// order, each with what the guard must decide: use it, refuse it as a replay, or hold it back and
// challenge the sender; and the proofs that answer those challenges.

#include "shell/auth/ReplayGuard.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tests/shell/auth/KeyTestBytes.h"

namespace shell::auth {
namespace {

using namespace testing_keys;

constexpr Ipv4Endpoint kReceiver{{{10, 0, 0, 1}}, 8005};
constexpr std::array<Ipv4Endpoint, 2> kSenders{{{{{10, 0, 0, 5}}, 8005}, {{{10, 0, 0, 6}}, 8005}}};
constexpr std::uint64_t kS1 = 0x1111;
constexpr std::uint64_t kS2 = 0x2222;
constexpr std::uint64_t kS3 = 0x3333;

constexpr OpenCause kUse = OpenCause::Accepted;
constexpr OpenCause kReplay = OpenCause::Replay;
constexpr OpenCause kHeld = OpenCause::Unconfirmed;

enum class What {
    Data,        // a data datagram of (session, counter)
    ProveLast,   // a proof, sealed in (session, counter), of the last challenge sent to this sender
    ProveFirst,  // the same for the first challenge sent to it
    ProveOther,  // the same for the last challenge sent to the other sender
    ProveNever,  // a proof of a challenge never sent
};

struct Step {
    What what;
    std::uint64_t session;
    std::uint64_t counter;
    std::int64_t atMs;
    OpenCause expected;
    bool challenged = false;  // a challenge goes out
    bool stale = false;       // the proof shows the session challenged was an old one
    int sender = 0;
};

Step Data(std::uint64_t session, std::uint64_t counter, std::int64_t atMs, OpenCause expected, bool challenged = false,
          int sender = 0) {
    return {What::Data, session, counter, atMs, expected, challenged, false, sender};
}
Step Prove(What what, std::uint64_t session, std::uint64_t counter, std::int64_t atMs, OpenCause expected,
           bool stale = false, int sender = 0) {
    return {what, session, counter, atMs, expected, false, stale, sender};
}

struct GuardCase {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const GuardCase& row, std::ostream* out) { *out << row.name; }

class ReplayRule : public testing::TestWithParam<GuardCase> {};

TEST_P(ReplayRule, DecidesEachDatagram) {
    KeyRing ring;
    ASSERT_TRUE(ring.Add(MakeKey(CountingBytes())));
    Sealer receiver(0xC0FFEE);
    const GuardReply reply{receiver, *ring.Signer(), kReceiver};
    ReplayGuard guard;
    std::array<std::vector<ChallengeIdentity>, 2> challenges;

    const std::vector<Step>& steps = GetParam().steps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        std::array<std::uint8_t, kProofPayloadBytes> proofPayload{};
        OpenResult opened;
        opened.cause = OpenCause::Accepted;
        opened.session = step.session;
        opened.counter = step.counter;
        opened.kind = step.what == What::Data ? SealKind::Data : SealKind::Proof;
        if (step.what != What::Data) {
            std::optional<ChallengeIdentity> answered;
            const auto& own = challenges[static_cast<std::size_t>(step.sender)];
            const auto& other = challenges[static_cast<std::size_t>(1 - step.sender)];
            if (step.what == What::ProveLast && !own.empty()) answered = own.back();
            if (step.what == What::ProveFirst && !own.empty()) answered = own.front();
            if (step.what == What::ProveOther && !other.empty()) answered = other.back();
            if (step.what == What::ProveNever) answered = ChallengeIdentity{0xC0FFEE, 999};
            ASSERT_TRUE(answered) << "step " << i << ": no such challenge in the row";
            for (int b = 0; b < 8; ++b) {
                proofPayload[static_cast<std::size_t>(b)] =
                    static_cast<std::uint8_t>(answered->session >> (56 - 8 * b));
                proofPayload[static_cast<std::size_t>(8 + b)] =
                    static_cast<std::uint8_t>(answered->counter >> (56 - 8 * b));
            }
            opened.payload = proofPayload;
        }
        const GuardVerdict verdict =
            guard.Admit(kSenders[static_cast<std::size_t>(step.sender)], opened, step.atMs, reply);
        EXPECT_EQ(verdict.cause, step.expected) << "step " << i;
        EXPECT_EQ(verdict.challenge.size != 0, step.challenged) << "step " << i;
        EXPECT_EQ(verdict.staleSessionFound, step.stale) << "step " << i;
        if (verdict.challenge.size != 0) {
            // The challenge is a sealed datagram the sender can open, no larger than the smallest
            // keyed datagram (a 4-byte payload and the trailer).
            EXPECT_LE(verdict.challenge.size, 4 + kTrailerBytes);
            const OpenResult challenge = Open(ring, verdict.challenge.View(), kReceiver, 4);
            ASSERT_EQ(challenge.cause, OpenCause::Accepted) << "step " << i;
            ASSERT_EQ(challenge.kind, SealKind::Challenge) << "step " << i;
            challenges[static_cast<std::size_t>(step.sender)].push_back({challenge.session, challenge.counter});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ReplayRule,
    testing::Values(
        GuardCase{"FirstContactIsChallengedThenUsedOnce",
                  {Data(kS1, 5, 0, kHeld, true), Prove(What::ProveLast, kS1, 6, 10, kUse), Data(kS1, 7, 20, kUse),
                   Data(kS1, 7, 30, kReplay),
                   // What the sender sealed up to its proof may be a recording: never used.
                   Data(kS1, 5, 40, kReplay), Data(kS1, 6, 50, kReplay), Data(kS1, 8, 60, kUse)}},
        GuardCase{"WindowOfSixtyFourCounters",
                  {Data(kS1, 0, 0, kHeld, true), Prove(What::ProveLast, kS1, 10, 10, kUse), Data(kS1, 20, 20, kUse),
                   Data(kS1, 15, 30, kUse), Data(kS1, 15, 40, kReplay), Data(kS1, 11, 50, kUse),
                   Data(kS1, 83, 60, kUse), Data(kS1, 20, 70, kReplay), Data(kS1, 19, 80, kReplay),
                   Data(kS1, 21, 90, kUse), Data(kS1, 21, 100, kReplay), Data(kS1, 1000, 110, kUse),
                   Data(kS1, 999, 120, kUse), Data(kS1, 936, 130, kReplay), Data(kS1, 937, 140, kUse)}},
        GuardCase{"AtMostOneChallengeASecond",
                  {Data(kS1, 1, 0, kHeld, true), Data(kS1, 2, 500, kHeld), Data(kS1, 3, 999, kHeld),
                   Data(kS1, 4, 1000, kHeld, true),
                   // Only the latest challenge is outstanding.
                   Prove(What::ProveFirst, kS1, 5, 1010, kReplay), Data(kS1, 6, 1020, kHeld),
                   Prove(What::ProveLast, kS1, 7, 1030, kUse), Data(kS1, 8, 1040, kUse)}},
        GuardCase{"ProofReplayed",
                  {Data(kS1, 1, 0, kHeld, true), Prove(What::ProveLast, kS1, 2, 10, kUse),
                   Prove(What::ProveLast, kS1, 2, 20, kReplay), Prove(What::ProveLast, kS1, 3, 30, kReplay),
                   Data(kS1, 4, 40, kUse)}},
        GuardCase{"ProofOfNoChallenge",
                  {Prove(What::ProveNever, kS1, 1, 0, kReplay), Data(kS1, 2, 10, kHeld, true),
                   Prove(What::ProveNever, kS1, 3, 20, kReplay), Data(kS1, 4, 30, kHeld),
                   Prove(What::ProveLast, kS1, 5, 40, kUse)}},
        GuardCase{"ProofOfAnotherSendersChallenge",
                  {Data(kS1, 1, 0, kHeld, true, 0), Data(kS2, 1, 0, kHeld, true, 1),
                   Prove(What::ProveOther, kS1, 2, 10, kReplay, false, 0),
                   Prove(What::ProveLast, kS1, 3, 20, kUse, false, 0), Data(kS2, 2, 30, kHeld, false, 1),
                   Prove(What::ProveLast, kS2, 3, 40, kUse, false, 1), Data(kS2, 4, 50, kUse, false, 1)}},
        GuardCase{"SameSessionFromAnotherAddressIsItsOwnSender",
                  {Data(kS1, 1, 0, kHeld, true, 0), Prove(What::ProveLast, kS1, 2, 10, kUse, false, 0),
                   Data(kS1, 3, 20, kUse, false, 0), Data(kS1, 4, 30, kHeld, true, 1)}},
        GuardCase{
            "SenderRestartedAndItsOldSessionReplayed",
            {Data(kS1, 1, 0, kHeld, true), Prove(What::ProveLast, kS1, 2, 10, kUse), Data(kS1, 3, 20, kUse),
             // The sender restarts: a new session, counted from 0.
             Data(kS2, 0, 2000, kHeld, true), Prove(What::ProveLast, kS2, 1, 2010, kUse), Data(kS2, 2, 2020, kUse),
             // A recording of the old session, even of a counter never seen, cannot prove it.
             Data(kS1, 50, 4000, kHeld, true), Prove(What::ProveLast, kS2, 3, 4010, kUse, true),
             Data(kS1, 51, 6000, kReplay), Data(kS1, 3, 6010, kReplay), Data(kS2, 4, 6020, kUse),
             Data(kS2, 3, 6030, kReplay)}},
        GuardCase{"ReceiverRestartedAndARecordingArrivesFirst",
                  {// The guard starts empty, as after a restart; the sender is at counter 100.
                   Data(kS1, 40, 0, kHeld, true), Prove(What::ProveLast, kS1, 100, 10, kUse),
                   Data(kS1, 40, 20, kReplay), Data(kS1, 99, 30, kReplay), Data(kS1, 101, 40, kUse)}},
        GuardCase{"RecordingOfAnOldSessionAfterTheReceiverRestarted",
                  {Data(kS1, 7, 0, kHeld, true), Prove(What::ProveLast, kS2, 30, 10, kUse, true),
                   Data(kS1, 8, 20, kReplay), Data(kS2, 31, 30, kUse)}},
        GuardCase{"SenderRestartsTwice",
                  {Data(kS1, 1, 0, kHeld, true), Prove(What::ProveLast, kS1, 2, 10, kUse),
                   Data(kS2, 0, 2000, kHeld, true), Prove(What::ProveLast, kS2, 1, 2010, kUse),
                   Data(kS3, 0, 4000, kHeld, true), Prove(What::ProveLast, kS3, 1, 4010, kUse),
                   Data(kS3, 2, 4020, kUse), Data(kS2, 2, 4030, kHeld, false), Data(kS1, 3, 6000, kHeld, true),
                   Prove(What::ProveLast, kS3, 3, 6010, kUse, true), Data(kS1, 4, 6020, kReplay)}},
        GuardCase{"ConfirmedSessionMovesOnlyByAProof",
                  {Data(kS1, 1, 0, kHeld, true), Prove(What::ProveLast, kS1, 2, 10, kUse),
                   // A second session's data does not displace the confirmed one.
                   Data(kS2, 5, 20, kHeld, false), Data(kS1, 3, 30, kUse)}}));

TEST(ReplayGuard, ANewSenderTakesThePlaceOfTheLeastRecentlyHeard) {
    KeyRing ring;
    ASSERT_TRUE(ring.Add(MakeKey(CountingBytes())));
    Sealer receiver(0xC0FFEE);
    const GuardReply reply{receiver, *ring.Signer(), kReceiver};
    ReplayGuard guard;
    // Confirms `sender` in session kS1 at counter 1, with the challenge the guard sends.
    const auto confirm = [&](const Ipv4Endpoint& sender, std::int64_t atMs) {
        OpenResult data;
        data.cause = OpenCause::Accepted;
        data.session = kS1;
        const GuardVerdict held = guard.Admit(sender, data, atMs, reply);
        ASSERT_EQ(held.cause, OpenCause::Unconfirmed);
        const OpenResult challenge = Open(ring, held.challenge.View(), kReceiver, 4);
        Sealer sealer(kS1);
        const SealedDatagram proof = sealer.Prove(*ring.Signer(), challenge, sender);
        const OpenResult opened = Open(ring, proof.View(), sender, 4);
        ASSERT_EQ(guard.Admit(sender, opened, atMs, reply).cause, OpenCause::Accepted);
    };
    const auto endpoint = [](std::size_t i) {
        return Ipv4Endpoint{{{10, 1, static_cast<std::uint8_t>(i / 256), static_cast<std::uint8_t>(i % 256)}}, 8005};
    };
    for (std::size_t i = 0; i < ReplayGuard::kMaxSenders; ++i) confirm(endpoint(i), static_cast<std::int64_t>(i));
    EXPECT_EQ(guard.Senders(), ReplayGuard::kMaxSenders);
    OpenResult next;
    next.cause = OpenCause::Accepted;
    next.session = kS1;
    next.counter = 5;
    // Sender 1 is heard again, so sender 0 is the least recently heard when a new one comes.
    EXPECT_EQ(guard.Admit(endpoint(1), next, 5000, reply).cause, OpenCause::Accepted);
    confirm(endpoint(ReplayGuard::kMaxSenders), 5001);
    EXPECT_EQ(guard.Senders(), ReplayGuard::kMaxSenders);
    EXPECT_EQ(guard.Admit(endpoint(0), next, 5002, reply).cause, OpenCause::Unconfirmed);
    next.counter = 6;
    EXPECT_EQ(guard.Admit(endpoint(1), next, 5003, reply).cause, OpenCause::Accepted);
}

}  // namespace
}  // namespace shell::auth
