/*
 * Picks nearest-rank percentiles from a set of samples.
 */
#include "bench/load/LoadCounters.h"

#include <algorithm>
#include <cmath>

namespace load {

double Percentile(std::vector<double> samples, double share) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    // Four samples at share 0.5 give rank 2, so index 1, the second smallest.
    const double rank = std::ceil(share * static_cast<double>(samples.size()));
    const std::size_t index = rank < 1 ? 0 : static_cast<std::size_t>(rank) - 1;
    return samples[std::min(index, samples.size() - 1)];
}

}  // namespace load
