// Ten election nodes on the simulated LAN, started at random within 5 s: the group must elect
// its highest node within 36 s of being switched on and, once that Master ends, the next highest
// within 31 s, never with two Masters at once. Simulated time, fixed seeds: a logic test of how
// the nodes' rows play together, which fails for every seed when lower triggers make Slaves
// stand or hold the highest Candidate off again.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "bench/election_sim/SimulatedLan.h"

namespace {

constexpr std::int64_t kSecond = 1'000'000;
constexpr int kGroupSize = 10;
constexpr std::int64_t kElectWithinUs = 36 * kSecond;
constexpr std::int64_t kMasterEndsAtUs = 60 * kSecond;
constexpr std::int64_t kFailoverWithinUs = 31 * kSecond;

int SoleMaster(const sim::SimulatedLan& lan) {
    if (lan.MasterCount() != 1) return -1;
    for (int i = 0; i < lan.NodeCount(); ++i) {
        if (lan.IsRunning(i) && lan.StateOf(i) == election::NodeState::Master) return i;
    }
    return -1;
}

// What went wrong for one seed, or nothing.
std::string ElectAndFailOver(std::uint32_t seed, sim::RowSet rows) {
    sim::LanConfig config;
    config.nodes = kGroupSize;
    config.seed = seed;
    config.rows = rows;
    sim::SimulatedLan lan(config);
    int mostMasters = 0;
    lan.SetStateObserver([&](std::int64_t) { mostMasters = std::max(mostMasters, lan.MasterCount()); });

    lan.RunUntil(kElectWithinUs);
    const int highest = lan.HighestRunning();
    if (SoleMaster(lan) != highest) return "no sole Master on the highest node at 36 s";
    lan.RunUntil(kMasterEndsAtUs);
    if (SoleMaster(lan) != highest) return "the highest node did not stay sole Master";

    lan.Stop(highest);
    lan.RunUntil(kMasterEndsAtUs + kFailoverWithinUs);
    if (SoleMaster(lan) != lan.HighestRunning()) return "no sole Master on the next highest node 31 s after the end";
    if (mostMasters > 1) return "two Masters at once";
    return {};
}

class TenNodesRandomStart : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(TenNodesRandomStart, ElectTheHighestAndFailOverToTheNextHighest) {
    EXPECT_EQ(ElectAndFailOver(GetParam(), sim::RowSet::New), "");
}

INSTANTIATE_TEST_SUITE_P(Seeds, TenNodesRandomStart, ::testing::Range(1u, 21u));

// The check above is strong enough to see the livelock: with the previous rows it fails.
TEST(TenNodesRandomStartPreviousRows, FailToElectForEverySeed) {
    for (std::uint32_t seed = 1; seed < 21; ++seed) {
        EXPECT_NE(ElectAndFailOver(seed, sim::RowSet::Previous), "") << "seed " << seed;
    }
}

}  // namespace
