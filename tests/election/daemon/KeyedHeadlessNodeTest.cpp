// vorremund-node under the shared key: what the key refuses is one line on the error stream, the
// first of each sender and cause at once and then at most one a minute, never an event line, and
// the node counts it for its status.

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "election/daemon/HeadlessNode.h"
#include "election/node/ElectionMessage.h"
#include "election/node/KeyedElectionWire.h"
#include "shell/auth/KeyPolicy.h"
#include "tests/election/LoopbackHelpers.h"
#include "tests/shell/auth/KeyTestBytes.h"
#include "tests/support/FakeLocalHost.h"
#include "tests/support/OwnNetworkEnvironment.h"

namespace election {
namespace {

[[maybe_unused]] const ::testing::Environment* const kOwnNetwork =
    ::testing::AddGlobalTestEnvironment(new ::test::OwnNetworkEnvironment);

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(KeyedHeadlessNode, RefusalsAreErrorLinesOncePerSenderAndCauseAndCounted) {
    shell::auth::KeyPolicy policy;
    ASSERT_TRUE(policy.ring.Add(shell::auth::testing_keys::MakeKey(shell::auth::testing_keys::CountingBytes())));
    const ::test::FakeLocalHost localHost(test::kLoopback);
    HeadlessNodeSettings settings;
    settings.program = "vorremund-node";
    settings.environment.localAddress = localHost.Source();
    settings.environment.destination = {test::kLoopback, kElectionPort};
    settings.environment.receiveBind = {test::kLoopback, kElectionPort};
    settings.environment.key = &policy;
    std::ostringstream events;
    std::ostringstream errors;
    shell::HeadlessLoop loop;
    HeadlessNode node(settings, loop, events, errors);
    ASSERT_TRUE(node.Start());

    test::LoopbackSender other(test::kOtherLoopback);
    ASSERT_EQ(other.Open(), shell::kNoSocketError);
    const ElectionMessage plain = EncodeElectionMessage(ElectionMessageType::MasterHeartbeatMessage);
    std::array<std::uint8_t, kSealedMessageSize> forged{};
    forged[4] = 'N';
    forged[5] = 'K';
    forged[6] = 1;
    forged[8] = static_cast<std::uint8_t>(shell::auth::testing_keys::kCountingId >> 8);
    forged[9] = static_cast<std::uint8_t>(shell::auth::testing_keys::kCountingId & 0xFF);
    for (int copy = 0; copy < 3; ++copy) {
        ASSERT_TRUE(other.Send(plain, kElectionPort));
        ASSERT_TRUE(other.Send(forged, kElectionPort));
    }
    const shell::HeadlessLoop::Handlers handlers{[&](int id) { node.OnTimer(id); }, [&] { node.OnChildren(); }};
    ASSERT_TRUE(test::PollUntil([&] { static_cast<void>(loop.RunOnce(handlers, 20)); },
                                [&] { return node.Node().RefusedCount() == 6; }));
    const std::vector<std::string> expected = {"vorremund-node: Refused datagram from 127.0.0.2: no code",
                                               "vorremund-node: Refused datagram from 127.0.0.2: bad code"};
    EXPECT_EQ(Lines(errors.str()), expected);
    for (const std::string& line : Lines(events.str())) EXPECT_EQ(line.find("Refused"), std::string::npos) << line;
    EXPECT_EQ(node.Node().State(), NodeState::Slave);
}

}  // namespace
}  // namespace election
