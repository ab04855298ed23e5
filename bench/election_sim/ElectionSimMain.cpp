// Runs ElectionNodes on a simulated LAN and prints Markdown tables that set the build before the
// node had its own receive queue ("previous build": a poll reads up to 32 datagrams off the
// kernel's queue) beside the shipped node, on the same seeds: how long after the last start
// exactly one Master remains and stays, whether it is the highest node, how often and how long
// two Masters coexist, how long a failover takes once the Master ends, how many datagrams the
// group sends before and after it settles, the most datagrams the group and one node sent in any
// 1 s, how many candidacies the start and the failover each began, the deepest kernel queue and
// own queue any node had, and how many datagrams the queues dropped (start and failover
// together). A second table starts a node higher than all others once the group has settled.
// `--rows` can add the transition table before one answer per poll ("previous") and groups of
// which a random half runs it ("half previous").
//
// Two ways to start the group: "random", every node within a start window (1 s and 0.2 s) in
// random order, and "ordered", the highest node first and the others 1.5 s apart in falling
// order.
//
//   bench_election_sim [--runs N] [--big-runs N] [--sizes 30,250,1000,2000] [--losses 0,0.1]
//                      [--start random|ordered|both] [--spreads 1,0.2] [--threads N]
//                      [--rows previous-build,new,previous,mixed] [--trace NODE]
//     --runs      seeds per row for groups up to 50 nodes (default 20)
//     --big-runs  seeds per row for larger groups (default 5)
//     --spreads   the random start's windows in seconds (default 1,0.2); the later higher
//                 node's table uses the first

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/election_sim/SimulatedLan.h"

namespace {

constexpr std::int64_t kSecond = 1'000'000;
// The Master is ended this long after the last node started; the run goes on as long again.
constexpr std::int64_t kPhaseUs = 300 * kSecond;
// The later higher node starts this long after the first start, once every group has settled.
constexpr std::int64_t kLaterJoinUs = 120 * kSecond;
constexpr std::uint32_t kFirstSeed = 1000;
constexpr int kLargestGroupWithManyRuns = 50;

struct RunResult {
    std::optional<double> settleS;  // exactly one Master from then until the Master was ended
    double lastStartS = 0;          // when the last node of the start order started
    bool highestWon = false;
    double sentPerSBefore = 0;  // until settled, or over the whole phase when it never did
    std::optional<double> sentPerSSettled;
    int dualMasterEpisodes = 0;
    double longestDualS = 0;
    bool failoverTried = false;       // the group had settled, so its Master was ended
    std::optional<double> failoverS;  // after the Master ended, until exactly one Master stays
    bool nextHighestWon = false;
    std::uint64_t queueDrops = 0;
    // With a later higher node: the Master before it started, and whether it was still Master
    // when the phase ended.
    bool settledBeforeJoin = false;
    bool masterKeptAfterJoin = false;
    std::size_t groupPeakPerSecond = 0;
    std::size_t nodePeakPerSecond = 0;
    std::size_t deepestKernelQueue = 0;
    std::size_t deepestOwnQueue = 0;
    std::uint64_t startCandidacies = 0;
    std::uint64_t failoverCandidacies = 0;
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
    std::int64_t longestDualUs = 0;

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
            EndDual(now);
        }
    }
    void EndDual(std::int64_t now) {
        dual = false;
        longestDualUs = std::max(longestDualUs, now - dualSince);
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
    const std::int64_t lastStart = std::max(lan.LastStartUs(), config.laterHighestStartUs);
    const std::int64_t phaseEnd = lastStart + kPhaseUs;
    MasterTracker tracker(lan);
    lan.SetStateObserver([&](std::int64_t now) { tracker.Observe(now); });

    RunResult result;
    result.lastStartS = static_cast<double>(lan.LastStartUs()) / kSecond;
    int masterBeforeJoin = -1;
    if (config.laterHighestStartUs >= 0) {
        lan.RunUntil(config.laterHighestStartUs - 1);
        masterBeforeJoin = lan.MasterCount() == 1 ? MasterIndex(lan) : -1;
        result.settledBeforeJoin = masterBeforeJoin >= 0;
    }
    lan.RunUntil(phaseEnd);
    if (tracker.oneMasterSince) {
        const std::int64_t settledAt = *tracker.oneMasterSince;
        result.settleS = static_cast<double>(settledAt) / kSecond;
        if (settledAt > 0)
            result.sentPerSBefore =
                static_cast<double>(tracker.sentWhenSettled) * kSecond / static_cast<double>(settledAt);
        const double settledS = static_cast<double>(phaseEnd - settledAt) / kSecond;
        if (settledS > 0)
            result.sentPerSSettled = static_cast<double>(lan.Counters().sent - tracker.sentWhenSettled) / settledS;
    } else {
        result.sentPerSBefore = static_cast<double>(lan.Counters().sent) * kSecond / static_cast<double>(phaseEnd);
    }
    const int master = MasterIndex(lan);
    result.highestWon = tracker.oneMasterSince && master == lan.HighestRunning();
    result.masterKeptAfterJoin = result.settledBeforeJoin && tracker.oneMasterSince && master == masterBeforeJoin;

    result.startCandidacies = lan.Counters().candidacies;
    if (tracker.oneMasterSince) {
        result.failoverTried = true;
        lan.Stop(master);
        tracker.oneMasterSince.reset();
        tracker.Observe(lan.Now());
        lan.RunUntil(phaseEnd + kPhaseUs);
        if (tracker.oneMasterSince)
            result.failoverS = static_cast<double>(*tracker.oneMasterSince - phaseEnd) / kSecond;
        const int next = MasterIndex(lan);
        result.nextHighestWon = tracker.oneMasterSince && next == lan.HighestRunning();
        result.failoverCandidacies = lan.Counters().candidacies - result.startCandidacies;
    }
    if (tracker.dual) tracker.EndDual(lan.Now());
    result.dualMasterEpisodes = tracker.episodes;
    result.longestDualS = static_cast<double>(tracker.longestDualUs) / kSecond;
    result.queueDrops = lan.Counters().droppedQueueFull;
    result.deepestKernelQueue = lan.Counters().deepestKernelQueue;
    result.deepestOwnQueue = lan.Counters().deepestOwnQueue;
    result.groupPeakPerSecond = lan.Counters().groupPeakPerSecond;
    result.nodePeakPerSecond = lan.Counters().nodePeakPerSecond;
    return result;
}

// The runs of one row, spread over a few threads; results stay in seed order.
std::vector<RunResult> RunSeeds(sim::LanConfig config, int runs, int threads) {
    std::vector<RunResult> results(static_cast<std::size_t>(runs));
    std::atomic<int> next{0};
    auto work = [&] {
        for (int run = next++; run < runs; run = next++) {
            sim::LanConfig mine = config;
            mine.seed = kFirstSeed + static_cast<std::uint32_t>(run);
            results[static_cast<std::size_t>(run)] = RunOnce(mine);
        }
    };
    std::vector<std::thread> pool;
    for (int i = 1; i < std::min(threads, runs); ++i) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    return results;
}

std::vector<double> ParseList(const char* text) {
    std::vector<double> values;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) values.push_back(std::atof(item.c_str()));
    return values;
}

std::vector<sim::RowSet> ParseRows(const char* text) {
    std::vector<sim::RowSet> rows;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (item == "new") rows.push_back(sim::RowSet::New);
        if (item == "previous") rows.push_back(sim::RowSet::Previous);
        if (item == "mixed") rows.push_back(sim::RowSet::Mixed);
        if (item == "previous-build") rows.push_back(sim::RowSet::PreviousBuild);
    }
    return rows;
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
    if (static_cast<int>(values.size()) < runs)
        out += " (" + std::to_string(runs - static_cast<int>(values.size())) + " never)";
    return out;
}

const char* RowsName(sim::RowSet rows) {
    switch (rows) {
        case sim::RowSet::New: return "new";
        case sim::RowSet::Previous: return "previous";
        case sim::RowSet::Mixed: return "half previous";
        case sim::RowSet::PreviousBuild: return "previous build";
    }
    return "?";
}

std::string StartName(const sim::LanConfig& config) {
    if (config.startOrder == sim::StartOrder::HighestFirst) return "ordered";
    if (config.startOrder == sim::StartOrder::LowestFirst) return "lowest first";
    char text[32];
    std::snprintf(text, sizeof text, "random %g s", static_cast<double>(config.startSpreadUs) / kSecond);
    return text;
}

void PrintSettleRow(const sim::LanConfig& config, const std::vector<RunResult>& results) {
    const int runs = static_cast<int>(results.size());
    std::vector<double> settle, failover, before, settled, startCandidacies, failoverCandidacies;
    // Negative when every group settled before its last node started (the ordered start).
    std::optional<double> worstAfterLastStart;
    std::size_t groupPeak = 0, nodePeak = 0, deepestKernel = 0, deepestOwn = 0;
    int highest = 0, nextHighest = 0, episodes = 0;
    double longestDual = 0;
    std::uint64_t drops = 0;
    for (const RunResult& r : results) {
        if (r.settleS) {
            settle.push_back(*r.settleS);
            worstAfterLastStart =
                std::max(worstAfterLastStart.value_or(*r.settleS - r.lastStartS), *r.settleS - r.lastStartS);
        }
        if (r.failoverS) failover.push_back(*r.failoverS);
        before.push_back(r.sentPerSBefore);
        if (r.sentPerSSettled) settled.push_back(*r.sentPerSSettled);
        highest += r.highestWon ? 1 : 0;
        nextHighest += r.nextHighestWon ? 1 : 0;
        episodes += r.dualMasterEpisodes;
        longestDual = std::max(longestDual, r.longestDualS);
        drops += r.queueDrops;
        groupPeak = std::max(groupPeak, r.groupPeakPerSecond);
        nodePeak = std::max(nodePeak, r.nodePeakPerSecond);
        deepestKernel = std::max(deepestKernel, r.deepestKernelQueue);
        deepestOwn = std::max(deepestOwn, r.deepestOwnQueue);
        startCandidacies.push_back(static_cast<double>(r.startCandidacies));
        if (r.failoverTried) failoverCandidacies.push_back(static_cast<double>(r.failoverCandidacies));
    }
    char afterLastStart[32] = "-";
    if (worstAfterLastStart) std::snprintf(afterLastStart, sizeof afterLastStart, "%.1f", *worstAfterLastStart);
    char settledRate[32] = "-";
    if (!settled.empty()) std::snprintf(settledRate, sizeof settledRate, "%.2f", Median(settled));
    std::printf(
        "| %s | %d | %.0f %% | %s | %zu/%d | %s | %s | %d/%d | %s | %d/%d | %d | %.1f | %.1f | %s | %zu | %zu | %.0f | "
        "%.0f | %zu | %zu | %llu |\n",
        StartName(config).c_str(), config.nodes, config.lossRate * 100, RowsName(config.rows), settle.size(), runs,
        Seconds(settle, runs).c_str(), afterLastStart, highest, runs,
        Seconds(failover, static_cast<int>(settle.size())).c_str(), nextHighest, static_cast<int>(settle.size()),
        episodes, longestDual, Median(before), settledRate, groupPeak, nodePeak, Median(startCandidacies),
        Median(failoverCandidacies), deepestKernel, deepestOwn, static_cast<unsigned long long>(drops));
    std::fflush(stdout);
}

void PrintJoinRow(const sim::LanConfig& config, const std::vector<RunResult>& results) {
    const int runs = static_cast<int>(results.size());
    int settledBefore = 0, kept = 0, episodes = 0, failovers = 0, joinerTookOver = 0;
    for (const RunResult& r : results) {
        settledBefore += r.settledBeforeJoin ? 1 : 0;
        kept += r.masterKeptAfterJoin ? 1 : 0;
        episodes += r.dualMasterEpisodes;
        failovers += r.failoverTried ? 1 : 0;
        joinerTookOver += r.nextHighestWon ? 1 : 0;
    }
    std::printf("| %d + 1 | %.0f %% | %s | %d/%d | %d/%d | %d | %d/%d |\n", config.nodes - 1, config.lossRate * 100,
                RowsName(config.rows), settledBefore, runs, kept, settledBefore, episodes, joinerTookOver, failovers);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 20;
    int bigRuns = 5;
    int threads = 4;
    int traceNode = -1;
    std::vector<double> spreadsS = {1, 0.2};
    std::vector<double> sizes = {30, 250, 1000, 2000};
    std::vector<double> losses = {0.0, 0.10};
    std::vector<sim::RowSet> rowSets = {sim::RowSet::PreviousBuild, sim::RowSet::New};
    std::vector<sim::StartOrder> orders = {sim::StartOrder::Random, sim::StartOrder::HighestFirst};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--big-runs") == 0)
            bigRuns = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--threads") == 0)
            threads = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--sizes") == 0)
            sizes = ParseList(argv[i + 1]);
        else if (std::strcmp(argv[i], "--losses") == 0)
            losses = ParseList(argv[i + 1]);
        else if (std::strcmp(argv[i], "--trace") == 0)
            traceNode = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--spreads") == 0)
            spreadsS = ParseList(argv[i + 1]);
        else if (std::strcmp(argv[i], "--rows") == 0)
            rowSets = ParseRows(argv[i + 1]);
        else if (std::strcmp(argv[i], "--start") == 0) {
            if (std::strcmp(argv[i + 1], "random") == 0)
                orders = {sim::StartOrder::Random};
            else if (std::strcmp(argv[i + 1], "ordered") == 0)
                orders = {sim::StartOrder::HighestFirst};
        }
    }
    if (traceNode >= 0) threads = 1;
    const auto runsFor = [&](int nodes) { return nodes <= kLargestGroupWithManyRuns ? runs : bigRuns; };

    std::printf(
        "| start | nodes | loss | rows | settled | settle s (median / worst) | worst settle s after the last start | "
        "highest won | "
        "failover s (median / worst) | next highest won | two-Master episodes | longest two-Master s | "
        "datagrams/s before settling | datagrams/s settled | group peak in 1 s | node peak in 1 s | "
        "candidacies at start | candidacies at failover | deepest kernel queue | deepest own queue | "
        "queue drops |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    if (spreadsS.empty()) spreadsS = {5};
    for (const sim::StartOrder order : orders) {
        // The ordered start has no window: it runs once.
        const std::vector<double> windows = order == sim::StartOrder::Random ? spreadsS : std::vector<double>{0};
        for (double window : windows) {
            for (double size : sizes) {
                for (double loss : losses) {
                    for (const sim::RowSet rows : rowSets) {
                        // Half the nodes on the old table: only with a random start.
                        if (rows == sim::RowSet::Mixed && order != sim::StartOrder::Random) continue;
                        sim::LanConfig config;
                        config.nodes = static_cast<int>(size);
                        config.lossRate = loss;
                        config.traceNode = traceNode;
                        config.startOrder = order;
                        config.rows = rows;
                        config.startSpreadUs = static_cast<std::int64_t>(window * kSecond);
                        PrintSettleRow(config, RunSeeds(config, runsFor(config.nodes), threads));
                    }
                }
            }
        }
    }

    std::printf("\nA later, higher node: the others start at random within %g s, the highest node at %lld s.\n\n",
                spreadsS.front(), static_cast<long long>(kLaterJoinUs / kSecond));
    std::printf(
        "| nodes | loss | rows | settled before it started | Master kept | two-Master episodes | "
        "it took over at failover |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (double size : sizes) {
        for (double loss : losses) {
            for (const sim::RowSet rows : rowSets) {
                if (rows == sim::RowSet::Mixed) continue;
                sim::LanConfig config;
                config.nodes = static_cast<int>(size) + 1;
                config.lossRate = loss;
                config.traceNode = traceNode;
                config.rows = rows;
                config.laterHighestStartUs = kLaterJoinUs;
                config.startSpreadUs = static_cast<std::int64_t>(spreadsS.front() * kSecond);
                PrintJoinRow(config, RunSeeds(config, runsFor(static_cast<int>(size)), threads));
            }
        }
    }
    return 0;
}
