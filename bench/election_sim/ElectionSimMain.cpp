// Runs real ElectionNodes on a simulated LAN for several group sizes and loss rates and prints a
// Markdown table: how long until exactly one Master remains and stays, how many datagrams that
// costs, how often and how long two Masters coexist, and how long a failover takes once the
// Master ends.
//
// Two ways to start the group: "random", every node within 5 s in random order, and "ordered",
// the highest node first and the others 1.5 s apart in falling order.
//
//   bench_election_sim [--runs N] [--sizes 3,10,50,250] [--losses 0,0.01,0.1]
//                      [--start random|ordered|both] [--trace NODE]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/election_sim/SimulatedLan.h"

namespace {

constexpr std::int64_t kSecond = 1'000'000;
// The Master is ended this long after the last node started; the run goes on as long again.
constexpr std::int64_t kPhaseUs = 300 * kSecond;

struct RunResult {
    std::optional<double> settleS;    // exactly one Master from then until the Master was ended
    bool highestWon = false;
    std::uint64_t sentBeforeSettle = 0;
    std::uint64_t sentFirstPhase = 0;
    double lastStartS = 0;
    double steadyDatagramsPerS = 0;
    int dualMasterEpisodes = 0;
    double dualMasterS = 0;
    std::optional<double> failoverS;  // after the Master ended, until exactly one Master stays
    bool nextHighestWon = false;
    std::uint64_t queueDrops = 0;
};

// Follows the number of Masters over time through the state observer.
struct MasterTracker {
    explicit MasterTracker(sim::SimulatedLan& observed) : lan(observed) {}
    sim::SimulatedLan& lan;
    std::optional<std::int64_t> oneMasterSince;
    std::uint64_t sentWhenSettled = 0;
    bool dual = false;
    std::int64_t dualSince = 0;
    int episodes = 0;
    std::int64_t dualTotalUs = 0;

    void Observe(std::int64_t now) {
        const int masters = lan.MasterCount();
        if (masters == 1) {
            if (!oneMasterSince) {
                oneMasterSince = now;
                sentWhenSettled = lan.Counters().sent;
            }
        } else {
            oneMasterSince.reset();
        }
        if (masters >= 2 && !dual) {
            dual = true;
            dualSince = now;
            ++episodes;
        } else if (masters < 2 && dual) {
            dual = false;
            dualTotalUs += now - dualSince;
        }
    }
};

int MasterIndex(const sim::SimulatedLan& lan) {
    for (int i = 0; i < lan.NodeCount(); ++i) {
        if (lan.IsRunning(i) && lan.StateOf(i) == election::NodeState::Master) return i;
    }
    return -1;
}

RunResult RunOnce(const sim::LanConfig& config) {
    sim::SimulatedLan lan(config);
    const std::int64_t phaseEnd = lan.LastStartUs() + kPhaseUs;
    MasterTracker tracker(lan);
    lan.SetStateObserver([&](std::int64_t now) { tracker.Observe(now); });

    RunResult result;
    lan.RunUntil(phaseEnd);
    result.sentFirstPhase = lan.Counters().sent;
    result.lastStartS = static_cast<double>(lan.LastStartUs()) / kSecond;
    if (tracker.oneMasterSince) {
        result.settleS = static_cast<double>(*tracker.oneMasterSince) / kSecond;
        result.sentBeforeSettle = tracker.sentWhenSettled;
        const double steadyS = static_cast<double>(phaseEnd - *tracker.oneMasterSince) / kSecond;
        if (steadyS > 0) result.steadyDatagramsPerS = static_cast<double>(lan.Counters().sent - tracker.sentWhenSettled) / steadyS;
    }
    const int master = MasterIndex(lan);
    result.highestWon = master >= 0 && master == lan.HighestRunning();

    if (master >= 0) {
        lan.Stop(master);
        tracker.oneMasterSince.reset();
        tracker.Observe(lan.Now());
        lan.RunUntil(phaseEnd + kPhaseUs);
        if (tracker.oneMasterSince) result.failoverS = static_cast<double>(*tracker.oneMasterSince - phaseEnd) / kSecond;
        const int next = MasterIndex(lan);
        result.nextHighestWon = next >= 0 && next == lan.HighestRunning();
    }
    if (tracker.dual) tracker.dualTotalUs += lan.Now() - tracker.dualSince;
    result.dualMasterEpisodes = tracker.episodes;
    result.dualMasterS = static_cast<double>(tracker.dualTotalUs) / kSecond;
    result.queueDrops = lan.Counters().droppedQueueFull;
    return result;
}

std::vector<double> ParseList(const char* text) {
    std::vector<double> values;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) values.push_back(std::atof(item.c_str()));
    return values;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string Seconds(const std::vector<double>& values, int runs) {
    if (values.empty()) return "never";
    char text[64];
    const double worst = *std::max_element(values.begin(), values.end());
    std::snprintf(text, sizeof text, "%.1f / %.1f", Median(values), worst);
    std::string out = text;
    if (static_cast<int>(values.size()) < runs) out += " (" + std::to_string(runs - static_cast<int>(values.size())) + " never)";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    int traceNode = -1;
    std::vector<double> sizes = {3, 10, 50, 250};
    std::vector<double> losses = {0.0, 0.01, 0.10};
    std::vector<sim::StartOrder> orders = {sim::StartOrder::Random, sim::StartOrder::HighestFirst};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--sizes") == 0) sizes = ParseList(argv[i + 1]);
        else if (std::strcmp(argv[i], "--losses") == 0) losses = ParseList(argv[i + 1]);
        else if (std::strcmp(argv[i], "--trace") == 0) traceNode = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--start") == 0) {
            if (std::strcmp(argv[i + 1], "random") == 0) orders = {sim::StartOrder::Random};
            else if (std::strcmp(argv[i + 1], "ordered") == 0) orders = {sim::StartOrder::HighestFirst};
        }
    }

    std::printf("| start | nodes | loss | settled in runs | settle s (median / worst) | highest won | "
                "datagrams until settled | datagrams/s before settling | datagrams/s steady | two-Master episodes | "
                "two Masters s | failover s (median / worst) | next highest won | queue drops |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const sim::StartOrder order : orders) {
        for (double size : sizes) {
            for (double loss : losses) {
                std::vector<double> settle, failover, sent, steady, dualS, unsettledRate;
                int highest = 0, nextHighest = 0, episodes = 0;
                std::uint64_t drops = 0;
                for (int run = 0; run < runs; ++run) {
                    sim::LanConfig config;
                    config.nodes = static_cast<int>(size);
                    config.lossRate = loss;
                    config.seed = static_cast<std::uint32_t>(1000 + run);
                    config.traceNode = traceNode;
                    config.startOrder = order;
                    const RunResult r = RunOnce(config);
                    if (r.settleS) {
                        settle.push_back(*r.settleS);
                        sent.push_back(static_cast<double>(r.sentBeforeSettle));
                        steady.push_back(r.steadyDatagramsPerS);
                        if (*r.settleS > 0) unsettledRate.push_back(static_cast<double>(r.sentBeforeSettle) / *r.settleS);
                    } else {
                        const double span = r.lastStartS + static_cast<double>(kPhaseUs) / kSecond;
                        unsettledRate.push_back(static_cast<double>(r.sentFirstPhase) / span);
                    }
                    if (r.failoverS) failover.push_back(*r.failoverS);
                    highest += r.highestWon ? 1 : 0;
                    nextHighest += r.nextHighestWon ? 1 : 0;
                    episodes += r.dualMasterEpisodes;
                    dualS.push_back(r.dualMasterS);
                    drops += r.queueDrops;
                }
                std::printf("| %s | %d | %.0f %% | %zu/%d | %s | %d/%d | %s | %.1f | %.2f | %d | %.1f | %s | %d/%d | %llu |\n",
                            order == sim::StartOrder::Random ? "random" : "ordered", static_cast<int>(size),
                            loss * 100, settle.size(), runs, Seconds(settle, runs).c_str(), highest, runs,
                            sent.empty() ? "-" : std::to_string(static_cast<long long>(Median(sent))).c_str(),
                            Median(unsettledRate), Median(steady), episodes, Median(dualS),
                            Seconds(failover, runs).c_str(), nextHighest, runs, static_cast<unsigned long long>(drops));
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
