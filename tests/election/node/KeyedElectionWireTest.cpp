// The election's datagrams under the shared key, without sockets: two nodes' wires hand each
// other what they send. What one received datagram gives, as a table of cases (used, refused and
// why, answered), and the sequences an attacker replays: within a session, after the sender's
// restart and after the receiver's.

#include "election/node/KeyedElectionWire.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "shell/auth/SealedDatagram.h"
#include "tests/shell/auth/KeyTestBytes.h"

namespace election {
namespace {

namespace auth = shell::auth;
using auth::OpenCause;
using auth::testing_keys::CountingBytes;
using auth::testing_keys::FilledBytes;
using auth::testing_keys::kCountingId;
using auth::testing_keys::kOnesId;
using auth::testing_keys::MakeKey;

constexpr shell::Ipv4Endpoint kSender{{{10, 0, 0, 7}}, 40001};
constexpr shell::Ipv4Endpoint kReceiver{{{10, 0, 0, 5}}, 40002};
constexpr shell::Ipv4Endpoint kElsewhere{{{10, 0, 0, 66}}, 40001};
constexpr std::int64_t kStartMs = 100000;
// Past the challenge and answer periods, so every step may challenge again.
constexpr std::int64_t kStepMs = 1500;

using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(const auth::SealedDatagram& sealed) { return {sealed.bytes.begin(), sealed.bytes.begin() + sealed.size}; }

const ElectionMessage kHeartbeat = EncodeElectionMessage(ElectionMessageType::MasterHeartbeatMessage);
const ElectionMessage kTrigger = EncodeElectionMessage(ElectionMessageType::ElectionTriggerMessage);

enum class Keys { Counting, Ones, CountingThenOnes, OnesThenCounting };

auth::KeyPolicy PolicyOf(Keys keys, bool acceptUnsigned = false) {
    auth::KeyPolicy policy;
    const auto add = [&](const std::array<std::uint8_t, auth::kKeyBytes>& bytes) {
        EXPECT_TRUE(policy.ring.Add(MakeKey(bytes)));
    };
    switch (keys) {
        case Keys::Counting: add(CountingBytes()); break;
        case Keys::Ones: add(FilledBytes(0xFF)); break;
        case Keys::CountingThenOnes:
            add(CountingBytes());
            add(FilledBytes(0xFF));
            break;
        case Keys::OnesThenCounting:
            add(FilledBytes(0xFF));
            add(CountingBytes());
            break;
    }
    policy.acceptUnsigned = acceptUnsigned;
    return policy;
}

// One node: its policy, its wire, its endpoint and a clock of its own.
struct Node {
    Node(Keys keys, shell::Ipv4Endpoint own, bool acceptUnsigned = false)
        : policy(PolicyOf(keys, acceptUnsigned)), wire(std::make_unique<KeyedElectionWire>(policy)), endpoint(own) {
        wire->SetOwn(own);
    }
    // Starts again: a new session, nothing confirmed, the same key and endpoint.
    void Restart() {
        wire = std::make_unique<KeyedElectionWire>(policy);
        wire->SetOwn(endpoint);
    }
    KeyedReceipt Take(const Bytes& bytes, const shell::Ipv4Endpoint& from) {
        nowMs += kStepMs;
        return wire->Receive(bytes, bytes.size(), from, nowMs);
    }

    auth::KeyPolicy policy;
    std::unique_ptr<KeyedElectionWire> wire;
    shell::Ipv4Endpoint endpoint;
    std::int64_t nowMs = kStartMs;
};

// Lets `from` announce itself to `to` and answers back and forth until neither has more to say:
// afterwards each has confirmed the other's session.
void Acquaint(Node& from, Node& to) {
    Bytes datagram = BytesOf(from.wire->Hello());
    Node* sender = &from;
    Node* receiver = &to;
    for (int hop = 0; hop < 8 && !datagram.empty(); ++hop) {
        const KeyedReceipt receipt = receiver->Take(datagram, sender->endpoint);
        EXPECT_EQ(receipt.line, "") << hop;
        datagram = BytesOf(receipt.answer);
        std::swap(sender, receiver);
    }
    EXPECT_TRUE(datagram.empty());
}

// --- One datagram, as a table. ------------------------------------------------------------------

struct ReceiveCase {
    const char* name;
    Keys receiverKeys;
    bool acceptUnsigned;
    // What the sender (keys Counting, acquainted with the receiver first when `acquainted`) sends,
    // worked on by the row; the source it seems to come from.
    bool acquainted;
    std::function<Bytes(Node& sender)> make;
    shell::Ipv4Endpoint source;
    std::optional<ElectionMessage> message;
    OpenCause counted;  // Accepted: nothing counted
    std::string line;
    auth::SealKind answer;  // Data: no answer
};

void PrintTo(const ReceiveCase& row, std::ostream* os) { *os << row.name; }

Bytes SealedHeartbeat(Node& sender) { return BytesOf(sender.wire->Seal(kHeartbeat)); }

const std::vector<ReceiveCase> kReceiveCases = {
    {"PlainRefusedWithoutAcceptUnsigned", Keys::Counting, false, true,
     [](Node&) {
         return Bytes{0, 0, 0, 0};
     },
     kSender, std::nullopt, OpenCause::NoCode, "Refused datagram from 10.0.0.7: no code", auth::SealKind::Data},
    {"PlainTakenWithAcceptUnsigned", Keys::Counting, true, true,
     [](Node&) {
         return Bytes{1, 0, 0, 0};
     },
     kSender, kTrigger, OpenCause::Accepted, "", auth::SealKind::Data},
    {"SealedOfAConfirmedSessionUsed", Keys::Counting, false, true, SealedHeartbeat, kSender, kHeartbeat,
     OpenCause::Accepted, "", auth::SealKind::Data},
    {"SealedOfAnUnknownSessionHeldAndChallenged", Keys::Counting, false, false, SealedHeartbeat, kSender, std::nullopt,
     OpenCause::Accepted, "", auth::SealKind::Challenge},
    {"SealedFromAnotherAddressIsABadCode", Keys::Counting, false, true, SealedHeartbeat, kElsewhere, std::nullopt,
     OpenCause::BadCode, "Refused datagram from 10.0.0.66: bad code", auth::SealKind::Data},
    {"FlippedTagIsABadCode", Keys::Counting, false, true,
     [](Node& sender) {
         Bytes bytes = SealedHeartbeat(sender);
         bytes.back() ^= 0x01;
         return bytes;
     },
     kSender, std::nullopt, OpenCause::BadCode, "Refused datagram from 10.0.0.7: bad code", auth::SealKind::Data},
    {"FlippedMessageIsABadCode", Keys::Counting, false, true,
     [](Node& sender) {
         Bytes bytes = SealedHeartbeat(sender);
         bytes[0] ^= 0x01;
         return bytes;
     },
     kSender, std::nullopt, OpenCause::BadCode, "Refused datagram from 10.0.0.7: bad code", auth::SealKind::Data},
    {"TruncatedCodeIsMalformed", Keys::Counting, false, true,
     [](Node& sender) {
         Bytes bytes = SealedHeartbeat(sender);
         bytes.pop_back();
         return bytes;
     },
     kSender, std::nullopt, OpenCause::Malformed, "Refused datagram from 10.0.0.7: malformed", auth::SealKind::Data},
    {"OverlongCodeIsMalformed", Keys::Counting, false, true,
     [](Node& sender) {
         Bytes bytes = SealedHeartbeat(sender);
         bytes.push_back(0);
         return bytes;
     },
     kSender, std::nullopt, OpenCause::Malformed, "Refused datagram from 10.0.0.7: malformed", auth::SealKind::Data},
    {"ShortIsMalformed", Keys::Counting, true, true, [](Node&) { return Bytes{1}; }, kSender, std::nullopt,
     OpenCause::Malformed, "Refused datagram from 10.0.0.7: malformed", auth::SealKind::Data},
    {"EmptyIsMalformed", Keys::Counting, true, true, [](Node&) { return Bytes{}; }, kSender, std::nullopt,
     OpenCause::Malformed, "Refused datagram from 10.0.0.7: malformed", auth::SealKind::Data},
    {"AnotherKeyIsAKeyMismatch", Keys::Ones, false, false, SealedHeartbeat, kSender, std::nullopt,
     OpenCause::UnknownKey, "Key mismatch: 10.0.0.7 uses key ee7e", auth::SealKind::Data},
};

class KeyedReceive : public ::testing::TestWithParam<ReceiveCase> {};

TEST_P(KeyedReceive, UsesRefusesOrAnswers) {
    const ReceiveCase& row = GetParam();
    Node sender(Keys::Counting, kSender);
    Node receiver(row.receiverKeys, kReceiver, row.acceptUnsigned);
    if (row.acquainted) Acquaint(sender, receiver);
    const Bytes bytes = row.make(sender);
    const KeyedReceipt receipt = receiver.Take(bytes, row.source);
    EXPECT_EQ(receipt.message, row.message);
    EXPECT_EQ(receipt.line, row.line);
    if (row.counted == OpenCause::Accepted) {
        EXPECT_EQ(receiver.wire->Refusals().Total(), 0u);
    } else {
        EXPECT_EQ(receiver.wire->Refusals().Total(), 1u);
        EXPECT_EQ(receiver.wire->Refusals().Count(row.source.address, row.counted), 1u);
    }
    if (row.answer == auth::SealKind::Data) {
        EXPECT_EQ(receipt.answer.size, 0u);
    } else {
        // The challenge verifies at the sender as one, and is no larger than what caused it.
        ASSERT_GT(receipt.answer.size, 0u);
        EXPECT_LE(receipt.answer.size, bytes.size());
        const auth::OpenResult opened = auth::Open(sender.policy.ring, receipt.answer.View(), kReceiver, 4);
        EXPECT_EQ(opened.cause, OpenCause::Accepted);
        EXPECT_EQ(opened.kind, row.answer);
    }
}

INSTANTIATE_TEST_SUITE_P(Datagrams, KeyedReceive, ::testing::ValuesIn(kReceiveCases),
                         [](const ::testing::TestParamInfo<ReceiveCase>& info) {
                             return std::string(info.param.name);
                         });

// --- Sending. -----------------------------------------------------------------------------------

TEST(KeyedElectionWire, SealsTheFourBytesThenTheTrailerWithTheSignersIdentifier) {
    Node node(Keys::OnesThenCounting, kSender);
    const Bytes sealed = BytesOf(node.wire->Seal(kTrigger));
    ASSERT_EQ(sealed.size(), kSealedMessageSize);
    EXPECT_THAT(Bytes(sealed.begin(), sealed.begin() + 4), ::testing::ElementsAre(1, 0, 0, 0));
    EXPECT_EQ(sealed[4], 'N');
    EXPECT_EQ(sealed[5], 'K');
    EXPECT_EQ((sealed[8] << 8) | sealed[9], kOnesId);
    // Each seal is unique: the counter grows.
    EXPECT_NE(BytesOf(node.wire->Seal(kTrigger)), sealed);
}

TEST(KeyedElectionWire, WithoutAKeySealsNothing) {
    const auth::KeyPolicy empty;
    KeyedElectionWire wire(empty);
    EXPECT_EQ(wire.Seal(kHeartbeat).size, 0u);
    EXPECT_EQ(wire.Hello().size, 0u);
}

// A hello makes both sides confirm each other in six datagrams; the hello itself is never one of
// the election's messages.
TEST(KeyedElectionWire, HelloConfirmsBothSessionsAndIsNoMessage) {
    Node a(Keys::Counting, kSender);
    Node b(Keys::Counting, kReceiver);
    std::vector<std::pair<auth::SealKind, bool>> seen;  // kind, message given
    Bytes datagram = BytesOf(a.wire->Hello());
    Node* from = &a;
    Node* to = &b;
    while (!datagram.empty()) {
        const auth::OpenResult opened = auth::Open(to->policy.ring, datagram, from->endpoint, 4);
        const KeyedReceipt receipt = to->Take(datagram, from->endpoint);
        seen.emplace_back(opened.kind, receipt.message.has_value());
        if (receipt.message) {
            EXPECT_EQ(ReadMessageType(*receipt.message), kHelloMessageType);
            EXPECT_FALSE(ToElectionMessageType(kHelloMessageType).has_value());
        }
        datagram = BytesOf(receipt.answer);
        std::swap(from, to);
        ASSERT_LT(seen.size(), 10u);
    }
    using K = auth::SealKind;
    EXPECT_THAT(seen, ::testing::ElementsAre(std::pair{K::Data, false}, std::pair{K::Challenge, false},
                                             std::pair{K::Proof, false}, std::pair{K::Data, false},
                                             std::pair{K::Challenge, false}, std::pair{K::Proof, false},
                                             std::pair{K::Data, true}));
    // From now on each side's messages are used at once, both ways.
    EXPECT_EQ(b.Take(BytesOf(a.wire->Seal(kHeartbeat)), kSender).message, kHeartbeat);
    EXPECT_EQ(a.Take(BytesOf(b.wire->Seal(kTrigger)), kReceiver).message, kTrigger);
}

// --- Replays. -----------------------------------------------------------------------------------

// The same bytes again, a second or an hour later: refused each time, counted, one line.
TEST(KeyedElectionWire, ReplayWithinTheSessionIsRefusedEveryTime) {
    Node a(Keys::Counting, kSender);
    Node b(Keys::Counting, kReceiver);
    Acquaint(a, b);
    const Bytes heartbeat = BytesOf(a.wire->Seal(kHeartbeat));
    EXPECT_EQ(b.Take(heartbeat, kSender).message, kHeartbeat);
    const KeyedReceipt first = b.Take(heartbeat, kSender);
    EXPECT_FALSE(first.message);
    EXPECT_EQ(first.line, "Refused datagram from 10.0.0.7: replay");
    b.nowMs += 3600 * 1000;
    const KeyedReceipt later = b.Take(heartbeat, kSender);
    EXPECT_FALSE(later.message);
    EXPECT_EQ(later.answer.size, 0u);
    EXPECT_EQ(later.line, "Refused datagram from 10.0.0.7: replay (1 since last)");
    EXPECT_EQ(b.wire->Refusals().Count(kSender.address, OpenCause::Replay), 2u);
}

// A datagram recorded before the sender restarted: refused before and after the receiver has
// confirmed the sender's new session, never used.
TEST(KeyedElectionWire, ReplayAfterTheSendersRestartIsRefused) {
    Node a(Keys::Counting, kSender);
    Node b(Keys::Counting, kReceiver);
    Acquaint(a, b);
    const Bytes recorded = BytesOf(a.wire->Seal(kHeartbeat));
    EXPECT_EQ(b.Take(recorded, kSender).message, kHeartbeat);
    a.Restart();
    Acquaint(a, b);
    EXPECT_EQ(b.Take(BytesOf(a.wire->Seal(kTrigger)), kSender).message, kTrigger);
    for (int again = 0; again < 3; ++again) {
        const KeyedReceipt receipt = b.Take(recorded, kSender);
        EXPECT_FALSE(receipt.message) << again;
        // The old session is not the one confirmed: challenged once; the proof, of the new session,
        // shows it old, and from then on it is a replay at once.
        if (receipt.answer.size > 0) {
            const KeyedReceipt proof = a.Take(BytesOf(receipt.answer), kReceiver);
            const KeyedReceipt verdict = b.Take(BytesOf(proof.answer), kSender);
            EXPECT_FALSE(verdict.message);
        }
    }
    EXPECT_GE(b.wire->Refusals().Count(kSender.address, OpenCause::Replay), 2u);
    // The sender's new datagrams are still used.
    EXPECT_EQ(b.Take(BytesOf(a.wire->Seal(kHeartbeat)), kSender).message, kHeartbeat);
}

// A datagram recorded before the receiver restarted (which forgot every session): held and
// challenged, and the live sender's proof makes it old; never used.
TEST(KeyedElectionWire, ReplayAfterTheReceiversRestartIsRefused) {
    Node a(Keys::Counting, kSender);
    Node b(Keys::Counting, kReceiver);
    Acquaint(a, b);
    const Bytes recorded = BytesOf(a.wire->Seal(kHeartbeat));
    EXPECT_EQ(b.Take(recorded, kSender).message, kHeartbeat);
    b.Restart();
    const KeyedReceipt held = b.Take(recorded, kSender);
    EXPECT_FALSE(held.message);
    ASSERT_GT(held.answer.size, 0u);
    const KeyedReceipt proof = a.Take(BytesOf(held.answer), kReceiver);
    ASSERT_GT(proof.answer.size, 0u);
    EXPECT_FALSE(b.Take(BytesOf(proof.answer), kSender).message);
    const KeyedReceipt again = b.Take(recorded, kSender);
    EXPECT_FALSE(again.message);
    EXPECT_EQ(again.line, "Refused datagram from 10.0.0.7: replay");
    EXPECT_EQ(b.Take(BytesOf(a.wire->Seal(kHeartbeat)), kSender).message, kHeartbeat);
}

// A recorded challenge or proof sent again makes nothing: no proof, no confirmation.
TEST(KeyedElectionWire, ReplayedChallengeAndProofMakeNothing) {
    Node a(Keys::Counting, kSender);
    Node b(Keys::Counting, kReceiver);
    const KeyedReceipt challenge = b.Take(BytesOf(a.wire->Seal(kHeartbeat)), kSender);
    ASSERT_GT(challenge.answer.size, 0u);
    const Bytes recordedChallenge = BytesOf(challenge.answer);
    const KeyedReceipt proof = a.Take(recordedChallenge, kReceiver);
    ASSERT_GT(proof.answer.size, 0u);
    const Bytes recordedProof = BytesOf(proof.answer);
    EXPECT_FALSE(b.Take(recordedProof, kSender).message);
    EXPECT_EQ(a.Take(recordedChallenge, kReceiver).answer.size, 0u);
    const KeyedReceipt proofAgain = b.Take(recordedProof, kSender);
    EXPECT_EQ(proofAgain.line, "Refused datagram from 10.0.0.7: replay");
}

// --- Rotation. ----------------------------------------------------------------------------------

// Key 1 alone, then 1,2, then 2,1, then 2 alone: nodes one step apart hear each other (the second
// key of a ring verifies too), and a node two steps ahead is a key mismatch, said as such.
TEST(KeyedElectionWire, RotationStepsOneApartHearEachOther) {
    const std::vector<Keys> steps = {Keys::Counting, Keys::CountingThenOnes, Keys::OnesThenCounting, Keys::Ones};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        for (std::size_t j = 0; j < steps.size(); ++j) {
            Node a(steps[i], kSender);
            Node b(steps[j], kReceiver);
            const KeyedReceipt receipt = b.Take(BytesOf(a.wire->Hello()), kSender);
            // The first two steps sign with key 1, which the last does not hold; the last two
            // with key 2, which the first does not hold. One step apart always share the key.
            const bool apart = (i <= 1 && j == 3) || (i >= 2 && j == 0);
            EXPECT_TRUE(!apart || (i > j ? i - j : j - i) > 1);
            EXPECT_EQ(receipt.answer.size > 0, !apart) << i << " to " << j;
            if (apart) {
                EXPECT_EQ(receipt.line,
                          "Key mismatch: 10.0.0.7 uses key " + auth::FormatKeyId(i <= 1 ? kCountingId : kOnesId));
            } else {
                EXPECT_EQ(receipt.line, "") << i << " to " << j;
            }
        }
    }
}

}  // namespace
}  // namespace election
