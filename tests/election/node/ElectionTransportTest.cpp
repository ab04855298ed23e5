// The real transport on loopback sockets: what a received datagram yields, what a send adds,
// the bind conflict and the failure report.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "FakeElection.h"
#include "election/node/ElectionNode.h"
#include "election/node/ElectionTransport.h"
#include "tests/election/LoopbackHelpers.h"
#include "tests/support/FakeLocalHost.h"
#include "tests/support/OwnNetworkEnvironment.h"

namespace election {
namespace {

using test::FakeView;
using test::kLoopback;
using test::kOtherLoopback;
using test::LoopbackSender;
using test::PollUntil;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The transport binds the port it is given itself, so each test runs in a network of its own
// and takes the election's port there.
[[maybe_unused]] const ::testing::Environment* const kOwnNetwork =
    ::testing::AddGlobalTestEnvironment(new ::test::OwnNetworkEnvironment);
constexpr std::uint16_t kPort = kElectionPort;

// The computers the lookup sees: one whose name resolves to loopback, one to a second loopback
// address, one whose name resolves to nothing.
const ::test::FakeLocalHost kLoopbackHost(kLoopback);
const ::test::FakeLocalHost kOtherLoopbackHost(kOtherLoopback);
const ::test::FakeLocalHost kUnknownHost(std::nullopt);

ElectionEnvironment LoopbackConfig(std::uint16_t port, const ::test::FakeLocalHost& host = kLoopbackHost) {
    ElectionEnvironment config;
    config.localAddress = host.Source();
    config.destination = {kLoopback, port};
    config.receiveBind = {kLoopback, port};
    return config;
}

const std::vector<std::uint8_t> kHeartbeatBytes{0, 0, 0, 0};

// --- Received datagrams. ------------------------------------------------------------------------

struct FilterRow {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool fromSelf;
    std::vector<std::string> lines;
    std::optional<ElectionMessageType> yields;
};

void PrintTo(const FilterRow& row, std::ostream* os) { *os << row.name; }

class ReceiveFilter : public ::testing::TestWithParam<FilterRow> {};

// The datagram under test is taken off the socket into the node's queue, read from there (the
// poll goes on to the next one) and yields what its row says; after it nothing waits, which the
// transport tells apart.
TEST_P(ReceiveFilter, LinesAndResult) {
    const FilterRow& row = GetParam();
    const std::uint16_t port = kPort;
    FakeView view;
    ElectionTransport transport(LoopbackConfig(port), view);
    ASSERT_TRUE(transport.OpenReceiver());

    LoopbackSender self(kLoopback);

    ASSERT_EQ(self.Open(), shell::kNoSocketError);
    LoopbackSender other(kOtherLoopback);
    ASSERT_EQ(other.Open(), shell::kNoSocketError);
    ASSERT_TRUE((row.fromSelf ? self : other).Send(row.bytes, port));

    ReceiveResult result;
    ASSERT_TRUE(PollUntil(
        [&] {
            transport.TakeWaiting();
            result = transport.ReceiveOne();
        },
        [&] { return result.datagramRead; }));
    EXPECT_EQ(view.lines, row.lines);
    std::optional<ReceivedElectionMessage> expected;
    if (row.yields) expected = ReceivedElectionMessage{*row.yields, kOtherLoopback};
    EXPECT_EQ(result.message, expected);
    EXPECT_EQ(transport.ReceiveOne(), ReceiveResult{});
    EXPECT_EQ(view.lines, row.lines);
    EXPECT_THAT(view.reports, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Datagrams, ReceiveFilter,
    ::testing::Values(FilterRow{"HeartbeatFromOther",
                                {0, 0, 0, 0},
                                false,
                                {"MasterHeartbeatMessage received"},
                                ElectionMessageType::MasterHeartbeatMessage},
                      FilterRow{"TriggerFromOther",
                                {1, 0, 0, 0},
                                false,
                                {"ElectionTriggerMessage received"},
                                ElectionMessageType::ElectionTriggerMessage},
                      FilterRow{"HeartbeatFromSelf", {0, 0, 0, 0}, true, {"Ignore message from self"}, std::nullopt},
                      FilterRow{"TriggerFromSelf", {1, 0, 0, 0}, true, {"Ignore message from self"}, std::nullopt},
                      FilterRow{"EmptyFromSelf", {}, true, {}, std::nullopt},
                      FilterRow{"EmptyFromOther", {}, false, {}, std::nullopt},
                      FilterRow{"FiveBytesStartingLikeATrigger", {1, 0, 0, 0, 0}, false, {}, std::nullopt},
                      FilterRow{"FiveBytesFromSelf", {0, 0, 0, 0, 0}, true, {}, std::nullopt},
                      FilterRow{"OneByte", {1}, false, {}, std::nullopt},
                      FilterRow{"TwoBytes", {1, 0}, false, {}, std::nullopt},
                      FilterRow{"ThreeBytesFromSelf", {0, 0, 0}, true, {}, std::nullopt},
                      FilterRow{"TypeTwo", {2, 0, 0, 0}, false, {}, std::nullopt},
                      FilterRow{"BigEndianOne", {0, 0, 0, 1}, false, {}, std::nullopt}),
    [](const ::testing::TestParamInfo<FilterRow>& info) { return std::string(info.param.name); });

// Taking what waits adds no line; each read then takes one datagram of the queue.
TEST(ElectionTransport, ReceiveTakesOneQueuedDatagramPerCall) {
    const std::uint16_t port = kPort;
    FakeView view;
    ElectionTransport transport(LoopbackConfig(port), view);
    ASSERT_TRUE(transport.OpenReceiver());
    LoopbackSender other(kOtherLoopback);
    ASSERT_EQ(other.Open(), shell::kNoSocketError);
    ASSERT_TRUE(other.Send(kHeartbeatBytes, port));
    ASSERT_TRUE(other.Send(kHeartbeatBytes, port));
    ASSERT_TRUE(PollUntil([&] { transport.TakeWaiting(); }, [&] { return transport.QueuedCount() == 2; }));
    EXPECT_THAT(view.lines, IsEmpty());
    EXPECT_TRUE(transport.ReceiveOne().message.has_value());
    EXPECT_EQ(view.lines.size(), 1u);
    EXPECT_TRUE(transport.ReceiveOne().message.has_value());
    EXPECT_EQ(view.lines.size(), 2u);
    EXPECT_FALSE(transport.ReceiveOne().datagramRead);
}

// Taken off the socket in bursts the kernel's queue could hold, far more datagrams than it could
// hold at once wait in the node's queue, in the order they came.
TEST(ElectionTransport, TakingAsTheyArriveKeepsMoreThanTheKernelHoldsInOrder) {
    const std::uint16_t port = kPort;
    FakeView view;
    ElectionTransport transport(LoopbackConfig(port), view);
    ASSERT_TRUE(transport.OpenReceiver());
    LoopbackSender other(kOtherLoopback);
    ASSERT_EQ(other.Open(), shell::kNoSocketError);
    constexpr std::size_t kBursts = 10;
    constexpr std::size_t kBurst = 100;
    for (std::size_t burst = 0; burst < kBursts; ++burst) {
        for (std::size_t i = 0; i < kBurst; ++i) {
            const std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(i % 2), 0, 0, 0};
            ASSERT_TRUE(other.Send(bytes, port));
        }
        const std::size_t expected = (burst + 1) * kBurst;
        ASSERT_TRUE(PollUntil([&] { transport.TakeWaiting(); }, [&] { return transport.QueuedCount() == expected; }));
    }
    for (std::size_t i = 0; i < kBursts * kBurst; ++i) {
        const ReceiveResult result = transport.ReceiveOne();
        ASSERT_TRUE(result.message.has_value()) << i;
        EXPECT_EQ(result.message->type, i % 2 == 0 ? ElectionMessageType::MasterHeartbeatMessage
                                                   : ElectionMessageType::ElectionTriggerMessage)
            << i;
    }
    EXPECT_FALSE(transport.ReceiveOne().datagramRead);
    EXPECT_EQ(transport.TakeDroppedCount(), 0u);
}

// The node's queue is bounded: what finds it full is dropped and counted once, the oldest stay.
TEST(ElectionTransport, FullQueueDropsTheNewestAndCountsThemOnce) {
    FakeView view;
    ElectionTransport transport(LoopbackConfig(kPort), view);
    ASSERT_TRUE(transport.OpenReceiver());
    QueuedDatagram trigger;
    trigger.bytes = EncodeElectionMessage(ElectionMessageType::ElectionTriggerMessage);
    trigger.size = 4;
    trigger.source = kOtherLoopback;
    QueuedDatagram heartbeat = trigger;
    heartbeat.bytes = EncodeElectionMessage(ElectionMessageType::MasterHeartbeatMessage);
    transport.Deliver(trigger);
    for (std::size_t i = 1; i < kReceiveQueueCapacity + 3; ++i) transport.Deliver(heartbeat);
    EXPECT_EQ(transport.QueuedCount(), kReceiveQueueCapacity);
    EXPECT_EQ(transport.TakeDroppedCount(), 3u);
    EXPECT_EQ(transport.TakeDroppedCount(), 0u);
    EXPECT_EQ(transport.ReceiveOne().message->type, ElectionMessageType::ElectionTriggerMessage);
    // The slot just freed takes the next one, which comes out last, after every older one.
    transport.Deliver(trigger);
    EXPECT_EQ(transport.QueuedCount(), kReceiveQueueCapacity);
    EXPECT_EQ(transport.TakeDroppedCount(), 0u);
    for (std::size_t i = 1; i < kReceiveQueueCapacity; ++i) {
        ASSERT_EQ(transport.ReceiveOne().message->type, ElectionMessageType::MasterHeartbeatMessage) << i;
    }
    EXPECT_EQ(transport.ReceiveOne().message->type, ElectionMessageType::ElectionTriggerMessage);
    EXPECT_FALSE(transport.ReceiveOne().datagramRead);
}

// A closed endpoint hands out nothing more, not even what was queued.
TEST(ElectionTransport, CloseEmptiesTheQueue) {
    FakeView view;
    ElectionTransport transport(LoopbackConfig(kPort), view);
    ASSERT_TRUE(transport.OpenReceiver());
    EXPECT_GE(transport.ReceiveDescriptor(), 0);
    QueuedDatagram heartbeat;
    heartbeat.size = 4;
    heartbeat.source = kOtherLoopback;
    transport.Deliver(heartbeat);
    transport.Close();
    EXPECT_EQ(transport.ReceiveDescriptor(), -1);
    EXPECT_EQ(transport.ReceiveOne(), ReceiveResult{});
    EXPECT_THAT(view.lines, IsEmpty());
}

TEST(ElectionTransport, ReceiveWithNothingWaitingReturnsAtOnceWithoutALine) {
    FakeView view;
    ElectionTransport transport(LoopbackConfig(kPort), view);
    ASSERT_TRUE(transport.OpenReceiver());
    EXPECT_EQ(transport.ReceiveOne(), ReceiveResult{});
    EXPECT_THAT(view.lines, IsEmpty());
}

// --- Sending. -----------------------------------------------------------------------------------

struct SendRow {
    ElectionMessageType type;
    std::array<std::uint8_t, 4> bytes;
    const char* line;
};

void PrintTo(const SendRow& row, std::ostream* os) { *os << row.line; }

class SendRows : public ::testing::TestWithParam<SendRow> {};

TEST_P(SendRows, SendsFourBytesAndAddsTheSentLine) {
    const std::uint16_t port = kPort;
    shell::Socket listener;
    ASSERT_EQ(listener.Open(shell::SocketKind::Datagram), 0);
    ASSERT_EQ(listener.Bind({kLoopback, port}), 0);
    FakeView view;
    ElectionEnvironment config = LoopbackConfig(port);
    ElectionTransport transport(config, view);
    ASSERT_TRUE(transport.OpenSender());

    transport.SendElectionMessage(GetParam().type);

    std::array<std::uint8_t, 8> buffer{};
    const shell::DatagramResult got = listener.ReceiveFrom(buffer);
    ASSERT_TRUE(got.Ok());
    ASSERT_EQ(got.datagramSize, 4);
    EXPECT_TRUE(std::equal(GetParam().bytes.begin(), GetParam().bytes.end(), buffer.begin()));
    EXPECT_THAT(view.lines, ElementsAre(GetParam().line));
    EXPECT_THAT(view.reports, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Types, SendRows,
    ::testing::Values(SendRow{ElectionMessageType::MasterHeartbeatMessage, {0, 0, 0, 0}, "MasterHeartbeatMessage sent"},
                      SendRow{
                          ElectionMessageType::ElectionTriggerMessage, {1, 0, 0, 0}, "ElectionTriggerMessage sent"}),
    [](const ::testing::TestParamInfo<SendRow>& info) {
        return info.param.type == ElectionMessageType::MasterHeartbeatMessage ? "Heartbeat" : "Trigger";
    });

TEST(ElectionTransport, FailedSendReportsThenAddsTheSentLineAllTheSame) {
    FakeView view;
    ElectionTransport transport(LoopbackConfig(kPort), view);
    // The sender was never opened, so the send fails.
    std::vector<std::string> linesWhenReported;
    view.onReport = [&] { linesWhenReported = view.lines; };
    transport.SendElectionMessage(ElectionMessageType::ElectionTriggerMessage);
    EXPECT_THAT(view.reports, ElementsAre("Failed to send"));
    EXPECT_THAT(linesWhenReported, IsEmpty());
    EXPECT_THAT(view.lines, ElementsAre("ElectionTriggerMessage sent"));
}

// Sends that fail while the box is open (ticks run inside it) add their lines but open no box;
// after dismissal the same run of failures opens none either, until a send succeeds.
TEST(ElectionTransport, OneFailureBoxAtATimeAndOnePerRunOfFailures) {
    const std::uint16_t port = kPort;
    FakeView view;
    ElectionTransport transport(LoopbackConfig(port), view);
    int depth = 0;
    view.onReport = [&] {
        if (depth++ > 0) return;
        transport.SendElectionMessage(ElectionMessageType::MasterHeartbeatMessage);
        transport.SendElectionMessage(ElectionMessageType::MasterHeartbeatMessage);
    };

    transport.SendElectionMessage(ElectionMessageType::ElectionTriggerMessage);
    EXPECT_THAT(view.reports, ElementsAre("Failed to send"));
    EXPECT_THAT(view.lines, ElementsAre("MasterHeartbeatMessage sent", "MasterHeartbeatMessage sent",
                                        "ElectionTriggerMessage sent"));

    transport.SendElectionMessage(ElectionMessageType::MasterHeartbeatMessage);
    EXPECT_EQ(view.reports.size(), 1u);

    ASSERT_TRUE(transport.OpenSender());
    transport.SendElectionMessage(ElectionMessageType::MasterHeartbeatMessage);
    EXPECT_EQ(view.reports.size(), 1u);

    transport.Close();
    depth = 1;
    transport.SendElectionMessage(ElectionMessageType::MasterHeartbeatMessage);
    EXPECT_EQ(view.reports.size(), 2u);
    EXPECT_EQ(view.lines.size(), 6u);
}

// --- Opening and closing. -----------------------------------------------------------------------

TEST(ElectionTransport, ProductionDefaultsAreTheWildcardReceiverAndTheLimitedBroadcast) {
    const ElectionEnvironment config;
    EXPECT_EQ(config.destination, (shell::Ipv4Endpoint{{{255, 255, 255, 255}}, 8005}));
    EXPECT_EQ(config.receiveBind, (shell::Ipv4Endpoint{{{0, 0, 0, 0}}, 8005}));
}

struct BindRow {
    const char* name;
    shell::Ipv4Address bindAddress;
};

void PrintTo(const BindRow& row, std::ostream* os) { *os << row.name; }

class SecondNodeOnTheHost : public ::testing::TestWithParam<BindRow> {};

TEST_P(SecondNodeOnTheHost, CannotBindAndReportsIt) {
    const std::uint16_t port = kPort;
    ElectionEnvironment config = LoopbackConfig(port);
    config.receiveBind = {GetParam().bindAddress, port};
    FakeView firstView;
    ElectionTransport first(config, firstView);
    ASSERT_TRUE(first.OpenSender());
    ASSERT_TRUE(first.OpenReceiver());

    FakeView secondView;
    ElectionTransport second(config, secondView);
    ASSERT_TRUE(second.OpenSender());
    EXPECT_FALSE(second.OpenReceiver());
    EXPECT_THAT(secondView.reports, ElementsAre("Bind failed !\nPort is probably in use"));
    EXPECT_FALSE(second.IsSenderOpen());
    EXPECT_FALSE(second.IsReceiverOpen());
    EXPECT_THAT(firstView.reports, IsEmpty());
    // The own address stays the identity even though nothing is bound.
    EXPECT_EQ(second.OwnAddress(), kLoopback);
}

INSTANTIATE_TEST_SUITE_P(Addresses, SecondNodeOnTheHost,
                         ::testing::Values(BindRow{"Wildcard", shell::kAnyAddress}, BindRow{"Loopback", kLoopback}),
                         [](const ::testing::TestParamInfo<BindRow>& info) { return std::string(info.param.name); });

TEST(ElectionTransport, WildcardReceiverKeepsTheLookedUpAddressAsIdentity) {
    const std::uint16_t port = kPort;
    ElectionEnvironment config = LoopbackConfig(port, kOtherLoopbackHost);
    config.receiveBind = {shell::kAnyAddress, port};
    FakeView view;
    ElectionTransport transport(config, view);
    ASSERT_TRUE(transport.OpenReceiver());
    EXPECT_EQ(transport.OwnAddress(), kOtherLoopback);
    LoopbackSender fromOwn(kOtherLoopback);
    ASSERT_EQ(fromOwn.Open(), shell::kNoSocketError);
    ASSERT_TRUE(fromOwn.Send(kHeartbeatBytes, port));
    ASSERT_TRUE(PollUntil(
        [&] {
            transport.TakeWaiting();
            transport.ReceiveOne();
        },
        [&] { return !view.lines.empty(); }));
    EXPECT_THAT(view.lines, ElementsAre("Ignore message from self"));
}

TEST(ElectionTransport, FailedLookupBindsNothingClosesBothAndEndsTheWindowWithTheLookupBox) {
    const std::uint16_t port = kPort;
    FakeView view;
    ElectionTransport transport(LoopbackConfig(port, kUnknownHost), view);
    ASSERT_TRUE(transport.OpenSender());
    EXPECT_FALSE(transport.OpenReceiver());
    EXPECT_FALSE(transport.IsSenderOpen());
    EXPECT_FALSE(transport.IsReceiverOpen());
    EXPECT_THAT(view.lookupFailures, ElementsAre("Failed to get local address!|VORREMUND"));
    EXPECT_EQ(view.cancels, 1);
    EXPECT_THAT(view.reports, IsEmpty());
    shell::Socket probe;
    ASSERT_EQ(probe.Open(shell::SocketKind::Datagram), 0);
    EXPECT_EQ(probe.Bind({kLoopback, port}), 0);
}

TEST(ElectionTransport, CloseReleasesThePortAndMayBeRepeated) {
    const std::uint16_t port = kPort;
    FakeView view;
    ElectionTransport transport(LoopbackConfig(port), view);
    ASSERT_TRUE(transport.OpenSender());
    ASSERT_TRUE(transport.OpenReceiver());
    transport.Close();
    transport.Close();
    EXPECT_FALSE(transport.IsSenderOpen());
    EXPECT_FALSE(transport.IsReceiverOpen());
    EXPECT_EQ(transport.ReceiveOne(), ReceiveResult{});
    shell::Socket probe;
    ASSERT_EQ(probe.Open(shell::SocketKind::Datagram), 0);
    EXPECT_EQ(probe.Bind({kLoopback, port}), 0);
}

// --- The node over the real transport. ----------------------------------------------------------

struct LoopbackNode {
    explicit LoopbackNode(std::uint16_t port) {
        auto owned = std::make_unique<ElectionTransport>(LoopbackConfig(port), view);
        transport = owned.get();
        node = std::make_unique<ElectionNode>(std::move(owned), view);
    }
    // Opens both sockets as the node does, or only the receiver (every send then fails); fails
    // the test at its set-up when a socket cannot be had.
    void Open(bool withSender = true) {
        if (withSender) {
            node->OpenTransport();
            ASSERT_TRUE(transport->IsReceiverOpen() && transport->IsSenderOpen());
        } else {
            ASSERT_TRUE(transport->OpenReceiver());
        }
    }
    // One election tick, then receive polls until the node's own datagram came back.
    void TickAndDrainEcho() {
        const std::size_t before = view.lines.size();
        node->OnTimer(kElectionTimerId);
        if (view.lines.size() == before) return;  // nothing was sent
        ASSERT_TRUE(PollUntil([&] { node->OnTimer(kReceiveTimerId); },
                              [&] { return view.lines.back() == "Ignore message from self"; }));
    }

    FakeView view;
    ElectionTransport* transport = nullptr;
    std::unique_ptr<ElectionNode> node;
};

// A burst that waits in the socket's queue is handled in one receive poll, the own echo included,
// and answered once when the poll ends; the answer's echo waits for the next poll.
TEST(LoopbackNodeTest, OneReceivePollTakesTheWholeBurstAndAnswersItOnce) {
    const std::uint16_t port = kPort;
    LoopbackNode node(port);
    ASSERT_NO_FATAL_FAILURE(node.Open());
    node.node->SetCounters(NodeState::Master, 5, 0, 3);
    LoopbackSender other(kOtherLoopback);
    ASSERT_EQ(other.Open(), shell::kNoSocketError);
    LoopbackSender self(kLoopback);
    ASSERT_EQ(self.Open(), shell::kNoSocketError);
    constexpr int kBurst = 12;
    for (int i = 0; i < kBurst; ++i) ASSERT_TRUE(other.Send(std::vector<std::uint8_t>{1, 0, 0, 0}, port));
    ASSERT_TRUE(self.Send(kHeartbeatBytes, port));
    // Loopback delivers inside the send, so everything waits before the poll.
    node.node->OnTimer(kReceiveTimerId);
    std::vector<std::string> expected;
    for (int i = 0; i < kBurst; ++i)
        expected.insert(expected.end(), {"ElectionTriggerMessage received", "M recd Election"});
    expected.insert(expected.end(), {"Ignore message from self", "MasterHeartbeatMessage sent"});
    EXPECT_EQ(node.view.lines, expected);
    node.node->OnTimer(kReceiveTimerId);
    expected.emplace_back("Ignore message from self");
    EXPECT_EQ(node.view.lines, expected);
}

TEST(LoneNode, BecomesCandidateAtTheThirdTickAndMasterAtTheSixthHearingOnlyItself) {
    LoopbackNode lone(kPort);
    ASSERT_NO_FATAL_FAILURE(lone.Open());
    lone.node->Start();
    for (int i = 0; i < 7; ++i) lone.TickAndDrainEcho();
    EXPECT_THAT(
        lone.view.lines,
        ElementsAre("Initialised (Slave state)", "StateChange Slave -> Candidate", "ElectionTriggerMessage sent",
                    "Ignore message from self", "StateChange Candidate -> Master", "MasterHeartbeatMessage sent",
                    "Ignore message from self", "MasterHeartbeatMessage sent", "Ignore message from self"));
    EXPECT_EQ(lone.node->State(), NodeState::Master);
    EXPECT_THAT(lone.view.reports, IsEmpty());
}

// A node whose sends all fail: the first failure opens the box, the ticks that run inside it go
// on as usual (the node becomes Master there) and open no box, and later failures of the same
// run open none either.
TEST(LoneNode, SendsThatKeepFailingOpenOneBoxAndTicksInsideItRunNormally) {
    LoopbackNode lone(kPort);
    ASSERT_NO_FATAL_FAILURE(lone.Open(false));
    lone.node->Start();
    lone.view.onReport = [&] {
        for (int i = 0; i < 4; ++i) lone.node->OnTimer(kElectionTimerId);
    };
    for (int i = 0; i < 3; ++i) lone.node->OnTimer(kElectionTimerId);
    EXPECT_THAT(lone.view.reports, ElementsAre("Failed to send"));
    EXPECT_EQ(lone.node->State(), NodeState::Master);
    EXPECT_THAT(lone.view.lines, ElementsAre("Initialised (Slave state)", "StateChange Slave -> Candidate",
                                             "StateChange Candidate -> Master", "MasterHeartbeatMessage sent",
                                             "MasterHeartbeatMessage sent", "ElectionTriggerMessage sent"));
    for (int i = 0; i < 10; ++i) lone.node->OnTimer(kElectionTimerId);
    EXPECT_EQ(lone.view.reports.size(), 1u);
    EXPECT_EQ(lone.view.lines.size(), 16u);
}

}  // namespace
}  // namespace election
