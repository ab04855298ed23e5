// The node with its real transport on loopback under the shared key, against a peer that holds
// the key (its own wire, on a socket of a second loopback address) and against an attacker that
// does not: what goes on the wire, and what the node does with forged and replayed heartbeats
// and triggers from a node that outweighs it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "FakeElection.h"
#include "election/node/ElectionNode.h"
#include "election/node/ElectionTransport.h"
#include "election/node/KeyedElectionWire.h"
#include "shell/auth/SealedDatagram.h"
#include "tests/election/LoopbackHelpers.h"
#include "tests/shell/auth/KeyTestBytes.h"
#include "tests/support/FakeLocalHost.h"
#include "tests/support/OwnNetworkEnvironment.h"

namespace election {
namespace {

namespace auth = shell::auth;
using test::FakeView;
using test::kLoopback;
using test::kOtherLoopback;
using ::testing::Contains;
using ::testing::Not;

[[maybe_unused]] const ::testing::Environment* const kOwnNetwork =
    ::testing::AddGlobalTestEnvironment(new ::test::OwnNetworkEnvironment);
constexpr std::uint16_t kPort = kElectionPort;
// The peer speaks from the election port of the second loopback address, which outweighs the
// node's own (127.0.0.1): the fourth octet decides.
constexpr shell::Ipv4Endpoint kPeer{kOtherLoopback, kPort};
const ::test::FakeLocalHost kLoopbackHost(kLoopback);

using Bytes = std::vector<std::uint8_t>;

auth::KeyPolicy CountingPolicy(bool acceptUnsigned = false, bool sendUnsigned = false) {
    auth::KeyPolicy policy;
    EXPECT_TRUE(policy.ring.Add(auth::testing_keys::MakeKey(auth::testing_keys::CountingBytes())));
    policy.acceptUnsigned = acceptUnsigned;
    policy.sendUnsigned = sendUnsigned;
    return policy;
}

Bytes BytesOf(const auth::SealedDatagram& sealed) { return {sealed.bytes.begin(), sealed.bytes.begin() + sealed.size}; }

QueuedDatagram Queued(const Bytes& bytes, const shell::Ipv4Endpoint& from) {
    QueuedDatagram datagram;
    datagram.size = static_cast<std::int32_t>(bytes.size());
    for (std::size_t i = 0; i < bytes.size() && i < kElectionMessageSize + kQueuedTailBytes; ++i) {
        if (i < kElectionMessageSize) {
            datagram.bytes[i] = bytes[i];
        } else {
            datagram.tail[i - kElectionMessageSize] = bytes[i];
        }
    }
    datagram.source = from.address;
    datagram.sourcePort = from.port;
    return datagram;
}

// A node under the key and a peer that holds it. The node's transport is reached through a raw
// pointer for Deliver; the node owns it.
class KeyedNode : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(peerSocket_.Open(shell::SocketKind::Datagram), shell::kNoSocketError);
        ASSERT_EQ(peerSocket_.Bind(kPeer), shell::kNoSocketError);
        ASSERT_EQ(peerSocket_.SetNonBlocking(true), shell::kNoSocketError);
        peer_.SetOwn(kPeer);
    }

    void Start(const auth::KeyPolicy& policy) {
        ElectionEnvironment environment;
        environment.localAddress = kLoopbackHost.Source();
        environment.destination = {kLoopback, kPort};
        environment.receiveBind = {kLoopback, kPort};
        environment.key = &policy;
        environment.clockMs = [this] { return nowMs_; };
        auto transport = std::make_unique<ElectionTransport>(environment, view_);
        transport_ = transport.get();
        node_ = std::make_unique<ElectionNode>(std::move(transport), view_);
        node_->OpenTransport();
        ASSERT_TRUE(transport_->IsSenderOpen());
        node_->Start();
    }

    // What the node sent to the peer's socket (its answers), each handed to the peer's wire, whose
    // answers go back into the node's queue; then one receive poll. Until nobody has more to say.
    void Converse() {
        for (int round = 0; round < 8; ++round) {
            nowMs_ += 1100;
            node_->OnReceivePoll();
            bool any = false;
            static_cast<void>(::test::WaitReadable(peerSocket_, kQuiet));
            for (;;) {
                std::array<std::uint8_t, 128> buffer{};
                const shell::DatagramResult got = peerSocket_.ReceiveFrom(buffer);
                if (!got.Ok()) break;
                any = true;
                const Bytes bytes(buffer.begin(), buffer.begin() + got.bytes);
                peerHeard_.push_back(bytes);
                const KeyedReceipt receipt =
                    peer_.Receive(bytes, static_cast<std::size_t>(got.datagramSize), got.source, nowMs_);
                if (receipt.answer.size > 0) transport_->Deliver(Queued(BytesOf(receipt.answer), kPeer));
            }
            if (!any && transport_->QueuedCount() == 0) return;
        }
    }

    void DeliverFromPeer(const Bytes& bytes, const shell::Ipv4Endpoint& from = kPeer) {
        transport_->Deliver(Queued(bytes, from));
    }

    // One election tick after a receive poll of whatever was delivered.
    void Tick() {
        node_->OnReceivePoll();
        nowMs_ += kElectionPeriodMs;
        node_->OnElectionTick();
    }

    static constexpr std::chrono::milliseconds kQuiet{50};
    FakeView view_;
    shell::Socket peerSocket_;
    KeyedElectionWire peerWireOwner_{peerPolicy_};
    KeyedElectionWire& peer_ = peerWireOwner_;
    ElectionTransport* transport_ = nullptr;
    std::unique_ptr<ElectionNode> node_;
    std::vector<Bytes> peerHeard_;
    std::int64_t nowMs_ = 1000000;

private:
    auth::KeyPolicy peerPolicy_ = CountingPolicy();
};

// The hello's handshake, then a sealed heartbeat: taken, and the node stays Slave on it.
TEST_F(KeyedNode, HeartbeatOfAConfirmedPeerIsTaken) {
    const auth::KeyPolicy policy = CountingPolicy();
    Start(policy);
    DeliverFromPeer(BytesOf(peer_.Hello()));
    Converse();
    view_.lines.clear();
    DeliverFromPeer(BytesOf(peer_.Seal(EncodeElectionMessage(ElectionMessageType::MasterHeartbeatMessage))));
    node_->OnReceivePoll();
    EXPECT_THAT(view_.lines, ::testing::ElementsAre("MasterHeartbeatMessage received", "S recd M_Heartbeat"));
    EXPECT_EQ(node_->HeardMaster(), kOtherLoopback);
    EXPECT_EQ(node_->RefusedCount(), 0u);
}

// What the node sends: the sealed heartbeat alone, or the plain one after it with sendUnsigned.
TEST_F(KeyedNode, SendsSealedAndWithSendUnsignedAlsoPlain) {
    for (const bool sendUnsigned : {false, true}) {
        const auth::KeyPolicy policy = CountingPolicy(false, sendUnsigned);
        shell::Socket listener;
        ASSERT_EQ(listener.Open(shell::SocketKind::Datagram), 0);
        ASSERT_EQ(listener.Bind({kOtherLoopback, kPort + 1}), 0);
        ElectionEnvironment environment;
        environment.localAddress = kLoopbackHost.Source();
        environment.destination = {kOtherLoopback, kPort + 1};
        environment.receiveBind = {kLoopback, kPort};
        environment.key = &policy;
        FakeView view;
        ElectionTransport transport(environment, view);
        ASSERT_TRUE(transport.OpenSender());
        ASSERT_TRUE(transport.OpenReceiver());
        transport.SendElectionMessage(ElectionMessageType::MasterHeartbeatMessage);
        std::vector<long> sizes;
        while (::test::WaitReadable(listener, kQuiet)) {
            std::array<std::uint8_t, 128> buffer{};
            const shell::DatagramResult got = listener.ReceiveFrom(buffer);
            ASSERT_TRUE(got.Ok());
            sizes.push_back(got.datagramSize);
            // Every sealed one verifies as coming from the node's own address.
            if (got.datagramSize > 4) {
                EXPECT_EQ(got.source.address, kLoopback);
                const auth::OpenResult opened =
                    auth::Open(policy.ring, std::span<const std::uint8_t>(buffer).first(got.bytes), got.source, 4);
                EXPECT_EQ(opened.cause, auth::OpenCause::Accepted);
            }
        }
        // The hello at the receiver's opening, then the heartbeat.
        const std::vector<long> expected = sendUnsigned ? std::vector<long>{42, 42, 4} : std::vector<long>{42, 42};
        EXPECT_EQ(sizes, expected) << sendUnsigned;
        EXPECT_THAT(view.lines, ::testing::ElementsAre("MasterHeartbeatMessage sent"));
    }
}

// A Slave hears forged heartbeats from a node that outweighs it at every poll, plain and with a
// made-up code: none counts, it stands at its third tick as alone, and each cause is said once.
TEST_F(KeyedNode, ForgedHeartbeatsDoNotHoldTheSlave) {
    const auth::KeyPolicy policy = CountingPolicy();
    Start(policy);
    const Bytes plain{0, 0, 0, 0};
    const Bytes sealed = BytesOf(peer_.Seal(EncodeElectionMessage(ElectionMessageType::MasterHeartbeatMessage)));
    for (int tick = 1; tick <= 3; ++tick) {
        Bytes forged = sealed;
        forged.back() = static_cast<std::uint8_t>(forged.back() ^ tick);
        DeliverFromPeer(plain);
        DeliverFromPeer(forged);
        Tick();
    }
    EXPECT_EQ(node_->State(), NodeState::Candidate);
    EXPECT_THAT(view_.lines, Not(Contains("MasterHeartbeatMessage received")));
    EXPECT_EQ(std::count(view_.lines.begin(), view_.lines.end(), "Refused datagram from 127.0.0.2: no code"), 1);
    EXPECT_EQ(std::count(view_.lines.begin(), view_.lines.end(), "Refused datagram from 127.0.0.2: bad code"), 1);
    EXPECT_EQ(node_->RefusedCount(), 6u);
}

// A real heartbeat holds the Slave once; the same bytes replayed at each later poll do not.
TEST_F(KeyedNode, ReplayedHeartbeatsDoNotHoldTheSlave) {
    const auth::KeyPolicy policy = CountingPolicy();
    Start(policy);
    DeliverFromPeer(BytesOf(peer_.Hello()));
    Converse();
    const Bytes heartbeat = BytesOf(peer_.Seal(EncodeElectionMessage(ElectionMessageType::MasterHeartbeatMessage)));
    DeliverFromPeer(heartbeat);
    Tick();
    const std::int32_t heardAt = node_->LastHeartbeatTick();
    for (int tick = 0; tick < 3; ++tick) {
        DeliverFromPeer(heartbeat);
        Tick();
    }
    EXPECT_EQ(node_->LastHeartbeatTick(), heardAt);
    EXPECT_EQ(node_->State(), NodeState::Candidate);
    EXPECT_EQ(std::count(view_.lines.begin(), view_.lines.end(), "S recd M_Heartbeat"), 1);
    EXPECT_THAT(view_.lines, Contains("Refused datagram from 127.0.0.2: replay"));
}

// A Candidate falls back on a higher node's trigger; a replayed or forged one leaves it to become
// Master.
TEST_F(KeyedNode, ReplayedAndForgedTriggersDoNotMakeACandidateFallBack) {
    const auth::KeyPolicy policy = CountingPolicy();
    Start(policy);
    DeliverFromPeer(BytesOf(peer_.Hello()));
    Converse();
    const Bytes trigger = BytesOf(peer_.Seal(EncodeElectionMessage(ElectionMessageType::ElectionTriggerMessage)));
    DeliverFromPeer(trigger);
    node_->OnReceivePoll();
    node_->SetCounters(NodeState::Candidate, node_->TickCount(), node_->LastHeartbeatTick(), 0);
    // Another session claimed for the same bytes: the tag covers the session.
    Bytes forged = trigger;
    forged[10] ^= 0x01;
    for (int tick = 0; tick < 3; ++tick) {
        DeliverFromPeer(trigger);
        DeliverFromPeer(forged);
        DeliverFromPeer({1, 0, 0, 0});
        Tick();
    }
    EXPECT_EQ(node_->State(), NodeState::Master);
    EXPECT_THAT(view_.lines, Not(Contains("C recd Election")));
    EXPECT_THAT(view_.lines, Contains("Refused datagram from 127.0.0.2: replay"));
    EXPECT_THAT(view_.lines, Contains("Refused datagram from 127.0.0.2: bad code"));
}

// A node with another key is a key mismatch, said once a minute, and never followed: the Slave
// stands at its third tick.
TEST_F(KeyedNode, NodeWithAnotherKeyIsAKeyMismatchAndNotFollowed) {
    const auth::KeyPolicy policy = CountingPolicy();
    Start(policy);
    auth::KeyPolicy other;
    ASSERT_TRUE(other.ring.Add(auth::testing_keys::MakeKey(auth::testing_keys::FilledBytes(0xFF))));
    KeyedElectionWire stranger(other);
    stranger.SetOwn(kPeer);
    for (int tick = 1; tick <= 3; ++tick) {
        DeliverFromPeer(BytesOf(stranger.Seal(EncodeElectionMessage(ElectionMessageType::MasterHeartbeatMessage))));
        Tick();
    }
    EXPECT_EQ(node_->State(), NodeState::Candidate);
    EXPECT_EQ(std::count(view_.lines.begin(), view_.lines.end(), "Key mismatch: 127.0.0.2 uses key d365"), 1);
    EXPECT_EQ(node_->RefusedCount(), 3u);
}

// With acceptUnsigned a plain heartbeat is taken as from a host without the key.
TEST_F(KeyedNode, AcceptUnsignedTakesPlainHeartbeats) {
    const auth::KeyPolicy policy = CountingPolicy(true);
    Start(policy);
    DeliverFromPeer({0, 0, 0, 0});
    node_->OnReceivePoll();
    EXPECT_THAT(view_.lines, Contains("S recd M_Heartbeat"));
    EXPECT_EQ(node_->RefusedCount(), 0u);
}

// In a rollout a sender sends each message sealed, then plain: the plain copy of a message just
// used sealed is not handled again; a plain one on its own is.
TEST_F(KeyedNode, PlainCopyOfASealedMessageIsHandledOnce) {
    const auth::KeyPolicy policy = CountingPolicy(true);
    Start(policy);
    DeliverFromPeer(BytesOf(peer_.Hello()));
    Converse();
    view_.lines.clear();
    const ElectionMessage heartbeat = EncodeElectionMessage(ElectionMessageType::MasterHeartbeatMessage);
    DeliverFromPeer(BytesOf(peer_.Seal(heartbeat)));
    DeliverFromPeer({heartbeat.begin(), heartbeat.end()});
    node_->OnReceivePoll();
    EXPECT_EQ(std::count(view_.lines.begin(), view_.lines.end(), "S recd M_Heartbeat"), 1);
    nowMs_ += kPlainCopyMs;
    DeliverFromPeer({heartbeat.begin(), heartbeat.end()});
    node_->OnReceivePoll();
    EXPECT_EQ(std::count(view_.lines.begin(), view_.lines.end(), "S recd M_Heartbeat"), 2);
    EXPECT_EQ(node_->RefusedCount(), 0u);
}

}  // namespace
}  // namespace election
