// Election groups on the simulated LAN, in simulated time with fixed seeds: a logic test of how
// the nodes' rows play together. Each group must elect its highest node, and after that Master
// ends the next highest, never with two Masters at once; a lab that boots together must do it
// without a storm (no receive queue overflows, kernel's or node's, at most 12 datagrams from one
// node and fewer than 2N + 20 from the group in any 1 s), up to 1,000 nodes within 0.2 s; two
// halves that meet keep the higher Master. The nodes are indexed by weight for any group size.
//
// Faults put into ElectionNode one at a time (each built into a copy of the sources and this
// test run against it), and the tests here that failed:
//  - a Slave standing on a lower node's trigger: ThirtyNodesWithinAFifthOfASecond (10 of 10
//    seeds), TwoHundredFiftyNodesWithinAFifthOfASecond, HighestFirstOnlyTheHighestStands,
//    LowestFirstEachNodeStandsOnce;
//  - no restart of a Slave's timeout on a higher node's trigger: HighestFirstOnlyTheHighestStands,
//    LowestFirstEachNodeStandsOnce;
//  - one datagram per poll instead of the whole queue: ThirtyNodesWithinAFifthOfASecond (5 of 10
//    seeds), TwoHundredFiftyNodesWithinAFifthOfASecond, ThousandNodesWithinAFifthOfASecond;
//  - a Master stepping down on a lower node's heartbeat: TwoHalvesMeet;
//  - a Candidate's three-tick wait restarting on a lower trigger: TenNodesRandomStart (20 of 20
//    seeds), ThirtyNodesWithinAFifthOfASecond (8 of 10), TwoHundredFiftyNodesWithinAFifthOfASecond,
//    HighestFirstOnlyTheHighestStands, LowestFirstEachNodeStandsOnce, TwoHalvesMeet;
//  - an answer per datagram instead of one per poll: ThirtyNodesWithinAFifthOfASecond (10 of 10
//    seeds), TwoHundredFiftyNodesWithinAFifthOfASecond.
// The build before the node's own receive queue (a poll reading up to 32 datagrams off the
// kernel's queue of 256) overflows at 1,000 nodes within 0.2 s, for every seed:
// ThousandNodesWithinAFifthOfASecondPreviousBuild shows the limits see it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "bench/election_sim/SimulatedLan.h"
#include "election/node/NodeIdentity.h"

namespace {

constexpr std::int64_t kSecond = 1'000'000;
constexpr std::int64_t kTick = 5 * kSecond;
// A node alone stands at its third tick and is Master at its sixth: 30 s after its start.
constexpr std::int64_t kElectWithinUs = 36 * kSecond;
constexpr std::int64_t kFailoverWithinUs = 31 * kSecond;
constexpr std::size_t kMostFromOneNodePerSecond = 12;

int SoleMaster(const sim::SimulatedLan& lan) {
    if (lan.MasterCount() != 1) return -1;
    for (int i = 0; i < lan.NodeCount(); ++i) {
        if (lan.IsRunning(i) && lan.StateOf(i) == election::NodeState::Master) return i;
    }
    return -1;
}

// What went wrong for one group, or nothing: elect the highest, keep it, fail over to the next.
std::string ElectAndFailOver(const sim::LanConfig& config) {
    sim::SimulatedLan lan(config);
    int mostMasters = 0;
    lan.SetStateObserver([&](std::int64_t) { mostMasters = std::max(mostMasters, lan.MasterCount()); });

    const std::int64_t lastStart = lan.LastStartUs();
    lan.RunUntil(lastStart + kElectWithinUs);
    const int highest = lan.HighestRunning();
    if (SoleMaster(lan) != highest) return "no sole Master on the highest node 36 s after the last start";
    const std::int64_t masterEnds = lastStart + 60 * kSecond;
    lan.RunUntil(masterEnds);
    if (SoleMaster(lan) != highest) return "the highest node did not stay sole Master";

    lan.Stop(highest);
    lan.RunUntil(masterEnds + kFailoverWithinUs);
    if (SoleMaster(lan) != lan.HighestRunning()) return "no sole Master on the next highest node 31 s after the end";
    if (mostMasters > 1) return "two Masters at once";
    return {};
}

// The storm limits over a whole run, failover included.
std::string StormLimits(const sim::LanConfig& config) {
    sim::SimulatedLan lan(config);
    lan.RunUntil(lan.LastStartUs() + 60 * kSecond);
    const int master = SoleMaster(lan);
    if (master < 0) return "no sole Master";
    lan.Stop(master);
    lan.RunUntil(lan.Now() + 60 * kSecond);
    const sim::LanCounters& c = lan.Counters();
    if (c.droppedQueueFull != 0) return std::to_string(c.droppedQueueFull) + " datagrams dropped by full queues";
    if (c.nodePeakPerSecond > kMostFromOneNodePerSecond)
        return "one node sent " + std::to_string(c.nodePeakPerSecond) + " datagrams in 1 s";
    const std::size_t groupLimit = 2 * static_cast<std::size_t>(config.nodes) + 20;
    if (c.groupPeakPerSecond >= groupLimit)
        return "the group sent " + std::to_string(c.groupPeakPerSecond) + " datagrams in 1 s";
    return {};
}

sim::LanConfig RandomStart(int nodes, std::int64_t windowUs, std::uint32_t seed) {
    sim::LanConfig config;
    config.nodes = nodes;
    config.startSpreadUs = windowUs;
    config.seed = seed;
    return config;
}

class TenNodesRandomStart : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(TenNodesRandomStart, ElectTheHighestAndFailOverToTheNextHighest) {
    EXPECT_EQ(ElectAndFailOver(RandomStart(10, 5 * kSecond, GetParam())), "");
}

INSTANTIATE_TEST_SUITE_P(Seeds, TenNodesRandomStart, ::testing::Range(1u, 21u));

class ThirtyNodesWithinAFifthOfASecond : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(ThirtyNodesWithinAFifthOfASecond, ElectWithoutAStorm) {
    const sim::LanConfig config = RandomStart(30, kSecond / 5, GetParam());
    EXPECT_EQ(ElectAndFailOver(config), "");
    EXPECT_EQ(StormLimits(config), "");
}

INSTANTIATE_TEST_SUITE_P(Seeds, ThirtyNodesWithinAFifthOfASecond, ::testing::Range(1u, 11u));

TEST(TwoHundredFiftyNodesWithinAFifthOfASecond, ElectWithoutAStorm) {
    for (std::uint32_t seed = 1; seed <= 2; ++seed) {
        const sim::LanConfig config = RandomStart(250, kSecond / 5, seed);
        EXPECT_EQ(ElectAndFailOver(config), "") << "seed " << seed;
        EXPECT_EQ(StormLimits(config), "") << "seed " << seed;
    }
}

TEST(ThousandNodesWithinAFifthOfASecond, ElectWithoutAnOverflow) {
    for (std::uint32_t seed = 1; seed <= 2; ++seed) {
        const sim::LanConfig config = RandomStart(1000, kSecond / 5, seed);
        EXPECT_EQ(ElectAndFailOver(config), "") << "seed " << seed;
        EXPECT_EQ(StormLimits(config), "") << "seed " << seed;
    }
}

TEST(ThousandNodesWithinAFifthOfASecondPreviousBuild, OverflowForEverySeed) {
    for (std::uint32_t seed = 1; seed <= 2; ++seed) {
        sim::LanConfig config = RandomStart(1000, kSecond / 5, seed);
        config.rows = sim::RowSet::PreviousBuild;
        EXPECT_NE(StormLimits(config), "") << "seed " << seed;
    }
}

// Hosts 10.0.0.1 upwards past 10.0.0.255 and 10.0.1.0: the index is the rank of the weight, so
// the last node is the highest and the ordered start begins with it.
TEST(NodeWeights, GrowWithTheIndexForAnyGroupSize) {
    for (const int nodes : {3, 255, 256, 600, 2000}) {
        sim::LanConfig config = RandomStart(nodes, kSecond, 1);
        sim::SimulatedLan lan(config);
        for (int i = 1; i < nodes; ++i) {
            ASSERT_TRUE(election::Outweighs(lan.AddressOf(i), lan.AddressOf(i - 1))) << nodes << " nodes, index " << i;
        }
        lan.RunUntil(2 * kSecond);
        EXPECT_EQ(lan.HighestRunning(), nodes - 1) << nodes;
    }
    sim::SimulatedLan lan(RandomStart(600, kSecond, 1));
    // The fourth octet first: 10.0.1.255, then 10.0.0.255, outweigh every other address of 600
    // hosts; 10.0.1.0 and 10.0.2.0 weigh least.
    EXPECT_EQ(lan.AddressOf(599), (shell::Ipv4Address{{10, 0, 1, 255}}));
    EXPECT_EQ(lan.AddressOf(598), (shell::Ipv4Address{{10, 0, 0, 255}}));
    EXPECT_EQ(lan.AddressOf(0), (shell::Ipv4Address{{10, 0, 1, 0}}));
    EXPECT_EQ(lan.AddressOf(1), (shell::Ipv4Address{{10, 0, 2, 0}}));
}

// The limits are strong enough to see the storm: with an answer per datagram they fail.
TEST(ThirtyNodesWithinAFifthOfASecondPreviousRows, StormForEverySeed) {
    for (std::uint32_t seed = 1; seed < 11; ++seed) {
        sim::LanConfig config = RandomStart(30, kSecond / 5, seed);
        config.rows = sim::RowSet::Previous;
        EXPECT_NE(StormLimits(config), "") << "seed " << seed;
    }
}

sim::LanConfig Ordered(int nodes, std::int64_t stepUs, bool lowestFirst) {
    sim::LanConfig config;
    config.nodes = nodes;
    config.startOrder = lowestFirst ? sim::StartOrder::LowestFirst : sim::StartOrder::HighestFirst;
    config.startStepUs = stepUs;
    return config;
}

// A node that hears a higher Candidate waits for it as for a Master. The highest node, started
// first, stands at its third tick; the others restart their timeouts on its trigger, so at most
// one of them stands again before its first heartbeat, and the answer to that one quiets the rest.
TEST(HighestFirstOnlyTheHighestStands, TenNodesAGapOfOneAndAHalfSeconds) {
    const sim::LanConfig config = Ordered(10, 3 * kSecond / 2, false);
    EXPECT_EQ(ElectAndFailOver(config), "");
    sim::SimulatedLan lan(config);
    lan.RunUntil(lan.LastStartUs() + kElectWithinUs);
    EXPECT_LE(lan.Counters().candidacies, 2u);
}

// A lower node's trigger does not make a Slave stand: each node stands at its own timeout and
// falls back when the next higher one stands; only one of them stands again, just before the
// highest node's first heartbeat.
TEST(LowestFirstEachNodeStandsOnce, TenNodesAGapOfOneAndAHalfSeconds) {
    const sim::LanConfig config = Ordered(10, 3 * kSecond / 2, true);
    EXPECT_EQ(ElectAndFailOver(config), "");
    sim::SimulatedLan lan(config);
    lan.RunUntil(lan.LastStartUs() + kElectWithinUs);
    EXPECT_EQ(SoleMaster(lan), lan.HighestRunning());
    EXPECT_LE(lan.Counters().mostCandidaciesOfOneNode, 2u);
    EXPECT_LE(lan.Counters().candidacies, 10u + 1u);
}

// Each half elects its own Master; once they meet, the lower Master steps down at the higher
// one's next heartbeat and the higher one stays, so the group never goes without a Master.
TEST(TwoHalvesMeet, TheHigherMasterStays) {
    for (std::uint32_t seed = 1; seed <= 5; ++seed) {
        sim::LanConfig config = RandomStart(10, 5 * kSecond, seed);
        config.splitUntilUs = 60 * kSecond;
        sim::SimulatedLan lan(config);
        lan.RunUntil(config.splitUntilUs);
        ASSERT_EQ(lan.MasterCount(), 2) << "seed " << seed;
        const int highest = lan.HighestRunning();
        ASSERT_EQ(lan.StateOf(highest), election::NodeState::Master) << "seed " << seed;
        bool highestLeft = false;
        int fewestMasters = 2;
        lan.SetStateObserver([&](std::int64_t) {
            highestLeft = highestLeft || lan.StateOf(highest) != election::NodeState::Master;
            fewestMasters = std::min(fewestMasters, lan.MasterCount());
        });
        lan.RunUntil(config.splitUntilUs + kTick + kSecond);
        EXPECT_EQ(SoleMaster(lan), highest) << "seed " << seed;
        lan.RunUntil(config.splitUntilUs + 60 * kSecond);
        EXPECT_EQ(SoleMaster(lan), highest) << "seed " << seed;
        EXPECT_FALSE(highestLeft) << "seed " << seed;
        EXPECT_EQ(fewestMasters, 1) << "seed " << seed;
    }
}

}  // namespace
