#pragma once
// What the load tool counts over a run: games, records checked, records wrong or missing, and
// the relay latency of every move.

#include <cstdint>
#include <string>
#include <vector>

namespace load {

struct LoadCounters {
    std::uint64_t gamesCompleted = 0;
    std::uint64_t gamesCompletedInWindow = 0;
    std::uint64_t gamesAborted = 0;
    std::uint64_t recordsChecked = 0;
    std::uint64_t recordsWrong = 0;
    std::uint64_t recordsLost = 0;
    // Milliseconds from a Move sent to its OpponentMove received, one entry per relayed move.
    std::vector<double> relayMs;
    // The first faults in words, for the log.
    std::vector<std::string> faults;

    void Fault(std::string text) {
        constexpr std::size_t kKeptFaults = 20;
        if (faults.size() < kKeptFaults) faults.push_back(std::move(text));
    }
};

// The value below which `share` of the sorted samples lie (nearest rank); 0 with no samples.
double Percentile(std::vector<double> samples, double share);

}  // namespace load
